# What the Xvfb proofs of the program share: ending what they started, and finding and focusing
# its windows. Sourced once $work, $out, $app, $sim and $xvfb are set.

cleanup() {
    [ -n "$app" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; } || true
    [ -n "$sim" ] && { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; } || true
    [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
    rm -rf "$work"
}
trap cleanup EXIT

wait_window() { # regex [tenths of seconds]: prints the id of a visible window so named
    local id="" n
    for ((n = 0; n < ${2:-200}; n++)); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$app" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }
shot() { import -window root "$out/$1.png"; }
