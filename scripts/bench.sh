#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them, then prints one table of every
# figure with its target. Each benchmark prints its results as rows "| figure | median (min–max)
# | target | met |"; everything else it prints goes to the log.
# Usage: scripts/bench.sh [NAME...]   (default: every bench/ target; NAME as bench_csv)
# Environment: BENCH_BUILD (build folder, default build-bench), BENCH_JOBS (build jobs).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bench
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNIK_BENCH=ON >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-$(nproc)}" >/dev/null

if [ $# -gt 0 ]; then
    benches=("$@")
else
    mapfile -t benches < <(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x \
                               -printf '%f\n' | sort)
fi

logs="$build/bench-logs"
mkdir -p "$logs"
table=$(mktemp)
trap 'rm -f "$table"' EXIT
status=0
for name in "${benches[@]}"; do
    echo "== $name" >&2
    rc=0
    # The benchmarks write their scratch files into the current folder: keep them in the build.
    if [ "$name" = bench_startup ]; then
        # Start-up includes meeting the display: on an X server of the size the figures are for.
        (cd "$build" && QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
            "bench/$name") >"$logs/$name.log" 2>&1 || rc=$?
    else
        (cd "$build" && QT_QPA_PLATFORM=offscreen "bench/$name") >"$logs/$name.log" 2>&1 || rc=$?
    fi
    grep -E '^\| .* \|$' "$logs/$name.log" | sed "s/^|/| $name |/" >>"$table" || true
    if [ $rc -ne 0 ]; then
        echo "| $name | (exit status $rc, see $logs/$name.log) | | | NO |" >>"$table"
        status=1
    fi
done

echo
echo "| bench | figure | median (min–max) | target | met |"
echo "|---|---|---|---|---|"
cat "$table"
rows=$(grep -c '' "$table" || true)
missed=$(grep -cE '\| NO \|$' "$table" || true)
echo
echo "$rows figures, $missed missed; logs in $logs"
[ "$missed" -eq 0 ] || status=1
exit $status
