#!/usr/bin/env bash
# Builds Varnik for 64-bit Windows: Qt for Windows first (cached, see build-qt-windows.sh), then
# the program and every test that runs without a POSIX pseudo-terminal into build-windows, then
# the zip and the NSIS installer. Prints the packages' paths at the end.
# Usage: scripts/build-windows.sh [--no-packages]   (JOBS=N sets the job count)
set -euo pipefail
main() {
    cd "$(dirname "$0")/.."
    local jobs=${JOBS:-$(nproc)} build=build-windows start qt xlsxwriter
    qt=$(JOBS=$jobs scripts/build-qt-windows.sh | tail -n1)
    xlsxwriter=$(JOBS=$jobs scripts/build-xlsxwriter-windows.sh | tail -n1)
    start=$SECONDS
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIK_WERROR=ON -DCMAKE_PREFIX_PATH="$qt" \
        -DVARNIK_XLSXWRITER_PREFIX="$xlsxwriter" \
        -DQT_HOST_PATH=/usr >/dev/null
    cmake --build "$build" -j "$jobs"
    echo "Windows build: $((SECONDS - start)) s"
    [ "${1:-}" = "--no-packages" ] && return 0
    start=$SECONDS
    rm -f "$build"/Varnik-*-win64.*
    (cd "$build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
    echo "Windows packages: $((SECONDS - start)) s"
    ls -l "$build"/Varnik-*-win64.zip "$build"/Varnik-*-win64.exe
}
main "$@"
