#!/usr/bin/env bash
# Makes every screenshot of the operator's guide (docs/img) anew from the program and the
# simulator, so that the guide shows what the program really shows.
# Usage: scripts/guide-screenshots.sh [BUILD_DIR [OUT_DIR [NAME...]]]
#   (defaults: build, docs/img, every screenshot; NAME picks some, e.g. graf)
# Builds nothing; needs what scripts/screenshot.sh needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/img}
mkdir -p "$out"
shift $(($# < 2 ? $# : 2))
only=" $* "
# One fixed path for the simulator, as the status bar shows it; one run of this script at a time.
link=/tmp/ttyVARNIK-guide
exec 8>"$link.lock"
flock 8

shot() { # name, screenshot options...
    local name=$1; shift
    [ "$only" = "  " ] || [[ $only == *" $name "* ]] || return 0
    "$root/scripts/screenshot.sh" "$build" "$out/$name.png" --size 1024x640 --lang cs_CZ.UTF-8 \
        --link "$link" "$@" >/dev/null
    echo "$out/$name.png"
}

# The Varnik menu, counted from its first item: 1 download, 2 terminal, 3 error queue,
# 4 configuration, 5 date and time, 6 :INITialize, 7 :ABORt, 8 recall, 9 store, 10 erase.
shot hlavni-okno
shot nastaveni-portu --port COM1 --menu Port:2 --key Return --await Nastavení
shot pripojeno --connect --menu Port:2
shot katalog --connect --key ctrl+d --await Catalog
shot tabulka --download
shot graf --download --click 86,62 --sleep 1 --hover 540,300
# The File menu with a recording open: 1 open, 2 save as.
shot export-csv --download --menu Soubor:2 --key Return --sleep 2
# The measurement bench on a minute of samples 10 ms apart, opened from a CSV file: cursors A and
# B by keys 1 and 2, inputs DIN0, DIN1 and DIN3 as traces from the context menu, both levels on.
bench_csv=$(mktemp --suffix=.csv)
trap 'rm -f "$bench_csv"' EXIT
awk 'BEGIN {
    seed = 4; noisy = 0; previous = 0
    for (i = 0; i < 6000; i++) {
        t = 45000 * 100 + i
        seed = (seed * 1103515245 + 12345) % 2147483648
        v = 5 + 3.2 * sin(i * 6.283185307 / 2500) + 0.6 * sin(i * 6.283185307 / 130) \
            + (seed / 2147483648 - 0.5) * 0.3
        din = (i % 50 < 15) + 2 * (i % 400 < 200)
        if (seed % 100 == 0) noisy = 1 - noisy
        din += 4 * noisy + 8 * (v > 7.5)
        rise = (din % 2) && !(previous % 2); fall = !(din % 2) && (previous % 2)
        previous = din
        printf "2008.12.31 %02d:%02d:%02d.%02d;1;%d;%d;%d;%5.3f\r\n", int(t / 360000),
            int(t / 6000) % 60, int(t / 100) % 60, t % 100, rise, fall, din, v
    }
}' >"$bench_csv"
shot mereni --menu Soubor:1 --key Return --sleep 1.5 --type "$bench_csv" --key Return --sleep 2 \
    --click 86,62 --sleep 0.5 --click 330,250 --key 1 --hover 760,250 --key 2 \
    --key "Menu l 0" --key "Menu l 1" --key "Menu l 3" --key alt+r --key alt+z --sleep 1
shot konfigurace --connect --menu Varnik:4 --key Return --await "Konfigurace Varniku"
shot konfigurace-alarm --connect --menu Varnik:4 --key Return --await "Konfigurace Varniku" \
    --key "ctrl+Tab ctrl+Tab ctrl+Tab"
shot datum-cas --connect --menu Varnik:5 --key Return --await "Datum a čas" --sleep 1
# A refused command leaves its error in the queue.
shot chybova-hlaseni --sim --refuse --sim "*SAV" --connect --menu Varnik:9 --key Return \
    --await "Uložit nastavení" --key Return --await Error --key Return \
    --menu Varnik:3 --key Return --await "Chybová hlášení"
shot akvizice --connect --menu Varnik:6
shot banka-ulozit --connect --menu Varnik:9 --key Return --await "Uložit nastavení"
shot banka-nacist --connect --menu Varnik:8 --key Return --await "Načíst nastavení"
shot formatovat --connect --menu Varnik:10 --key Return --await Warning
shot terminal --connect --key ctrl+c --await Terminál --type ":TRIG:SOUR?" --key Return \
    --type "*IDN?" --key Return --sleep 1
shot o-programu --menu Nápověda:1 --key Return --await "O programu"

# Error boxes.
shot chyba-nastaveni --bad-settings --await Error
shot chyba-pripojeni --port /dev/ttyUSB9 --connect --await Error
shot chyba-katalog --sim --silent --connect --key ctrl+d --await Error
shot chyba-hlavicka --sim --bad-header --connect --key ctrl+d --await Error
shot chyba-banka --connect --menu Varnik:9 --key Return --await "Uložit nastavení" \
    --key "ctrl+a" --type 7 --key Return --await Error
shot chyba-ulozeni-banky --sim --refuse --sim "*SAV" --connect --menu Varnik:9 --key Return \
    --await "Uložit nastavení" --key Return --await Error
shot chyba-hlaseni-programu --sim --refuse --sim ":INIT" --connect --menu Varnik:6 --key Return \
    --sleep 1.5
# A recording file changed after it was saved: one byte of a sample flipped.
damaged=$(mktemp -d "${TMPDIR:-/tmp}/varnik-guide.XXXXXX")
printf '2025.03.14 09:26:53.00;1;0;0;0;0.000\r\n2025.03.14 09:26:54.00;2;0;0;1;1.000\r\n' \
    >"$damaged/zaznam.csv"
"$build/app/varnik-cli" convert "$damaged/zaznam.csv" "$damaged/zaznam.vrec"
size=$(stat -c %s "$damaged/zaznam.vrec")
printf '\x07' | dd of="$damaged/zaznam.vrec" bs=1 seek=$((size - 40)) conv=notrunc status=none
shot chyba-otevreni --menu Soubor:1 --key Return --sleep 1.5 --type "$damaged/zaznam.vrec" \
    --sleep 0.5 --key Escape --key Return --await Error
rm -rf "$damaged"
