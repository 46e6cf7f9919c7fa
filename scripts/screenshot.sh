#!/usr/bin/env bash
# Takes a screenshot of Varnik against the simulator under a virtual X server. Builds nothing:
# point it at a build folder that holds app/varnik and simulator/varnik-sim.
# Usage: scripts/screenshot.sh BUILD_DIR OUTPUT.png [OPTION]...
# Set-up, before the program starts:
#   --size WxH       size of the virtual screen, and so of the main window (default 1280x800)
#   --sim ARG        pass one more argument to varnik-sim, e.g. --sim --silent (repeatable)
#   --port NAME      port name for the program's settings instead of the simulator's
#   --bad-settings   a folder where the program's settings file belongs, which it cannot read
#   --link PATH      where the simulator's link goes (default: in a fresh temporary folder)
#   --lang NAME      the program's locale, e.g. cs_CZ.UTF-8 for Czech date and time formats
# Steps, done in the order given, then the screenshot:
#   --connect        press the tool bar's connect button
#   --download       download the first recording of the demo card (connects first)
#   --menu NAME[:N]  open the main menu NAME (Soubor, Port, Varnik, Okno, Nápověda) and
#                    highlight its Nth usable item; the menu stays open (--key Return chooses)
#   --key KEYS       press keys (xdotool names: ctrl+d, Tab, Return...) in the focused window
#   --type TEXT      type TEXT in the focused window
#   --click X,Y      click at X,Y in the main window
#   --hover X,Y      move the pointer to X,Y in the main window; it stays there for the
#                    screenshot (for what shows under the mouse)
#   --await TITLE    wait until a window titled TITLE shows
#   --sleep SECONDS  wait
# Needs xvfb, xauth, xdotool and imagemagick (scripts/install-deps.sh screenshot).
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,22p' "$0" >&2
    exit 2
fi
all_args=("$@")
build=$(cd "$1" && pwd)
output=$(realpath -m "$2")
shift 2

size=1280x800 port="" bad_settings=0 link="" lang=${LANG:-} sim_args=() steps=()
while [ $# -gt 0 ]; do
    case "$1" in
        --connect | --download) steps+=("$1" "") ;;
        --bad-settings) bad_settings=1 ;;
        --size | --sim | --port | --link | --lang | --menu | --key | --type | --click | --hover | \
        --await | --sleep)
            [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
            case "$1" in
                --size) size=$2 ;;
                --sim) sim_args+=("$2") ;;
                --port) port=$2 ;;
                --link) link=$2 ;;
                --lang) lang=$2 ;;
                *) steps+=("$1" "$2") ;;
            esac
            shift ;;
        *) echo "Unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "Bad size: $size" >&2; exit 2; }
for f in "$build/app/varnik" "$build/simulator/varnik-sim"; do
    [ -x "$f" ] || { echo "Not built: $f" >&2; exit 1; }
done

# Everything below runs on the virtual X server.
if [ -z "${VARNIK_SCREENSHOT_INNER:-}" ]; then
    VARNIK_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 ${size}x24" "$0" "${all_args[@]}"
fi

work=$(mktemp -d)
ini="$build/app/varnik.ini"
sim="" app=""
cleanup() {
    # A killed process's status would end the clean-up early under `set -e`.
    [ -n "$app" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; } || true
    [ -n "$sim" ] && { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; } || true
    # The settings beside the executable are the user's: put back what was there.
    [ -d "$ini" ] && [ ! -L "$ini" ] && rmdir "$ini"
    if [ -e "$work/varnik.ini.saved" ]; then mv -f "$work/varnik.ini.saved" "$ini"; else rm -f "$ini"; fi
    rm -rf "$work"
}
trap cleanup EXIT
[ -e "$ini" ] && cp -p "$ini" "$work/varnik.ini.saved"

link=${link:-$work/ttyVARNIK}
"$build/simulator/varnik-sim" --demo --no-pacing --link "$link" "${sim_args[@]}" \
    >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do
    [ -e "$link" ] && break
    kill -0 "$sim" 2>/dev/null || { cat "$work/sim.err" >&2; exit 1; }
    sleep 0.1
done
[ -e "$link" ] || { echo "The simulator did not start." >&2; exit 1; }

if [ $bad_settings -eq 1 ]; then
    rm -f "$ini" && mkdir "$ini"
else
    printf '[Port]\nName=%s\nBaudrate=460800\n' "${port:-$link}" >"$ini"
fi
# An empty home and working folder: the save dialog shows nothing of the user's, and the
# user's own settings stay out of it.
mkdir "$work/home"
(cd "$work/home" && HOME="$work/home" LANG="$lang" exec "$build/app/varnik") >"$work/app.out" 2>&1 &
app=$!

# Waits for a visible window with exactly this title and prints its id.
await() { # title, tenths of a second (default 30 s: the port times out after 10)
    local id="" pattern
    # Letters beyond ASCII may reach the window's name in another encoding than this script's.
    pattern=$(printf '%s' "$1" | LC_ALL=C sed 's/[\x80-\xff]\+/.*/g')
    for _ in $(seq "${2:-300}"); do
        id=$(xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$app" 2>/dev/null || { cat "$work/app.out" >&2; return 1; }
        sleep 0.1
    done
    echo "No window titled '$1' appeared." >&2
    return 1
}

window=$(await Varnik) || { echo "The main window did not appear." >&2; exit 1; }

# No window manager runs here to honour the maximised start; do its part.
xdotool windowmove "$window" 0 0 windowsize "$window" 100% 100%
sleep 0.5

read -r width height < <(tr x ' ' <<<"$size")
out_of_the_way() { xdotool mousemove $((width - 1)) $((height - 1)); sleep 0.2; }

connected=0
connect() {
    # tbConnect is the tool bar's first button, below the menu bar.
    xdotool mousemove --window "$window" 14 32 click 1
    connected=1
    sleep 0.5
}
menus=(Soubor Port Varnik Okno Nápověda)
open_menu() { # name[:items down]
    local name=${1%%:*} down=0 i
    [[ $1 == *:* ]] && down=${1#*:}
    for i in "${!menus[@]}"; do
        [ "${menus[$i]}" = "$name" ] && break
    done
    [ "${menus[$i]}" = "$name" ] || { echo "No menu '$name'" >&2; exit 2; }
    # "Soubor" lies under x = 35 with or without a maximised recording window's icon before it;
    # the arrow keys reach the others.
    xdotool mousemove --window "$window" 35 8 click 1
    sleep 0.3
    # The pointer leaves before the keys move, or it would take the highlight back.
    out_of_the_way
    # Leftwards to the last ones: going right, "Okno" would open its submenu instead.
    if [ "$i" -gt 2 ]; then
        for ((k = i; k < ${#menus[@]}; k++)); do xdotool key Left; sleep 0.05; done
    else
        for ((k = 0; k < i; k++)); do xdotool key Right; sleep 0.05; done
    fi
    # A menu reached with the arrow keys opens with its first item already highlighted.
    [ "$i" -gt 0 ] && [ "$down" -gt 0 ] && down=$((down - 1))
    for ((k = 0; k < down; k++)); do xdotool key Down; sleep 0.05; done
    sleep 0.3
}

hovering=0
for ((s = 0; s < ${#steps[@]}; s += 2)); do
    step=${steps[$s]} value=${steps[$((s + 1))]}
    case "$step" in
        --connect) connect ;;
        --download)
            [ $connected -eq 1 ] || connect
            xdotool key --window "$window" ctrl+d
            catalog=$(await Catalog 50) || { echo "The catalog did not appear." >&2; exit 1; }
            sleep 0.3
            # A double click on the first recording takes it.
            xdotool mousemove --window "$catalog" 40 25 click --repeat 2 --delay 80 1
            sleep 2 ;;
        --menu) open_menu "$value" ;;
        --key) xdotool key --delay 80 $value; sleep 0.5 ;;
        --type) xdotool type --delay 40 "$value"; sleep 0.3 ;;
        --click)
            xdotool mousemove --window "$window" "${value%%,*}" "${value#*,}" click 1
            sleep 0.5 ;;
        --hover)
            xdotool mousemove --window "$window" "${value%%,*}" "${value#*,}"
            hovering=1
            sleep 0.5 ;;
        --await) await "$value" >/dev/null || exit 1; sleep 0.3 ;;
        --sleep) sleep "$value" ;;
    esac
    [ "$step" = --hover ] || hovering=0
done
[ "$hovering" = 1 ] || out_of_the_way

import -window root "$output"
echo "Saved $output"
