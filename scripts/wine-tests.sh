#!/usr/bin/env bash
# The serial port's contract suite against the Windows backend: cross-builds it with mingw-w64 into
# build-mingw and runs it under Wine in a throw-away prefix. The suite's lines are pseudo-terminals
# owned by a native peer program (tests/serial/peer), linked into the prefix as COM ports.
# Usage: scripts/wine-tests.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-mingw
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIK_WERROR=ON >/dev/null
cmake --build "$build" --target serial_tests -j "$jobs"
# The peer is native: it must own Linux pseudo-terminal masters, which a Windows program cannot.
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. -o "$build/varnik-port-peer" \
    tests/serial/peer/PortPeer.cpp tests/serial/PtyMaster.cpp serial/ComPortBaudLinux.cpp

prefix=$(mktemp -d "${TMPDIR:-/tmp}/varnik-wine.XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
}
trap cleanup EXIT

# One server for the whole run, started here so that its chatter stays out of the test output.
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1

log=$build/serial_tests-wine.log
status=0
timeout 600 "$build/varnik-port-peer" "$prefix/dosdevices" \
    wine "$build/tests/serial_tests.exe" --gtest_brief=1 >"$log" 2>&1 || status=$?
# Failures in full, then gtest's summary (which lists the skipped tests).
grep -v '^Running main()' "$log" || true
echo "(full log: $log)"
exit $status
