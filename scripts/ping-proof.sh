#!/usr/bin/env bash
# Proves with the built program that it never freezes while it talks to the instrument: varnik on
# a virtual X server with no window manager, against varnik-sim --demo paced at the line rate,
# downloads the 120,000-sample recording. Meanwhile the main window gets a _NET_WM_PING every
# 250 ms for 8 s, as a window manager sends it to find hung windows, and each must be answered
# within 100 ms. Then Esc in the progress window: the window must be gone within 200 ms and no box
# may appear; the samples that arrived stay in a window marked incomplete, the status bar counts
# down what the instrument still sends of the block until the line is quiet, and the next catalog
# lists what the first did. A second download is cancelled with a mouse click on "Přerušit" and a
# third with the progress window's close box, each gone within 500 ms. Then the main window's close
# box during a download, and in a second run SIGTERM, must each end the program within 1 s with
# its INI written. Screenshots go to OUT_DIR (default BUILD_DIR/ping-proof).
# Usage: scripts/ping-proof.sh [BUILD_DIR [OUT_DIR]]   (BUILD_DIR: default build/)
# Needs xvfb, xdotool, imagemagick and python3-xlib (scripts/install-deps.sh test).
set -euo pipefail
{

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$repo/build}")
out=$(realpath -m "${2:-$build/ping-proof}")
baud=460800
ping_seconds=8 ping_interval=250 ping_limit=100 escape_limit=200 cancel_limit=500 end_limit=1000
watch=(/usr/bin/python3 "$repo/scripts/x11-watch.py")

fail() { echo "ping proof: FAILED: $*" >&2; exit 1; }
note() { echo "ping proof: $*"; }

for f in "$build/app/varnik" "$build/simulator/varnik-sim"; do
    [ -x "$f" ] || fail "not built: $f"
done
for tool in Xvfb xdotool import compare; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test)"
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || fail "python3-xlib is missing (scripts/install-deps.sh test)"

rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/varnik-ping-proof.XXXXXX")
xvfb="" sim="" app=""
. "$repo/scripts/x11-proof.sh"

# --- helpers on the X server ---------------------------------------------------------------

keys() { xdotool key --delay 120 "$@"; sleep 0.4; }
# A part of the screen, x y width height, as an image.
grab() { # file, window, x, y, width, height (relative to the window)
    eval "$(xdotool getwindowgeometry --shell "$2")"
    import -window root -crop "${5}x${6}+$((X + $3))+$((Y + $4))" +repage "$1"
}
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# The bytes the simulator has sent so far, from its trace: 16 a line, in the columns after the
# time stamp and the direction.
sent_bytes() {
    awk '$2 == "tx" { h = substr($0, 17, 48); gsub(/ /, "", h); n += length(h) / 2 } END { print n + 0 }' \
        "$work/trace.txt"
}

# --- the simulator and the program -----------------------------------------------------------

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY

link=$work/ttyVARNIK
"$build/simulator/varnik-sim" --demo --link "$link" --trace "$work/trace.txt" \
    >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do
    [ -e "$link" ] && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
done
[ -e "$link" ] || { cat "$work/sim.err" >&2; fail "the simulator did not start"; }

# The program's settings live beside it: a copy of its own, so that the build's stay untouched.
mkdir -p "$work/program" "$work/home"
cp "$build/app/varnik" "$work/program/varnik"
# Started, its window filling the screen, and connected.
start_program() {
    printf '[Port]\nName=%s\nBaudrate=%s\n' "$link" "$baud" >"$work/program/varnik.ini"
    (cd "$work/home" && HOME="$work/home" exec "$work/program/varnik") >"$work/app.log" 2>&1 &
    app=$!
    main=$(wait_window '^Varnik$' 300) || { cat "$work/app.log" >&2; fail "the main window did not appear"; }
    xdotool windowmove "$main" 0 0 windowsize "$main" 1280 1024
    sleep 0.5
    note "main window 0x$(printf '%x' "$main")"
    xdotool mousemove --window "$main" 14 32 click 1 # tbConnect
    sleep 0.5
}
start_program
# The status bar as it is while the line is free. The main window has no frame: its status bar is
# its last 22 pixels.
grab "$work/status-before.png" "$main" 0 1002 1280 22

# The catalog, as the operator sees it first; it is compared with the one after the cancel.
catalog_shot() { # file
    local catalog
    focus "$main"
    keys ctrl+d
    catalog=$(wait_window '^Catalog$' 300) || { shot no-catalog; fail "the catalog did not appear"; }
    # Away from the buttons, which light up under the pointer.
    xdotool mousemove 1279 1023
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$catalog")"
    grab "$1" "$catalog" 0 0 "$WIDTH" "$HEIGHT"
    echo "$catalog"
}
catalog=$(catalog_shot "$out/catalog-1.png")
# The second recording (Down), Ok: the window has no frame here, so its client area starts at 0.
focus "$catalog"
keys Down
xdotool mousemove --window "$catalog" 511 354 click 1
progress=$(wait_window '^Načítám data$' 100) || { shot no-progress; fail "no progress window"; }
sleep 1

# --- pings while the download runs -------------------------------------------------------------

note "download under way: a _NET_WM_PING every $ping_interval ms for $ping_seconds s"
rc=0
"${watch[@]}" ping "$main" "$ping_seconds" "$ping_interval" "$ping_limit" >"$work/ping.txt" || rc=$?
sed 's/^/ping proof: /' "$work/ping.txt"
xdotool search --onlyvisible --name '^Načítám data$' >/dev/null 2>&1 ||
    fail "the download ended before the pings did: nothing was proven"
shot during-download
[ $rc -eq 0 ] || fail "pings to the main window went unanswered or late (limit $ping_limit ms)"

# --- Esc ---------------------------------------------------------------------------------------------

# The status bar shows the word after the cancel, until the line is quiet.
note "Esc in the progress window"
"${watch[@]}" escape "$progress" "$escape_limit" 3 >"$work/escape.txt" || rc=$?
sent_at_cancel=$(sent_bytes)
sed 's/^/ping proof: /' "$work/escape.txt"
shot after-cancel
[ $rc -eq 0 ] || fail "Esc did not close the progress window in $escape_limit ms, or a window appeared"
grab "$work/status-settling.png" "$main" 0 1002 1280 22
[ "$(differing_pixels "$work/status-before.png" "$work/status-settling.png")" != 0 ] ||
    fail "the status bar does not say that the instrument finishes the interrupted answer"

# The rest of the block takes at most as long as the whole block: 1.92 MB at the line rate.
cancelled=$(date +%s.%N)
quiet=""
for _ in $(seq 120); do
    grab "$work/status-now.png" "$main" 0 1002 1280 22
    if [ "$(differing_pixels "$work/status-before.png" "$work/status-now.png")" = 0 ]; then
        quiet=$(date +%s.%N)
        break
    fi
    sleep 0.5
done
[ -n "$quiet" ] || { shot still-settling; fail "the status bar word stayed for a minute"; }
sent_at_quiet=$(sent_bytes)
note "the status bar word went $(awk -v a="$cancelled" -v b="$quiet" \
    'BEGIN { printf "%.1f", b - a }') s after the cancel; the simulator had sent $sent_at_cancel bytes \
at the cancel, $sent_at_quiet when the word went"
# The catalog's answer and the whole block: nothing of the block may still be on its way.
[ "$sent_at_quiet" -gt $((120000 * 16)) ] && [ "$sent_at_quiet" -gt "$sent_at_cancel" ] ||
    fail "the word went before the instrument had sent the rest of the block"
sleep 1
[ "$(sent_bytes)" = "$sent_at_quiet" ] || fail "the line was not quiet when the word went"
shot after-settling

catalog=$(catalog_shot "$out/catalog-2.png")
changed=$(differing_pixels "$out/catalog-1.png" "$out/catalog-2.png")
[ "$changed" = 0 ] || fail "the catalog after the cancel differs from the first ($changed pixels)"
note "the catalog after the cancel lists what the first did"

# "Přerušit" clicked with the mouse, through the window system, 150 ms between press and release.
# The progress window has no frame here: the button's centre is 348, 83 in it (the count line
# above the button row).
start_download() { # name of the screenshot if it fails
    focus "$catalog"
    keys Down
    xdotool mousemove --window "$catalog" 511 354 click 1
    progress=$(wait_window '^Načítám data$' 100) || { shot "$1"; fail "no progress window ($1)"; }
    sleep 2
}
wait_quiet() { # the status bar's word gone: the line is free for the next catalog
    for _ in $(seq 120); do
        grab "$work/status-now.png" "$main" 0 1002 1280 22
        [ "$(differing_pixels "$work/status-before.png" "$work/status-now.png")" = 0 ] && return 0
        sleep 0.5
    done
    shot still-settling-2
    fail "the status bar word stayed for a minute"
}
start_download no-progress-2
note "Přerušit clicked with the mouse"
"${watch[@]}" click "$progress" 348 83 "$cancel_limit" 3 >"$work/click.txt" || rc=$?
sed 's/^/ping proof: /' "$work/click.txt"
shot after-click
[ $rc -eq 0 ] || fail "the mouse click on Přerušit did not close the progress window in $cancel_limit ms, or a window appeared"

wait_quiet
catalog=$(catalog_shot "$work/catalog-3.png")
start_download no-progress-3
note "the progress window's close box"
"${watch[@]}" close "$progress" "$cancel_limit" 3 >"$work/close.txt" || rc=$?
sed 's/^/ping proof: /' "$work/close.txt"
shot after-close-box
[ $rc -eq 0 ] || fail "the close box did not close the progress window in $cancel_limit ms, or a window appeared"
kill -0 "$app" 2>/dev/null || fail "the program ended"

# --- ending during a download --------------------------------------------------------------------

# The INI is written at every close where it differs from what the program holds: removed now, it
# must be back once the program has ended.
ends_within() { # how ("close box" or "SIGTERM")
    local ini=$work/program/varnik.ini started ended
    rm -f "$ini"
    started=$(date +%s%N)
    if [ "$1" = SIGTERM ]; then
        kill -TERM "$app"
    else
        "${watch[@]}" close "$main" "$end_limit" 0.1 >/dev/null || true
    fi
    while kill -0 "$app" 2>/dev/null; do
        [ $(( ($(date +%s%N) - started) / 1000000 )) -gt 5000 ] && break
        sleep 0.02
    done
    ended=$(( ($(date +%s%N) - started) / 1000000 ))
    kill -0 "$app" 2>/dev/null && fail "$1 during a download: the program was still running after 5 s"
    wait "$app" 2>/dev/null || true
    app=""
    note "$1 during a download: the program ended after $ended ms"
    [ "$ended" -le "$end_limit" ] || fail "$1 during a download took $ended ms (limit $end_limit ms)"
    grep -q '^Name=' "$ini" 2>/dev/null || fail "$1 during a download: the INI was not written"
}
wait_quiet
catalog=$(catalog_shot "$work/catalog-4.png")
start_download no-progress-4
ends_within "close box"

start_program
# The rest of the first run's block may still be on its way: the program waits it out first.
sleep 1
wait_quiet
catalog=$(catalog_shot "$work/catalog-5.png")
start_download no-progress-5
ends_within SIGTERM

note "passed; screenshots in $out"
exit
}
