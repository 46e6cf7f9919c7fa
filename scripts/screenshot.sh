#!/usr/bin/env bash
# Takes a screenshot of Varnik against the simulator under a virtual X server. Builds nothing:
# point it at a build folder that holds app/varnik and simulator/varnik-sim.
# Usage: scripts/screenshot.sh BUILD_DIR OUTPUT.png [--connect] [--download]
#   --connect    press the tool bar's connect button first
#   --download   then download the first recording of the demo card (implies --connect)
# Needs xvfb, xauth, xdotool and imagemagick (scripts/install-deps.sh screenshot).
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,8p' "$0" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
output=$(realpath -m "$2")
shift 2
connect=0 download=0
for arg in "$@"; do
    case "$arg" in
        --connect) connect=1 ;;
        --download) connect=1 download=1 ;;
        *) echo "Unknown option: $arg" >&2; exit 2 ;;
    esac
done
for f in "$build/app/varnik" "$build/simulator/varnik-sim"; do
    [ -x "$f" ] || { echo "Not built: $f" >&2; exit 1; }
done

# Everything below runs on the virtual X server.
if [ -z "${VARNIK_SCREENSHOT_INNER:-}" ]; then
    VARNIK_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
        "$0" "$build" "$output" "$@"
fi

work=$(mktemp -d)
ini="$build/app/varnik.ini"
sim="" app=""
cleanup() {
    # A killed process's status would end the clean-up early under `set -e`.
    [ -n "$app" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; } || true
    [ -n "$sim" ] && { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; } || true
    # The settings beside the executable are the user's: put back what was there.
    if [ -e "$work/varnik.ini.saved" ]; then mv -f "$work/varnik.ini.saved" "$ini"; else rm -f "$ini"; fi
    rm -rf "$work"
}
trap cleanup EXIT
[ -e "$ini" ] && cp -p "$ini" "$work/varnik.ini.saved"

link="$work/ttyVARNIK"
"$build/simulator/varnik-sim" --demo --no-pacing --link "$link" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do
    [ -e "$link" ] && break
    kill -0 "$sim" 2>/dev/null || { cat "$work/sim.err" >&2; exit 1; }
    sleep 0.1
done
[ -e "$link" ] || { echo "The simulator did not start." >&2; exit 1; }

printf '[Port]\nName=%s\nBaudrate=460800\n' "$link" >"$ini"
"$build/app/varnik" >"$work/app.out" 2>&1 &
app=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Varnik$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || { cat "$work/app.out" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "The main window did not appear." >&2; exit 1; }

# No window manager runs here to honour the maximised start; do its part.
xdotool windowmove "$window" 0 0 windowsize "$window" 100% 100%
sleep 0.5

if [ $connect -eq 1 ]; then
    # tbConnect is the tool bar's first button, below the menu bar.
    xdotool mousemove --window "$window" 14 32 click 1
    sleep 0.5
fi
if [ $download -eq 1 ]; then
    xdotool key --window "$window" ctrl+d
    catalog=""
    for _ in $(seq 50); do
        catalog=$(xdotool search --onlyvisible --name '^Catalog$' 2>/dev/null | head -n1 || true)
        [ -n "$catalog" ] && break
        sleep 0.1
    done
    [ -n "$catalog" ] || { echo "The catalog did not appear." >&2; exit 1; }
    sleep 0.3
    # A double click on the first recording takes it.
    xdotool mousemove --window "$catalog" 40 25 click --repeat 2 --delay 80 1
    sleep 2
fi
xdotool mousemove 1279 799
sleep 0.3

import -window root "$output"
echo "Saved $output"
