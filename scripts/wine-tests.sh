#!/usr/bin/env bash
# The Windows build's tests under Wine, in a throw-away prefix: every test program of the Windows
# build (scripts/build-windows.sh), and the serial port's contract suite against the Win32
# backend, whose lines are pseudo-terminals owned by a native peer program (tests/serial/peer),
# linked into the prefix as COM ports.
# Usage: scripts/wine-tests.sh   (JOBS=N sets the job count)
set -euo pipefail
main() {
    cd "$(dirname "$0")/.."
    local build=build-windows jobs=${JOBS:-$(nproc)}
    JOBS=$jobs scripts/build-windows.sh --no-packages
    # The peer is native: it must own Linux pseudo-terminal masters, which a Windows program cannot.
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. -o "$build/varnik-port-peer" \
        tests/serial/peer/PortPeer.cpp tests/serial/PtyMaster.cpp serial/ComPortBaudLinux.cpp

    # Global: the clean-up runs after main has returned.
    declare -g prefix
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/varnik-wine.XXXXXX")
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    # The DLLs of the compiler's run-time and of Qt, where the test programs find them.
    WINEPATH=$(scripts/windows-dll-path.sh "$build")
    export WINEPATH QT_QPA_PLATFORM=offscreen
    trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT

    # One server for the whole run, started here so that its chatter stays out of the test output.
    wineserver -p >/dev/null 2>&1
    wineboot -i >/dev/null 2>&1

    local status=0 exe name log
    for exe in "$build"/tests/*_tests.exe; do
        name=$(basename "$exe" .exe)
        log=$build/$name-wine.log
        echo "== $name under Wine"
        if [ "$name" = serial_tests ]; then
            timeout 600 "$build/varnik-port-peer" "$prefix/dosdevices" \
                wine "$exe" --gtest_brief=1 >"$log" 2>&1 || status=1
        else
            timeout 600 wine "$exe" --gtest_brief=1 >"$log" 2>&1 || status=1
        fi
        # Failures in full, then gtest's summary (which lists the skipped tests).
        grep -v '^Running main()' "$log" || true
        echo "(full log: $log)"
    done
    return $status
}
main "$@"
