#!/usr/bin/env bash
# Proves with the built program that a long save never freezes it or costs the old file, and that
# files never wait behind the instrument. Varnik on a virtual X server with no window manager opens a 10 M-sample recording file named on
# its command line, and saves it as XLSX over an existing file through "Uložit jako", typed and
# clicked as an operator does. Meanwhile the main window gets a _NET_WM_PING every 250 ms, each to
# be answered within 100 ms; then "Přerušit" is clicked with the mouse, and the old file must be
# byte for byte as it was with nothing left beside it. The same save is then ended by the close
# request of the window system (WM_DELETE_WINDOW) and, in a second run, by SIGTERM: each must end
# the program within 1 s, with the old file whole, and so must SIGTERM in the workbook's last step,
# which looks at no cancel. Last, while varnik downloads the 120,000-sample
# recording from varnik-sim --demo paced at the line rate, Ctrl+O opens a small recording file,
# whose window must show within 2 s of the Enter in the open dialog. Screenshots go to OUT_DIR.
# Usage: scripts/save-proof.sh [BUILD_DIR [OUT_DIR]]   (BUILD_DIR: default build/)
#   SAMPLES=N sets the recording's size (default 10000000).
# Needs xvfb, xdotool, imagemagick and python3-xlib (scripts/install-deps.sh test).
set -euo pipefail
{

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$repo/build}")
out=$(realpath -m "${2:-$build/save-proof}")
samples=${SAMPLES:-10000000}
ping_seconds=5 ping_interval=250 ping_limit=100 end_limit_ms=1000
watch=(/usr/bin/python3 "$repo/scripts/x11-watch.py")

fail() { echo "save proof: FAILED: $*" >&2; exit 1; }
note() { echo "save proof: $*"; }

for f in "$build/app/varnik" "$build/app/varnik-cli" "$build/simulator/varnik-sim"; do
    [ -x "$f" ] || fail "not built: $f"
done
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test)"
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || fail "python3-xlib is missing (scripts/install-deps.sh test)"

rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/varnik-save-proof.XXXXXX")
xvfb="" app="" sim=""
. "$repo/scripts/x11-proof.sh"

now_ms() { date +%s%3N; }
# Sends the window system's close request, as a window manager's close box does.
close_request() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
protocols, delete = d.intern_atom("WM_PROTOCOLS"), d.intern_atom("WM_DELETE_WINDOW")
w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0])))
d.flush()
PY
}
# Waits for the program to end; fails after `end_limit_ms`.
await_end() { # what ended it; `started` holds when, in ms
    local start=$started n
    for ((n = 0; n < 50; n++)); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.02
    done
    kill -0 "$app" 2>/dev/null && fail "the program was still running ${end_limit_ms} ms after $1"
    local took=$(($(now_ms) - start))
    wait "$app" 2>/dev/null || true
    app=""
    [ "$took" -le "$end_limit_ms" ] || fail "the program took $took ms to end after $1"
    note "the program ended $took ms after $1"
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY

# The recording: a CSV of `samples` rows made into a recording file by varnik-cli.
note "making a recording of $samples samples"
awk -v n="$samples" 'BEGIN {
    for (i = 0; i < n; i++) {
        s = int(i / 100); printf "2008.05.%02d %02d:%02d:%02d.%02d;2;0;0;%d;%d.%03d\r\n",
            1 + int(s / 86400), int(s / 3600) % 24, int(s / 60) % 60, s % 60, i % 100, i % 256,
            int(i % 10000 / 1000), i % 1000 }
}' >"$work/source.csv"
"$build/app/varnik-cli" convert "$work/source.csv" "$work/source.vrec" >/dev/null
rm "$work/source.csv"
old=$work/saved/kept.xlsx
mkdir -p "$work/saved"
head -c 4096 /dev/urandom >"$old"
sha_old=$(sha256sum <"$old")

mkdir -p "$work/program" "$work/home"
cp "$build/app/varnik" "$work/program/varnik"
start_program() {
    (cd "$work/home" && HOME="$work/home" LANG=C.UTF-8 exec "$work/program/varnik" "$work/source.vrec") \
        >>"$work/app.log" 2>&1 &
    app=$!
    main=$(wait_window '^Varnik - \[source\.vrec' 600) ||
        { shot no-window; cat "$work/app.log" >&2; fail "the recording did not open from the command line"; }
    xdotool windowmove "$main" 0 0 windowsize "$main" 1280 1024
    sleep 0.5
}
# "Uložit jako" over the old file, as typed by the operator; the window titled "Ukládám soubor"
# shows the save under way.
start_save() {
    focus "$main"
    xdotool key ctrl+s
    local dialog
    dialog=$(wait_window '^Save As$|^Uložit jako$' 100) || { shot no-dialog; fail "no save dialog"; }
    focus "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 5 "$old"
    xdotool key Return
    sleep 0.5
    xdotool key alt+y # the question before the old file is replaced
    progress=$(wait_window '^Ukládám soubor$' 100) || { shot no-progress; fail "no progress window for the save"; }
}
old_whole() { # what happened
    [ "$(sha256sum <"$old")" = "$sha_old" ] || fail "the old file changed after $1"
    [ "$(ls -A "$work/saved")" = kept.xlsx ] || fail "left beside the old file after $1: $(ls -A "$work/saved")"
    note "the old file is whole after $1, and nothing lies beside it"
}

# --- a long save -----------------------------------------------------------------------------

start_program
note "opened $samples samples from the command line"
start_save
note "saving as XLSX: a _NET_WM_PING every $ping_interval ms for $ping_seconds s"
rc=0
"${watch[@]}" ping "$main" "$ping_seconds" "$ping_interval" "$ping_limit" >"$work/ping.txt" || rc=$?
sed 's/^/save proof: /' "$work/ping.txt"
xdotool search --onlyvisible --name '^Ukládám soubor$' >/dev/null 2>&1 ||
    fail "the save ended before the pings did: nothing was proven"
shot during-save
[ $rc -eq 0 ] || fail "pings went unanswered or late during the save (limit $ping_limit ms)"

# "Přerušit", clicked: the button's centre in the progress window (8 px from the right, 75 x 25).
eval "$(xdotool getwindowgeometry --shell "$progress")"
xdotool mousemove --window "$progress" $((WIDTH - 8 - 37)) $((HEIGHT - 8 - 12))
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Ukládám soubor$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^Ukládám soubor$' >/dev/null 2>&1 &&
    { shot still-saving; fail "the progress window stayed after Přerušit"; }
shot after-cancel
old_whole "Přerušit"
kill -0 "$app" 2>/dev/null || fail "the program ended"

start_save
sleep 1
note "the window system's close request during the save"
started=$(now_ms)
close_request "$main"
await_end "the close request"
old_whole "the close request"

start_program
start_save
sleep 1
note "SIGTERM during the save"
started=$(now_ms)
kill -TERM "$app"
await_end "SIGTERM"
old_whole "SIGTERM"

# The workbook's last step, once every row is written (the bar full), looks at no cancel: the
# program must end all the same.
start_program
start_save
full=""
for _ in $(seq 1200); do
    pixel=$(import -window "$progress" -crop 1x1+380+35 +repage txt:- 2>/dev/null | tail -n1 || true)
    case "$pixel" in *"#FFFFFF"* | "") ;; *) full=1; break ;; esac
    sleep 0.1
done
[ -n "$full" ] || { shot bar-never-full; fail "the save's bar never filled"; }
sleep 0.5
shot last-step
note "SIGTERM in the workbook's last step"
started=$(now_ms)
kill -TERM "$app"
await_end "SIGTERM in the last step"
old_whole "SIGTERM in the last step"

# --- a file opens while a download runs ------------------------------------------------------

link=$work/ttyVARNIK
"$build/simulator/varnik-sim" --demo --link "$link" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { cat "$work/sim.err" >&2; fail "the simulator did not start"; }
printf '2008.12.31 23:59:58.07;2;0;0;5;1.234\r\n%.0s' $(seq 500) >"$work/small.csv"
"$build/app/varnik-cli" convert "$work/small.csv" "$work/small.vrec" >/dev/null
printf '[Port]\nName=%s\nBaudrate=460800\n' "$link" >"$work/program/varnik.ini"
(cd "$work/home" && HOME="$work/home" LANG=C.UTF-8 exec "$work/program/varnik") >>"$work/app.log" 2>&1 &
app=$!
main=$(wait_window '^Varnik$' 300) || fail "the main window did not appear"
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 1024
sleep 0.5
xdotool mousemove --window "$main" 14 32 click 1 # tbConnect
sleep 0.5
focus "$main"
xdotool key ctrl+d
catalog=$(wait_window '^Catalog$' 300) || { shot no-catalog; fail "the catalog did not appear"; }
focus "$catalog"
xdotool key Down
xdotool mousemove --window "$catalog" 511 354 click 1 # Ok
wait_window '^Načítám data$' 100 >/dev/null || { shot no-download; fail "the download did not start"; }
sleep 1
focus "$main"
xdotool key ctrl+o
dialog=$(wait_window '^Open$|^Otevřít$' 100) || { shot no-open-dialog; fail "Ctrl+O showed no open dialog during the download"; }
focus "$dialog"
xdotool type --delay 5 "$work/small.vrec"
started=$(now_ms)
xdotool key Return
opened=""
for _ in $(seq 200); do
    xdotool search --name 'small\.vrec \(' >/dev/null 2>&1 && { opened=$(now_ms); break; }
    sleep 0.01
done
[ -n "$opened" ] || { shot not-opened; fail "the file did not open during the download"; }
shot opened-during-download
xdotool search --onlyvisible --name '^Načítám data$' >/dev/null 2>&1 ||
    fail "the download ended before the file opened: nothing was proven"
took=$((opened - started))
[ "$took" -le 2000 ] || fail "the file took $took ms to open during the download"
note "during the download, Ctrl+O opened a recording file in $took ms"
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true
app=""
kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true
sim=""

note "passed; screenshots in $out"
exit
}
