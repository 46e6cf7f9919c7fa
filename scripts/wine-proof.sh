#!/usr/bin/env bash
# The Windows package proven end to end under Wine, as an operator would use it: varnik.exe from
# the unpacked zip, in a throw-away Wine prefix on a virtual X server, talks to varnik-sim --demo
# through a pseudo-terminal linked into the prefix as COM12. It connects, reads the catalog,
# downloads the 120,000-sample recording (paced at the line rate, timed), saves it as CSV and
# compares that byte for byte with the Linux program's export of the same recording; shows a
# refusal in Windows-1250; sends typed Czech letters from the terminal; answers every WM_NULL
# while it downloads, and Esc and a mouse click on "Přerušit" cancel without a box, and the close
# box during a download ends it within a second; survives an instrument
# that vanishes mid-block; writes its INI with CR LF; opens a recording file and saves it as an
# Excel workbook that holds what the Linux program's does; places the chart's cursors by their keys
# and saves the chart as PNG; and the installer installs and uninstalls.
# Screenshots go to OUT_DIR (default build-windows/wine-proof).
# Usage: scripts/wine-proof.sh [OUT_DIR]
# Needs the normal build (build/), the Windows packages and tests/window-probe.exe from the
# Windows build (scripts/build-windows.sh), and python3-xlib.
set -euo pipefail
# One compound command, read whole before it runs: the script may be edited meanwhile.
{

repo=$(cd "$(dirname "$0")/.." && pwd)
linux=$repo/build
windows=$repo/build-windows
out=$(realpath -m "${1:-$windows/wine-proof}")
com=COM12
baud=460800

fail() { echo "wine proof: FAILED: $*" >&2; exit 1; }
x11_watch=(/usr/bin/python3 "$repo/scripts/x11-watch.py")
note() { echo "wine proof: $*"; }

# --- helpers on the X server -------------------------------------------------------------

# Waits for a visible window whose name matches the regular expression; prints its id.
wait_window() { # regex [tenths of seconds]
    local id="" n
    for ((n = 0; n < ${2:-200}; n++)); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Waits for a visible window that was not in the list given (window ids, one a line).
wait_new_window() { # before [tenths]
    local id n
    for ((n = 0; n < ${2:-200}; n++)); do
        id=$(xdotool search --onlyvisible --name '' 2>/dev/null | grep -vxF -f <(echo "$1") |
             tail -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
gone_window() { # regex [tenths]: waits until no visible window matches
    local n
    for ((n = 0; n < ${2:-200}; n++)); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# Keyboard input goes to the window through the X server's own test extension, as typed.
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }
keys() { xdotool key --delay 120 "$@"; sleep 0.4; }
shot() { import -window root "$out/$1.png"; }
# Clicks at a point of a window's client area, whose size is known: where a window system draws
# the frame itself, the frame's borders are equal and the caption is on top.
client_click() { # window, client width, client height, x, y
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local border=$(((WIDTH - $2) / 2))
    local top=$((HEIGHT - $3 - border))
    xdotool mousemove --window "$1" $((border + $4)) $((top + $5)) click 1
    sleep 0.4
}
wait_file() { # path [tenths]
    local n
    for ((n = 0; n < ${2:-300}; n++)); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
# Mean brightness (0..1) of a part of a screenshot.
brightness() { convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:mean]' info:; }

# --- the simulator -----------------------------------------------------------------------

sim_pid=""
start_sim() { # link, extra options...
    local link=$1; shift
    stop_sim
    rm -f "$link"
    # A new instrument on the line: what an earlier end during a download left unsettled was the
    # old one's. The Linux simulator takes its pseudo-terminal's marks with it; here the marks are
    # the Windows program's, in its local application data.
    [ -n "${WINEPREFIX:-}" ] && find "$WINEPREFIX/drive_c/users" -type d -path '*/Varnik/lines' \
        -prune -exec rm -rf {} + 2>/dev/null || true
    "$linux/simulator/varnik-sim" --demo --link "$link" "$@" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    local n
    for ((n = 0; n < 100; n++)); do
        [ -e "$link" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/sim.err" >&2
    fail "the simulator did not start"
}
stop_sim() {
    [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; } || true
    sim_pid=""
}

# --- one errand: connect, download the second recording of the demo card, save it ---------

# Connects from the main window: Port menu, first item. Keyboard only, so that no coordinates
# of the window system's frame matter.
connect_port() { # main window
    focus "$1"
    keys alt Right Down Return
}
# Ctrl+D, the catalog, the second recording (Down), Ok (a click: the list keeps Tab for itself).
download_second() { # main window
    focus "$1"
    keys ctrl+d
    local catalog
    catalog=$(wait_window '^Catalog$' 300) || fail "the catalog did not appear"
    focus "$catalog"
    keys Down
    client_click "$catalog" 649 375 511 354
}
# Ctrl+S in the dataset window, the file name typed into the save dialog, Enter.
save_csv() { # main window, file name as the program sees it, file path
    focus "$1"
    local before dialog
    before=$(xdotool search --onlyvisible --name '' 2>/dev/null || true)
    keys ctrl+s
    dialog=$(wait_new_window "$before" 100) || { shot save-dialog-missing; fail "no save dialog"; }
    focus "$dialog"
    sleep 0.5
    # The dialog suggests a name of its own: the typed one takes its place.
    keys End shift+Home Delete
    xdotool type --delay 20 "$2"
    sleep 0.3
    keys Return
    wait_file "$3" 300 || { shot save-failed; fail "the CSV was not written: $3"; }
    sleep 1 # the writer renames its temporary file into place last
}

# --- set-up ------------------------------------------------------------------------------

for f in "$linux/app/varnik" "$linux/simulator/varnik-sim"; do
    [ -x "$f" ] || fail "not built: $f (run the normal build first)"
done
zip=$(ls "$windows"/Varnik-*-win64.zip 2>/dev/null | head -n1)
installer=$(ls "$windows"/Varnik-*-win64.exe 2>/dev/null | head -n1)
[ -n "$zip" ] && [ -n "$installer" ] || fail "no Windows packages in $windows (scripts/build-windows.sh)"
rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/varnik-wine-proof.XXXXXX")
xvfb="" app=""
cleanup() {
    [ -n "$app" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; } || true
    stop_sim
    [ -n "${WINEPREFIX:-}" ] && { wineserver -k >/dev/null 2>&1 || true; }
    [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
    rm -rf "$work"
}
trap cleanup EXIT

# A virtual X server of our own, with no window manager: Wine draws its windows' frames.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY

# --- the Linux program's export, the reference ---------------------------------------------

note "the Linux program's export"
start_sim "$work/ttyLINUX" --no-pacing
mkdir -p "$work/linux"
cp "$linux/app/varnik" "$work/linux/varnik"
printf '[Port]\nName=%s\nBaudrate=%s\n' "$work/ttyLINUX" "$baud" >"$work/linux/varnik.ini"
"$work/linux/varnik" >"$work/linux.log" 2>&1 &
app=$!
main=$(wait_window '^Varnik$') || fail "the Linux program's window did not appear"
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 1024
sleep 0.5
xdotool mousemove --window "$main" 14 32 click 1 # tbConnect
sleep 0.5
download_second "$main"
sleep 1
gone_window '^Načítám data$' 300 || fail "the Linux download did not end"
save_csv "$main" "$work/linux.csv" "$work/linux.csv"
kill "$app"; wait "$app" 2>/dev/null || true; app=""
stop_sim

# --- the Wine prefix -------------------------------------------------------------------------

note "a throw-away Wine prefix"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1
# The fonts every text needs: Tahoma (the forms' font) and Marlett (the frames' buttons) from
# Wine's own font package; without them Wine substitutes whatever it finds, glyphs missing.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
for f in tahoma.ttf tahomabd.ttf marlett.ttf; do
    [ -f "/usr/share/wine/fonts/$f" ] || fail "Wine's font $f is missing (Debian's fonts-wine)"
    cp "/usr/share/wine/fonts/$f" "$fonts/"
done
# No window manager: Wine manages and decorates its windows itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
# The instrument's line: a COM port of the prefix, in the system's serial-port list as a driver
# would enter it.
link=$WINEPREFIX/dosdevices/${com,,}
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\VarnikSim' /d "$com" /f \
    >/dev/null 2>&1

unzip -q "$zip" -d "$WINEPREFIX/drive_c"
program=$(ls -d "$WINEPREFIX"/drive_c/Varnik-*-win64)
[ -f "$program/varnik.exe" ] || fail "the zip holds no varnik.exe"
# LF line ends, as a Linux editor leaves them: the program must write the file back with CR LF.
printf '[Port]\nName=%s\nBaudrate=%s\n' "$com" "$baud" >"$program/varnik.ini"
# What the program sees of a Linux path: drive Z:.
winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

run_windows_program() {
    (cd "$program" && exec wine varnik.exe >"$work/wine-app.log" 2>&1) &
    app=$!
    main=$(wait_window '^Varnik$' 600) || { shot wine-start; fail "varnik.exe's window did not appear"; }
    sleep 1
}
quit_windows_program() { # Alt+F4 on the main window, as the operator ends it
    local try n
    for try in 1 2 3; do
        focus "$main"
        keys alt+F4
        for ((n = 0; n < 50; n++)); do
            kill -0 "$app" 2>/dev/null || { wait "$app" 2>/dev/null || true; app=""; return 0; }
            sleep 0.1
        done
    done
    shot wine-no-exit
    fail "varnik.exe did not end on Alt+F4"
}

# --- the errand under Wine: the download, timed and watched ----------------------------------

note "varnik.exe: connect, catalog, download (paced at $baud bit/s), CSV"
start_sim "$link" --trace "$work/trace-download.txt"
run_windows_program
shot wine-main
connect_port "$main"
shot wine-connected
download_second "$main"
started=$(date +%s.%N)
progress=$(wait_window '^Načítám data$' 100) || { shot wine-no-progress; fail "no progress window"; }
sleep 3
shot wine-progress-1
sleep 3
shot wine-progress-2
gone_window '^Načítám data$' 1200 || fail "the download did not end"
finished=$(date +%s.%N)
# The progress window's text and moving bar, measured on the screenshots: the top holds the
# caption and the label (dark text on a light face), the bar's fill grows between them.
eval "$(xdotool getwindowgeometry --shell "$progress")"
region_top="${WIDTH}x$((HEIGHT * 2 / 3))+$X+$Y"
region="${WIDTH}x${HEIGHT}+$X+$Y"
for i in 1 2; do
    convert "$out/wine-progress-$i.png" -crop "$region" +repage "$out/wine-progress-$i-window.png"
done
b1=$(brightness "$out/wine-progress-1.png" "$region_top")
b2=$(brightness "$out/wine-progress-2.png" "$region_top")
diff_pixels=$(compare -metric AE "$out/wine-progress-1-window.png" "$out/wine-progress-2-window.png" \
    null: 2>&1 || true)
note "progress window: brightness of caption and label $b1, $b2; pixels changed $diff_pixels"
awk -v a="$b1" -v b="$b2" 'BEGIN { exit !(a > 0.05 && a < 0.97 && b > 0.05 && b < 0.97) }' ||
    fail "the progress window shows no text"
[ "${diff_pixels%% *}" -gt 20 ] 2>/dev/null || fail "the progress bar did not move"

bytes=$((120000 * 16))
seconds=$(awk -v a="$started" -v b="$finished" 'BEGIN { printf "%.1f", b - a }')
line=$(awk -v n="$bytes" -v r="$baud" 'BEGIN { printf "%.1f", n * 10 / r }')
note "download of $bytes bytes: $seconds s, the line needs $line s: $(awk -v s="$seconds" \
    -v l="$line" 'BEGIN { printf "%.0f", 100 * l / s }') % of the line rate"

save_csv "$main" "$(winpath "$work/wine.csv")" "$work/wine.csv"
cmp "$work/linux.csv" "$work/wine.csv" || fail "the CSV differs from the Linux program's"
note "the CSV equals the Linux program's export ($(stat -c %s "$work/wine.csv") bytes)"

# The chart page: Ctrl+Tab takes the focus to the page tabs, Right shows "Graf".
keys ctrl+Tab Right
sleep 2
shot wine-chart
note "chart: $out/wine-chart.png"

quit_windows_program
stop_sim
grep -q $'\r$' "$program/varnik.ini" && ! grep -qv $'\r$' "$program/varnik.ini" ||
    fail "varnik.ini does not end every line with CR LF"
grep -q "^Name=$com"$'\r$' "$program/varnik.ini" || fail "varnik.ini lost the port name"
note "varnik.ini beside the program, CR LF line ends"

# --- never frozen: the window takes messages while it downloads, and Esc cancels ----------------

# While the paced download runs, window-probe.exe asks the main window every half second whether
# it takes messages, as Windows does to find hung windows. Then Esc in the progress window: the
# window closes, no box appears, and once the instrument has sent the rest of the block the
# catalog lists the same recordings again.
never_frozen() {
    local probe=$windows/tests/window-probe.exe catalog progress rc=0 n sent quiet
    [ -f "$probe" ] || fail "not built: $probe (scripts/build-windows.sh)"
    note "varnik.exe answers while it downloads; Esc in the progress window cancels"
    start_sim "$link" --trace "$work/trace-cancel.txt"
    run_windows_program
    connect_port "$main"
    # The catalog with the pointer away from its buttons, which light up under it.
    never_frozen_catalog() { # screenshot name
        # Ctrl+D again, as the operator presses it again, should it have come while the download
        # action was still unavailable.
        local try
        catalog=""
        for try in 1 2 3 4 5 6; do
            focus "$main"
            keys ctrl+d
            catalog=$(wait_window '^Catalog$' 50) && break
        done
        [ -n "$catalog" ] || { shot "$1-missing"; fail "the catalog did not appear"; }
        xdotool mousemove 1279 1023
        sleep 0.5
        eval "$(xdotool getwindowgeometry --shell "$catalog")"
        import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/$1.png"
    }
    never_frozen_catalog wine-cancel-catalog-1
    focus "$catalog"
    keys Down
    client_click "$catalog" 649 375 511 354
    progress=$(wait_window '^Načítám data$' 100) || { shot wine-cancel-no-progress; fail "no progress window"; }
    sleep 1
    wine "$probe" Varnik 6 500 100 >"$work/probe.txt" 2>&1 || rc=$?
    tr -d '\r' <"$work/probe.txt" | grep -v '^WM_NULL [0-9]' | sed 's/^/wine proof: /'
    xdotool search --onlyvisible --name '^Načítám data$' >/dev/null 2>&1 ||
        fail "the download ended before the probes did: nothing was proven"
    shot wine-cancel-download
    [ $rc -eq 0 ] || { cat "$work/probe.txt" >&2; fail "the main window did not answer every WM_NULL within 100 ms"; }

    "${x11_watch[@]}" escape "$progress" 200 3 --unmanaged-too >"$work/escape.txt" || rc=$?
    sed 's/^/wine proof: /' "$work/escape.txt"
    shot wine-cancel-after
    [ $rc -eq 0 ] || fail "Esc did not close the progress window in 200 ms, or a window appeared"

    # The rest of the block comes in the background; the instrument's actions wait for it.
    never_frozen_sent() { # the bytes the simulator has sent, from its trace
        awk '$2 == "tx" { h = substr($0, 17, 48); gsub(/ /, "", h); n += length(h) / 2 } END { print n + 0 }' \
            "$work/trace-cancel.txt"
    }
    never_frozen_quiet() { # until the simulator has sent every block asked for so far, and no more
        quiet=""
        for ((n = 0; n < 120; n++)); do
            sent=$(never_frozen_sent)
            sleep 1
            [ "$sent" -gt $(($1 * 120000 * 16)) ] && [ "$(never_frozen_sent)" = "$sent" ] && { quiet=1; break; }
        done
        [ -n "$quiet" ] || fail "the simulator was still sending a minute after the cancel"
        sleep 1
    }
    never_frozen_quiet 1
    shot wine-cancel-quiet
    never_frozen_catalog wine-cancel-catalog-2
    rc=$(compare -metric AE "$out/wine-cancel-catalog-1.png" "$out/wine-cancel-catalog-2.png" null: 2>&1 || true)
    [ "$rc" = 0 ] || fail "the catalog after the cancel differs from the first ($rc pixels)"
    note "after the rest of the block, the catalog lists the same recordings"

    # "Přerušit" clicked with the mouse, pressed and let go 150 ms apart: the button's centre is
    # 348, 83 in the progress window's client area of 394 x 104.
    focus "$catalog"
    keys Down
    client_click "$catalog" 649 375 511 354
    progress=$(wait_window '^Načítám data$' 100) || { shot wine-click-no-progress; fail "no progress window the second time"; }
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$progress")"
    local border=$(((WIDTH - 394) / 2))
    local top=$((HEIGHT - 104 - border))
    "${x11_watch[@]}" click "$progress" $((border + 348)) $((top + 83)) 500 3 --unmanaged-too \
        >"$work/click.txt" || rc=$?
    sed 's/^/wine proof: /' "$work/click.txt"
    shot wine-click-after
    [ $rc -eq 0 ] || fail "the mouse click on Přerušit did not close the progress window in 500 ms, or a window appeared"
    never_frozen_quiet 2

    # The main window's close box (Wine draws the frame) clicked during a download: the program
    # ends within a second.
    never_frozen_catalog wine-close-catalog
    focus "$catalog"
    keys Down
    client_click "$catalog" 649 375 511 354
    progress=$(wait_window '^Načítám data$' 100) || { shot wine-close-no-progress; fail "no progress window the third time"; }
    sleep 2
    local started ended
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((WIDTH - 12)) 9
    sleep 0.3
    started=$(date +%s%N)
    xdotool click 1
    while kill -0 "$app" 2>/dev/null && [ $(( ($(date +%s%N) - started) / 1000000 )) -lt 5000 ]; do
        sleep 0.02
    done
    ended=$(( ($(date +%s%N) - started) / 1000000 ))
    kill -0 "$app" 2>/dev/null && { shot wine-close-during-download; fail "varnik.exe still ran 5 s after its close box during a download"; }
    wait "$app" 2>/dev/null || true
    app=""
    note "the close box during a download: varnik.exe ended after $ended ms"
    [ "$ended" -le 1000 ] || fail "the close box during a download took $ended ms (limit 1000 ms)"
    stop_sim
}
never_frozen

# --- a refusal in Windows-1250, and Czech letters typed in the terminal -----------------------

note "refusal text and terminal in Windows-1250"
# "Příliš žluťoučký kůň" in Windows-1250.
refusal=$'-222,"P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2"'
start_sim "$link" --no-pacing --refuse '*SAV' --refuse-with "$refusal" --trace "$work/trace-czech.txt"
# A Czech keyboard, as the operator's: its letters are keys of their own, typed as keys.
setxkbmap -layout cz
run_windows_program
# The options dialog lists the COM port that is present beyond COM9: Port menu, last item.
focus "$main"
keys alt Right Down Up Return
options=$(wait_window '^Nastavení$' 100) || { shot wine-no-options; fail "no options dialog"; }
focus "$options"
keys alt+Down
shot wine-options
keys Escape Escape
gone_window '^Nastavení$' 50 || fail "the options dialog stayed"
connect_port "$main"
# Varnik menu, "Uložit nastavení": one up from the last item past the separator.
keys alt Right Right Down Up Up Return
bank=$(wait_window '.' 10 >/dev/null; xdotool getactivewindow 2>/dev/null || true)
sleep 0.5
xdotool type --delay 50 "1"
keys Return
box=$(wait_window '^Error$' 100) || { shot wine-no-refusal; fail "no error box for the refusal"; }
focus "$box"
shot wine-refusal
# The message box puts its text on the clipboard for Ctrl+C; Wine hands it to X.
keys ctrl+c
sleep 1
xclip -selection clipboard -o >"$work/refusal.txt" 2>/dev/null || true
grep -q 'Příliš žluťoučký kůň' "$work/refusal.txt" ||
    { cat "$work/refusal.txt" >&2; fail "the refusal's Czech letters are not in the message box"; }
note "the refusal reads: $(grep -m1 'Příliš' "$work/refusal.txt")"
keys Return
gone_window '^Error$' 50 || fail "the error box stayed"

focus "$main"
keys ctrl+c # the terminal
terminal=$(wait_window '^Terminál$' 100) || { shot wine-no-terminal; fail "no terminal"; }
focus "$terminal"
xdotool type --delay 80 ':SYST:ERR? '
keys ecaron scaron ccaron rcaron zcaron yacute aacute iacute eacute Return
sleep 1
shot wine-terminal
keys alt+F4
gone_window '^Terminál$' 50 || fail "the terminal stayed"
# ěščřžýáíé in Windows-1250, as the simulator received them.
awk '$2 == "rx" { for (i = 3; i <= NF && $i ~ /^[0-9A-F][0-9A-F]$/; i++) printf "%s ", $i }' \
    "$work/trace-czech.txt" | grep -q 'EC 9A E8 F8 9E FD E1 ED E9 0A' ||
    { tail -n 20 "$work/trace-czech.txt" >&2; fail "the terminal did not send Windows-1250 bytes"; }
note "typed Czech letters went out as Windows-1250 bytes"
quit_windows_program
setxkbmap -layout us
stop_sim

# --- the instrument vanishes in the middle of a block ------------------------------------------

note "an instrument that vanishes mid-block"
start_sim "$link" --no-pacing --vanish-after 20000
run_windows_program
connect_port "$main"
download_second "$main"
box=$(wait_window '^Error$' 300) || { shot wine-no-vanish-box; fail "no error box when the line vanished"; }
focus "$box"
shot wine-vanished
keys ctrl+c
sleep 1
xclip -selection clipboard -o >"$work/vanish.txt" 2>/dev/null || true
grep -q '9996' "$work/vanish.txt" || { cat "$work/vanish.txt" >&2; fail "the message is not 9996"; }
keys Return
gone_window '^Error$' 50 || fail "the error box stayed"
# The program goes on: disconnect, and with the instrument back, read the catalog again.
focus "$main"
keys alt Right Down Down Return
start_sim "$link" --no-pacing
connect_port "$main"
focus "$main"
keys ctrl+d
catalog=$(wait_window '^Catalog$' 300) || { shot wine-after-vanish; fail "no catalog after the line came back"; }
shot wine-after-vanish
focus "$catalog"
keys Escape
note "after the 9996 message the program goes on"
quit_windows_program
stop_sim

# --- a recording file opened and saved as an Excel workbook -----------------------------------

# The Linux varnik-cli downloads the second recording as a recording file and converts it to a
# workbook; varnik.exe opens the file with Ctrl+O and saves it with Ctrl+S under a name ending in
# .xlsx. Both workbooks must hold the same cells (their zip members carry their time of writing).
proof_recording_file() {
    note "varnik.exe: open a recording file, save it as XLSX"
    start_sim "$work/ttyREC" --no-pacing
    "$linux/app/varnik-cli" --port "$work/ttyREC" -q download 1 --format rec -o "$work/second.vrec" ||
        fail "varnik-cli could not download the recording file"
    stop_sim
    "$linux/app/varnik-cli" convert "$work/second.vrec" "$work/linux.xlsx" ||
        fail "varnik-cli could not convert the recording file"
    run_windows_program
    focus "$main"
    local before dialog
    before=$(xdotool search --onlyvisible --name '' 2>/dev/null || true)
    keys ctrl+o
    dialog=$(wait_new_window "$before" 100) || { shot wine-no-open-dialog; fail "no open dialog"; }
    focus "$dialog"
    sleep 0.5
    xdotool type --delay 20 "$(winpath "$work/second.vrec")"
    sleep 0.3
    keys Return
    gone_window '^Načítám soubor$' 300 || fail "opening the recording file did not end"
    sleep 1
    shot wine-recording-file
    # Ctrl+S, the name without extension, and the workbook chosen from the types (Tab leads
    # there from the name): Windows takes only a registered extension for one, so a typed .xlsx
    # would be given the CSV's besides where no Excel is installed.
    focus "$main"
    before=$(xdotool search --onlyvisible --name '' 2>/dev/null || true)
    keys ctrl+s
    dialog=$(wait_new_window "$before" 100) || { shot wine-no-save-dialog; fail "no save dialog"; }
    focus "$dialog"
    sleep 0.5
    keys End shift+Home Delete # in place of the suggested name
    xdotool type --delay 20 "$(winpath "$work/wine")"
    sleep 0.3
    keys Tab Down Down
    shot wine-save-xlsx
    keys Return
    wait_file "$work/wine.xlsx" 300 || { shot save-failed; ls "$work" >&2; fail "no workbook written"; }
    sleep 1
    /usr/bin/python3 - "$work/linux.xlsx" "$work/wine.xlsx" <<'PY' || fail "the workbooks differ"
import sys, openpyxl
books = [openpyxl.load_workbook(name, read_only=True) for name in sys.argv[1:]]
if books[0].sheetnames != books[1].sheetnames:
    sys.exit('sheets: %r, %r' % (books[0].sheetnames, books[1].sheetnames))
rows = 0
for name in books[0].sheetnames:
    a, b = (list(book[name].iter_rows(values_only=True)) for book in books)
    if a != b:
        sys.exit('sheet %s: %d and %d rows, first difference at %r' % (name, len(a), len(b),
                 next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), None)))
    rows += len(a)
print('wine proof: the workbooks hold the same %d rows' % rows)
PY
    quit_windows_program
}
proof_recording_file

# --- the chart's measurement bench: its keys, and the chart saved as PNG ---------------------------

# varnik.exe downloads the second recording and shows its chart (a click on its tab); a click on
# the chart gives it the keyboard. Key 1 puts cursor A there, three Right arrows
# move it three samples on, key 2 puts B at the mouse, Space makes A active again and Esc is not
# pressed; then the chart's context menu (the menu key, U) saves it as PNG. The picture must be
# the window's chart with both cursors in their colours and the readout under it.
proof_chart_bench() {
    note "varnik.exe: the chart's cursors by their keys, the chart saved as PNG"
    start_sim "$link" --no-pacing
    run_windows_program
    connect_port "$main"
    download_second "$main"
    gone_window '^Načítám data$' 600 || fail "the download for the chart did not end"
    sleep 1
    focus "$main"
    # The "Graf" tab of the maximized dataset window, under the tool bar at the screen's left.
    xdotool mousemove 88 77 click 1
    sleep 1.5
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((WIDTH / 3)) $((HEIGHT / 2)) click 1
    sleep 0.5
    keys 1 Right Right Right
    xdotool mousemove --window "$main" $((WIDTH * 2 / 3)) $((HEIGHT / 2))
    sleep 0.3
    keys 2 Right space
    shot wine-chart-bench
    local before dialog png=$work/wine-chart.png
    before=$(xdotool search --onlyvisible --name '' 2>/dev/null || true)
    keys Menu
    sleep 0.5
    keys u
    dialog=$(wait_new_window "$before" 100) || { shot wine-no-chart-dialog; fail "no dialog to save the chart"; }
    focus "$dialog"
    sleep 0.5
    keys End shift+Home Delete # in place of the suggested name
    xdotool type --delay 20 "$(winpath "$png")"
    sleep 0.3
    keys Return
    wait_file "$png" 300 || { shot wine-chart-not-saved; fail "no PNG of the chart written"; }
    sleep 1
    identify "$png" >/dev/null 2>&1 || fail "the chart's PNG does not read as an image"
    local colours
    colours=$(convert "$png" -format %c histogram:info:- 2>/dev/null)
    grep -qi '#E65000' <<<"$colours" || fail "the chart's PNG shows no cursor A"
    grep -qi '#8C00C8' <<<"$colours" || fail "the chart's PNG shows no cursor B"
    grep -qi '#0000FF' <<<"$colours" || fail "the chart's PNG shows no data line"
    cp "$png" "$out/wine-chart.png"
    note "the chart's cursors placed and moved by keys, the chart saved as $(identify -format '%wx%h' "$png") PNG"
    quit_windows_program
    stop_sim
}
proof_chart_bench

# --- the installer ---------------------------------------------------------------------------------

note "the installer: silent install, Start-menu entry, uninstall"
wine "$installer" /S >/dev/null 2>&1 || true
installed=$WINEPREFIX/drive_c/Program\ Files/Varnik
for _ in $(seq 300); do [ -f "$installed/Uninstall.exe" ] && break; sleep 0.1; done
[ -f "$installed/varnik.exe" ] && [ -f "$installed/platforms/qwindows.dll" ] ||
    fail "the installer did not install the program"
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Varnik*.lnk' | head -n1)
[ -n "$menu" ] || fail "no Start-menu entry"
[ -s "$installed/translations/qtbase_cs.qm" ] || fail "Qt's Czech catalog was not installed"
# Explorer opens recording files with the program.
reg_default() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
[ "$(reg_default 'HKCR\.vrec')" = Varnik.Recording ] || fail ".vrec is not registered"
[ "$(reg_default 'HKCR\Varnik.Recording\shell\open\command')" = \
    '"C:\Program Files\Varnik\varnik.exe" "%1"' ] || fail ".vrec does not open with varnik.exe"
# The user's INI, beside the installed program, is the one thing the uninstaller leaves.
printf '[Port]\r\nName=COM3\r\n' >"$installed/varnik.ini"
wine "$installed/Uninstall.exe" /S >/dev/null 2>&1 || true
for _ in $(seq 300); do [ -f "$installed/varnik.exe" ] || break; sleep 0.1; done
sleep 2
left=$(cd "$installed" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ' || true)
[ "$left" = "./varnik.ini " ] || fail "the uninstaller left: ${left:-nothing at all}"
[ -z "$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Varnik*.lnk')" ] ||
    fail "the Start-menu entry stayed"
[ -z "$(reg_default 'HKCR\.vrec')$(reg_default 'HKCR\Varnik.Recording')" ] ||
    fail "the .vrec association stayed"
note "installed with the .vrec association, uninstalled; only the user's INI stayed"

note "passed; screenshots in $out"
exit
}
