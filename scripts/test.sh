#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build with the proof that the program
# answers the window system while it downloads, the sanitizer build, the Windows build
# with its tests under Wine, the Windows packages with the end-to-end proof under Wine, a short run
# of each fuzz target, and the Debian package (built, installed, started and removed again).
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

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
passed=0 failed=0
# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() { # dir, log name, ctest args...
    local dir=$1 log="$logs/$2"; shift 2
    local rc=0
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" || rc=1
    local line total fails
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1 || true)
    if [ -z "$line" ]; then
        echo "ctest in $dir printed no summary" >&2
        return 1
    fi
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails)) failed=$((failed + fails))
    grep -q 'Errors while running CTest' "$log" && rc=1
    return $rc
}
summary() { echo "total: $passed passed, $failed failed"; }

status=0
echo "== format of the C++ sources (clang-format)"
if git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
    passed=$((passed + 1))
else
    echo "run: git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i" >&2
    failed=$((failed + 1)) status=1
fi
echo "== normal build"
build build
run_ctest build normal.log --timeout 600 || status=1
echo "== the program answers the window system during a download, and Esc cancels it (Xvfb)"
if scripts/ping-proof.sh build; then
    passed=$((passed + 1))
else
    failed=$((failed + 1)) status=1
fi
if [ "${1:-}" = "--quick" ]; then summary; exit $status; fi

echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
build build-asan -DVARNIK_SANITIZE=ON -DVARNIK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-asan asan.log --timeout 900 || status=1

echo "== Windows build (Qt for Windows built on first use, then cached), its tests under Wine"
scripts/wine-tests.sh 2>&1 | tee "$logs/wine.log" || status=1
# Adds up the counts of gtest's closing lines of one kind; none is zero, not a failure.
sum() { awk -v kind="$1" '$0 ~ "^\\[  " kind "  \\] [0-9]+" { s += $4 } END { print s + 0 }' "$logs/wine.log"; }
passed=$((passed + $(sum PASSED))) failed=$((failed + $(sum FAILED)))
grep -q '^\[  PASSED  \]' "$logs/wine.log" || { echo "no test ran under Wine" >&2; failed=$((failed + 1)) status=1; }
echo "== Windows packages, and the proof under Wine"
if scripts/build-windows.sh && scripts/wine-proof.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1)) status=1
fi
if [ -x scripts/fuzz.sh ]; then
    echo "== fuzz targets, short run"
    scripts/fuzz.sh 20 || status=1
fi
echo "== Debian package: build, install, start, remove"
package_rc=0
scripts/package-test.sh 2>&1 | tee "$logs/package.log" || package_rc=1
passed=$((passed + $(grep -c '^ok: ' "$logs/package.log" || true)))
package_failed=$(grep -c '^FAILED: ' "$logs/package.log" || true)
# A package that could not even be made counts as one failure.
[ $package_rc -eq 1 ] && [ "$package_failed" -eq 0 ] && package_failed=1
[ $package_rc -eq 1 ] && status=1
failed=$((failed + package_failed))
summary
exit $status
