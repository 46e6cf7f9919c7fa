#!/usr/bin/env bash
# Builds libxlsxwriter for 64-bit Windows from Debian's own source, as build-qt-windows.sh builds
# Qt: a static library with its bundled minizip, against Debian's zlib for mingw-w64
# (libz-mingw-w64-dev). Kept outside the tree in a folder named after the version and the build
# options, so later runs reuse it. Prints that folder on its last line.
# Usage: scripts/build-xlsxwriter-windows.sh   (JOBS=N sets the job count)
set -euo pipefail
main() {
repo=$(cd "$(dirname "$0")/.." && pwd)

# The Linux build's own version, of its source (a binary rebuild adds +bN to the package's).
version=$(dpkg-query -W -f='${source:Version}' libxlsxwriter-dev)
toolchain=$repo/cmake/mingw-w64.cmake
options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF
    -DUSE_NO_MD5=ON -DUSE_DTOA_LIBRARY=OFF
)
compiler=$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    libz-mingw-w64-dev)
key=$( (printf '%s\n' "$version" "${options[@]}" "$compiler") | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varnik/xlsxwriter-win64/${version//[^A-Za-z0-9.+-]/_}-$key
if [ -f "$cache/.complete" ]; then
    echo "libxlsxwriter for Windows: cached"
    echo "$cache"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varnik-xlsxwriter-win.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$repo/scripts/debian-source.sh"
debian_source_apt "$work"
sources=${cache%/*}/source/${version//[^A-Za-z0-9.+-]/_}
if [ ! -f "$sources/.complete" ]; then
    echo "libxlsxwriter for Windows: fetching the libxlsxwriter $version source"
    apt-get "${apt[@]}" -qq update
    rm -rf "$sources" && mkdir -p "$sources"
    (cd "$sources" && apt-get "${apt[@]}" -qq source --download-only "libxlsxwriter=$version" >/dev/null)
    touch "$sources/.complete"
fi
dpkg-source -x "$sources"/libxlsxwriter_*.dsc "$work/src" >/dev/null 2>"$work/unpack.log" ||
    { cat "$work/unpack.log" >&2; exit 1; }

echo "libxlsxwriter for Windows: building into $cache"
start=$SECONDS
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$cache.partial" "${options[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 60 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "${JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'FAILED\|error:' "$work/build.log" >&2 || tail -n 60 "$work/build.log" >&2; exit 1; }
rm -rf "$cache.partial"
cmake --install "$work/build" >/dev/null
# The licence texts, for the packages: libxlsxwriter's own (with its bundled minizip's) and
# Debian's record of them.
mkdir -p "$cache.partial/licenses"
cp "$work/src/License.txt" "$cache.partial/licenses/libxlsxwriter-License.txt"
cp "$work/src/debian/copyright" "$cache.partial/licenses/libxlsxwriter-copyright.txt"
touch "$cache.partial/.complete"
rm -rf "$cache" && mv "$cache.partial" "$cache"
echo "libxlsxwriter for Windows: built in $((SECONDS - start)) s"
echo "$cache"
}
main "$@"
