#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build (its tests as root and once more as a
# user who is not root, who meets the file permissions an operator meets) with the proof that
# the program answers the window system while it downloads, the sanitizer build, the Windows build
# with its tests under Wine, the Windows packages with the end-to-end proof under Wine, a short run
# of each fuzz target, and the Debian package (built, installed, started and removed again).
# Usage: scripts/test.sh [--quick]   (--quick: the normal build's tests only)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
# VARNIK_JOBS: fewer at once on a machine that is shared.
jobs=${VARNIK_JOBS:-$(nproc)}

build() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIK_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# ctest's records of each run, where an unprivileged run may write them too.
mkdir "$logs/records" && chmod 711 "$logs"
passed=0 failed=0
# Every skipped test, named: a skip must not pass for a test that ran.
skips=$logs/skipped.txt
: >"$skips"
# Runs ctest in a build folder and adds its counts to the totals. A user given with --as runs it
# (root then only prepares the folders that user writes in).
run_ctest() { # [--as USER] dir, log name, ctest args...
    local as=()
    if [ "$1" = --as ]; then as=(run_unprivileged "$2"); shift 2; fi
    local dir=$1 log="$logs/$2" junit="$logs/records/${2%.log}.xml"; shift 2
    local rc=0
    "${as[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit "$junit" \
        --test-output-size-passed 1048576 "$@" 2>&1 | tee "$log" || rc=1
    [ -f "$junit" ] && scripts/test-skips.py "${log##*/}" ctest "$junit" >>"$skips"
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
summary() {
    local skipped
    skipped=$(wc -l <"$skips")
    if [ "$skipped" -gt 0 ]; then
        echo "skipped tests:"
        sed 's/^/    /' "$skips"
    fi
    echo "total: $passed passed, $failed failed, $skipped skipped"
}
# Runs ctest as USER with a home and temporary folder of its own, on the build tree and the
# sources, which that user may read; root hands it only the folders where ctest keeps its
# records, and a way through folders it may not enter (a clone in root's home), and takes them
# back after.
run_unprivileged() { # user, ctest --test-dir DIR args...
    local uid gid dir home rc=0 d p opened=()
    uid=$(id -u "$1") gid=$(id -g "$1"); shift
    dir=$(realpath "$3")
    home=$(mktemp -d)
    mkdir -p "$dir/Testing/Temporary"
    chown -R "$uid:$gid" "$home" "$dir/Testing" "$logs/records"
    local as=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all
              env HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home")
    # From the top down, so that each folder is tried with the way to it open.
    local path part
    for path in "$dir" "$PWD" "$logs"; do
        d=""
        IFS=/ read -ra part <<<"${path#/}"
        for p in "${part[@]}"; do
            d=$d/$p
            if ! "${as[@]}" test -x "$d"; then chmod o+x "$d" && opened+=("$d"); fi
        done
    done
    "${as[@]}" "$@" || rc=1
    [ ${#opened[@]} -eq 0 ] || chmod o-x "${opened[@]}"
    chown -R 0:0 "$dir/Testing" "$logs/records"
    rm -rf "$home"
    return $rc
}

status=0
echo "== format of the C++ sources (clang-format)"
if git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
    passed=$((passed + 1))
else
    echo "run: git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i" >&2
    failed=$((failed + 1)) status=1
fi
# The Python package's tests, each counted; pytest finding none (exit 5) is a failure.
run_pytest() { # build dir
    local rc=0 log="$logs/pytest.log" junit="$logs/records/pytest.xml"
    if [ ! -d "$1/python/varnik" ]; then
        echo "no Python package in $1 (pybind11-dev missing?)" >&2
        failed=$((failed + 1))
        return 1
    fi
    PYTHONPATH="$1/python" VARNIK_BUILD="$1" /usr/bin/python3 -m pytest -p no:cacheprovider -rs \
        --junitxml "$junit" tests/python 2>&1 | tee "$log" || rc=${PIPESTATUS[0]}
    [ -f "$junit" ] && scripts/test-skips.py pytest ctest "$junit" >>"$skips"
    local line count
    line=$(grep -E '^=+ .* in [0-9.]+s' "$log" | tail -n1 || true)
    count() { grep -oE "[0-9]+ $1" <<<"$line" | grep -oE '^[0-9]+' || echo 0; }
    passed=$((passed + $(count passed)))
    failed=$((failed + $(count failed) + $(count error)))
    if [ "$rc" -eq 5 ]; then
        echo "pytest found no tests" >&2
        failed=$((failed + 1))
    fi
    [ "$rc" -eq 0 ]
}
echo "== normal build"
build build
# The Python tests run once, counted one by one below.
run_ctest build normal.log --timeout 600 -E '^python_tests$' || status=1
echo "== the Python package against the simulator (pytest)"
run_pytest build || status=1
echo "== pip install of the Python package from the tree, offline, into a virtual environment"
venv=$logs/venv
# Debian's own Python, whose site packages hold its build tools (wheel, setuptools).
if /usr/bin/python3 -m venv --system-site-packages "$venv" &&
    VARNIK_JOBS=$jobs "$venv/bin/pip" install -q --no-build-isolation --no-index . &&
    (cd "$logs" && "$venv/bin/python" -c 'import varnik, sys; assert varnik.__file__.startswith(sys.prefix)'); then
    passed=$((passed + 1))
else
    echo "pip install . failed" >&2
    failed=$((failed + 1)) status=1
fi
rm -rf "$venv" python/varnik.egg-info
if [ "$(id -u)" -eq 0 ]; then
    echo "== normal build's tests as a user who is not root (the file permissions count)"
    run_ctest --as nobody build unprivileged.log --timeout 600 -E '^python_tests$' || status=1
fi
echo "== the program answers the window system during a download, and Esc cancels it (Xvfb)"
if scripts/ping-proof.sh build; then
    passed=$((passed + 1))
else
    failed=$((failed + 1)) status=1
fi
echo "== a 10 M-sample save answers the window system, Přerušit and closing keep the old file, and a file opens during a download (Xvfb)"
if scripts/save-proof.sh build; then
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
scripts/test-skips.py wine gtest "$logs/wine.log" >>"$skips"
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
