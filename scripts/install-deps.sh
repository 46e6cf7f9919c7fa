#!/usr/bin/env bash
# Installs what building, running and testing Varnik needs, from Debian's packages.
# Usage: scripts/install-deps.sh [run|test|screenshot|package|bench|cli]
#   (cli: only what varnik-cli, varnik-sim and their manual pages need, built with
#   -DVARNIK_GUI=OFF -DVARNIK_TESTS=OFF -DVARNIK_BENCH=OFF -DVARNIK_PYTHON=OFF)
set -euo pipefail

# What varnik-cli and the simulator are built from; the rest is the desktop program's.
cli=(build-essential cmake ninja-build pkg-config nettle-dev libxlsxwriter-dev libsqlite3-dev libpq-dev
     help2man)
# The Python package, built beside them where pybind11 is installed.
python=(pybind11-dev python3-dev python3-numpy)
packages=("${cli[@]}" "${python[@]}" qt6-base-dev librsvg2-bin libgl-dev fonts-dejavu-core
          fonts-liberation qt6-translations-l10n)
# Making the Debian package, installing it and checking what it installs.
package=(dpkg-dev man-db file lintian desktop-file-utils appstream xvfb xauth xdotool xdg-utils libfile-mimeinfo-perl
         libglib2.0-bin)
case "${1:-test}" in
    cli)  packages=("${cli[@]}") ;;
    run)  packages+=(xvfb xauth) ;;
    screenshot) packages+=(xvfb xauth xdotool imagemagick poppler-utils) ;;
    package) packages+=("${package[@]}") ;;
    # The chart benchmark compares with QCustomPlot, a benchmark-only dependency.
    bench) packages+=(libgtest-dev libgmock-dev googletest xvfb xauth libxcb-damage0-dev python3-serial
                      python3-pyvisa-py libqcustomplot-dev python3-numpy python3-pandas postgresql) ;;
    test) packages+=(libgtest-dev libgmock-dev googletest xvfb xauth clang clang-format libclang-rt-14-dev
                     g++-mingw-w64-x86-64-posix wine wine64
                     dpkg-dev icoutils nsis unzip fonts-wine xdotool xclip x11-xkb-utils imagemagick
                     locales "${package[@]}" libqcustomplot-dev libxcb-damage0-dev
                     python3-openpyxl python3-pandas gtkwave libz-mingw-w64-dev python3-xlib
                     postgresql python3-pytest python3-matplotlib) ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # Another apt-get at work holds the lock; wait for it rather than fail.
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

# The CSV must keep its decimal points under a locale that writes commas: the tests need one.
if [ "${1:-test}" = test ] && ! locale -a | grep -qix 'cs_CZ\.utf-\?8'; then
    "${sudo[@]}" localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8
fi
