#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, the sanitizer build, the Windows port
# backend under Wine, and a short run of each fuzz target.
# Usage: scripts/test.sh [--quick]   (--quick: the normal build's tests only)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=$(nproc)

build() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIK_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

status=0
echo "== normal build"
build build
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 || status=1
[ "${1:-}" = "--quick" ] && exit $status

echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
build build-asan -DVARNIK_SANITIZE=ON -DVARNIK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 || status=1

if [ -x scripts/wine-tests.sh ]; then
    echo "== Windows port backend under Wine"
    scripts/wine-tests.sh || status=1
fi
if [ -x scripts/fuzz.sh ]; then
    echo "== fuzz targets, short run"
    scripts/fuzz.sh 20 || status=1
fi
exit $status
