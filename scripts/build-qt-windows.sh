#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own qt6-base sources, cross-compiled with the
# project's mingw-w64 toolchain, the host Qt serving for moc, rcc and uic. The result is kept
# outside the tree, in a folder named after the Qt version and the build options, so later runs
# reuse it. Prints that folder on its last line.
# Usage: scripts/build-qt-windows.sh   (JOBS=N sets the job count; default: the processor count)
set -euo pipefail
# The whole script is one function, read before it runs: a build takes minutes.
main() {
repo=$(cd "$(dirname "$0")/.." && pwd)

version=$(dpkg-query -W -f='${Version}' qt6-base-dev) # the host Qt: the source must match it
toolchain=$repo/cmake/mingw-w64.cmake
options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
    # What the program doesn't use. Debian's source lacks the tablet header.
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_sql=OFF
    -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_system_zlib=OFF
)
# The key: the Qt version, the options, and the cross compiler and Windows headers they are built
# with.
compiler=$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
key=$( (printf '%s\n' "$version" "${options[@]}" "$compiler") | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varnik/qt6-win64/${version//[^A-Za-z0-9.+-]/_}-$key
if [ -f "$cache/.complete" ]; then
    echo "Qt for Windows: cached"
    echo "$cache"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varnik-qt-win.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A private apt setup with deb-src entries made from the system's own Debian entries.
. "$repo/scripts/debian-source.sh"
debian_source_apt "$work"
# The downloaded source is kept too: a build with other options needs no second download.
sources=${cache%/*}/source/${version//[^A-Za-z0-9.+-]/_}
if [ ! -f "$sources/.complete" ]; then
    echo "Qt for Windows: fetching the qt6-base $version source"
    apt-get "${apt[@]}" -qq update
    rm -rf "$sources" && mkdir -p "$sources"
    (cd "$sources" && apt-get "${apt[@]}" -qq source --download-only "qt6-base=$version" >/dev/null)
    touch "$sources/.complete"
fi

dpkg-source -x "$sources"/qt6-base_*.dsc "$work/qt6-base" >/dev/null 2>"$work/unpack.log" ||
    { cat "$work/unpack.log" >&2; exit 1; }
src=$work/qt6-base

hostinfo=$(dpkg -L qt6-base-dev | grep -m1 '/Qt6HostInfo/Qt6HostInfoConfig.cmake$')
hostcmake=$(dirname "$(dirname "$hostinfo")")
jobs=${JOBS:-$(nproc)}
echo "Qt for Windows: building with $jobs jobs into $cache"
start=$SECONDS
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$hostcmake" -DCMAKE_INSTALL_PREFIX="$cache.partial" "${options[@]}" \
    >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'FAILED\|error:' "$work/build.log" >&2 || tail -n 60 "$work/build.log" >&2; exit 1; }
rm -rf "$cache.partial"
cmake --install "$work/build" >/dev/null
# The licence texts travel with the libraries, for the packages.
mkdir -p "$cache.partial/licenses"
cp "$src"/LICENSES/* "$cache.partial/licenses/" 2>/dev/null || true
cp "$src/debian/copyright" "$cache.partial/licenses/debian-copyright" 2>/dev/null || true
touch "$cache.partial/.complete"
rm -rf "$cache" && mv "$cache.partial" "$cache"
echo "Qt for Windows: built in $((SECONDS - start)) s"
echo "$cache"
}
main "$@"
