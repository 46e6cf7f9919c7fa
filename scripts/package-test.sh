#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg (and apt for what it depends on), checks what
# it installed, starts the installed program as a user without root's rights against the
# installed simulator, and removes the package again.
# Usage: scripts/package-test.sh [BUILD_DIR]   (default build-deb)
#   VARNIK_PACKAGE_SHOT=FILE.png also saves a screenshot of the installed program (imagemagick).
# Needs root or sudo: it installs and removes the package on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

built=$(scripts/package.sh "${1:-build-deb}")
deb=$(realpath "$(tail -n1 <<<"$built")")
python_deb=$(sed -n 's/^python3-varnik: //p' <<<"$built")
[ -n "$python_deb" ] && python_deb=$(realpath "$python_deb")
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if dpkg-query -W -f='${Status}' varnik python3-varnik 2>/dev/null | grep -q "install ok installed"; then
    echo "A varnik package is installed already; this test would replace it." >&2
    exit 1
fi

work=$(mktemp -d)
installed=0
cleanup() {
    if [ $installed -eq 1 ]; then
        "${sudo[@]}" dpkg --purge python3-varnik varnik >/dev/null || echo "Could not remove the package" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== installing $deb"
installed=1
# dpkg leaves the package unconfigured when something it depends on is missing; apt brings that.
if ! "${sudo[@]}" dpkg -i "$deb" ${python_deb:+"$python_deb"} >"$work/dpkg.log" 2>&1; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -f -y -qq \
        --no-install-recommends >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
fi
dpkg-query -W -f='${Status}\n' varnik | grep -q "install ok installed" ||
    { cat "$work/dpkg.log" >&2; echo "The package did not install." >&2; exit 1; }

status=0
check() { # description, command...
    local what=$1; shift
    if "$@" >"$work/check.log" 2>&1; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2; cat "$work/check.log" >&2; status=1
    fi
}
app_id=cz.varnik.Varnik
check "programs on the path" test -x /usr/bin/varnik -a -x /usr/bin/varnik-sim
check "desktop-file-validate" desktop-file-validate /usr/share/applications/$app_id.desktop
check "appstreamcli validate --no-net" \
    appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml
check "recording file type" sh -c \
    "grep -q 'application/x-varnik-recording' /usr/share/mime/globs2 &&
     grep -qx 'MimeType=application/x-varnik-recording;' /usr/share/applications/$app_id.desktop"
check "Qt's Czech catalog" test -s /usr/share/qt6/translations/qtbase_cs.qm
check "scalable icon" test -s /usr/share/icons/hicolor/scalable/apps/$app_id.svg
for size in 16 32 48 256; do
    check "${size} px icon" sh -c "file /usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png |
        grep -q 'PNG image data, $size x $size'"
done
# A manual page opens with its title line naming the program.
man_page_of() { gzip -dc "/usr/share/man/man1/$1.1.gz" | grep -qiE "^\.TH \"?$1\"? "; }
pages=(varnik varnik-sim)
[ -e /usr/bin/varnik-cli ] && pages+=(varnik-cli)
for page in "${pages[@]}"; do
    check "manual page $page" man_page_of "$page"
done
# Rendered as man shows it: the Czech names whole, each format a row of its own table.
if [ -e /usr/bin/varnik-cli ]; then
    check "varnik-cli(1) in UTF-8" sh -c "LC_ALL=C.UTF-8 MANWIDTH=100 man varnik-cli 2>/dev/null | grep -q 'Otevřít'"
    check "varnik-cli(1) formats as a table" sh -c \
        "LC_ALL=C.UTF-8 MANWIDTH=100 man varnik-cli 2>/dev/null | grep -qE '^ +rec +the recording file'"
fi
check "operator's guide with its pictures" sh -c \
    "test -s /usr/share/doc/varnik/navod.md && file /usr/share/doc/varnik/img/tabulka.png | grep -q PNG"

# The program runs as someone who cannot write /usr/bin, as an operator would.
home="$work/home"
mkdir "$home"
cp scripts/installed-check.sh "$work/"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work"
    chown 65534:65534 "$home"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
echo "== the installed program, on a virtual X server"
shot=""
if [ -n "${VARNIK_PACKAGE_SHOT:-}" ]; then
    shot="$home/installed.png"
fi
if env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 SHOT="$shot" "${run_as[@]}" \
        xvfb-run -a -s "-screen 0 1024x640x24" bash "$work/installed-check.sh"; then
    echo "ok: the installed program"
else
    echo "FAILED: the installed program" >&2; status=1
fi
[ -n "$shot" ] && [ -s "$shot" ] && cp "$shot" "$VARNIK_PACKAGE_SHOT"
check "no settings beside the installed executable" test ! -e /usr/bin/varnik.ini
if [ -n "$python_deb" ]; then
    check "python3-varnik installed" sh -c \
        "dpkg-query -W -f='\${Status}' python3-varnik | grep -q 'install ok installed'"
    # Imported as a user without root's rights, from Debian's python3 and no build tree.
    check "python3 -c 'import varnik' as a user who is not root" \
        env -i PATH=/usr/bin:/bin HOME="$home" "${run_as[@]}" /usr/bin/python3 -c \
        'import varnik, numpy; r = varnik.list_ports(); assert varnik.SAMPLE_DTYPE.itemsize == 16'
    check "the varnik package is python3-varnik's alone" sh -c \
        '! dpkg -L varnik | grep -q dist-packages'
fi

echo "== removing the package"
"${sudo[@]}" dpkg --purge python3-varnik varnik >/dev/null
installed=0
check "package removed" sh -c '! dpkg-query -W -f="\${Status}" varnik 2>/dev/null | grep -q "ok installed"'
check "programs removed" test ! -e /usr/bin/varnik -a ! -e /usr/bin/varnik-sim -a ! -e /usr/bin/varnik-cli
[ $status -eq 0 ] && echo "Debian package: all checks passed" || echo "Debian package: checks failed" >&2
exit $status
