#!/usr/bin/env bash
# Run by scripts/package-test.sh on a virtual X server, as the user who would use the program:
# the installed varnik shows its main window, keeps its settings in the user's configuration
# folder, reaches the installed simulator through them, and opens a recording file that the
# desktop hands it.
set -euo pipefail

ini="$HOME/.config/Varnik/varnik.ini"
link="$HOME/ttyVARNIK"
sim="" app=""
cleanup() {
    [ -n "$app" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; } || true
    [ -n "$sim" ] && { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; } || true
}
trap cleanup EXIT
fail() { echo "$*" >&2; [ -s "$HOME/app.out" ] && cat "$HOME/app.out" >&2; exit 1; }

await() { # title: prints the window's id
    local id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$app" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
start() {
    varnik >"$HOME/app.out" 2>&1 &
    app=$!
    window=$(await Varnik) || fail "The main window did not appear."
    sleep 1
    kill -0 "$app" 2>/dev/null || fail "The program ended by itself."
}
quit() { # through Soubor > Konec, so that the program writes its settings as it ends
    xdotool mousemove --window "$window" 35 8 click 1
    sleep 0.5
    xdotool key Up Return # the last item, Konec
    for _ in $(seq 100); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app" 2>/dev/null && fail "The program did not end through Soubor > Konec."
    wait "$app" || true
    app=""
}

varnik-sim --demo --no-pacing --link "$link" --trace "$HOME/trace" >"$HOME/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || fail "The installed simulator did not start."

# First start: no settings anywhere yet; the program writes them where the user's belong.
[ ! -e "$ini" ] || fail "$ini exists before the first start."
start
quit
grep -qx '\[Port\]' "$ini" || fail "No settings in $ini after the first run."
echo "settings written to $ini"

# Second start: the settings name the simulator; the program reads them and downloads the
# catalog from it.
printf '[Port]\nName=%s\nBaudrate=460800\n' "$link" >"$ini"
start
xdotool mousemove --window "$window" 14 32 click 1
sleep 0.5
# Typed as a keyboard types it (XTEST), not sent to the window as synthetic events: after a
# synthetic Ctrl+D, Qt may still count Ctrl as held when the catalog's Esc comes.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key ctrl+d
await Catalog >/dev/null || fail "The catalog did not appear: the program did not reach the simulator."
grep -q 'DATA:CAT?' "$HOME/trace" || fail "The simulator saw no catalog query."
# On request, a picture of it for whoever runs the test to look at.
[ -n "${SHOT:-}" ] && sleep 0.5 && import -window root "$SHOT"
xdotool key Escape
sleep 0.5
quit
grep -qx "Name=$link" "$ini" || fail "The port setting did not survive the run."
echo "the installed program read $ini and downloaded the simulator's catalog"

# The desktop knows the recording file: its type by name and content, and "gio open" starts the
# program with it, as a double click in the file manager does.
if command -v varnik-cli >/dev/null; then
    printf '2008.12.31 23:59:58.07;2;0;0;5;1.234\r\n' >"$HOME/x.csv"
    varnik-cli convert "$HOME/x.csv" "$HOME/x.vrec" >/dev/null || fail "varnik-cli convert failed."
    type=$(xdg-mime query filetype "$HOME/x.vrec")
    [ "$type" = application/x-varnik-recording ] || fail "xdg-mime query filetype said: $type"
    echo "xdg-mime: x.vrec is $type"
    gio open "$HOME/x.vrec" >"$HOME/app.out" 2>&1 || fail "gio open failed."
    window=""
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --name '^Varnik - \[x\.vrec \(' 2>/dev/null |
            head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "gio open did not show x.vrec in Varnik."
    app=$(xdotool getwindowpid "$window")
    echo "gio open started Varnik with x.vrec"
    quit
fi
