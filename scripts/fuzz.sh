#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each for a bounded time on a copy
# of its committed seed corpus, after replaying the crash inputs kept under fuzz/regressions/.
# Fails when any target crashes, reports a sanitizer error or breaks a checked property.
# Usage: scripts/fuzz.sh [seconds per target, default 20] [target names...]
# FUZZ_PARALLEL=N runs N targets at once (default 1); FUZZ_JOBS sets the build's parallelism.
# FUZZ_MERGE=1 adds to fuzz/corpus/ what the run found that reaches code the corpus did not.
# Installs nothing: scripts/install-deps.sh test brings clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
[ $# -gt 0 ] && shift
build=build-fuzz
parallel=${FUZZ_PARALLEL:-1}

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVARNIK_WERROR=ON \
    -DVARNIK_GUI=OFF -DVARNIK_BENCH=OFF -DVARNIK_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets -j "${FUZZ_JOBS:-$(nproc)}"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for src in fuzz/targets/fuzz_*.cpp; do
        name=$(basename "$src" .cpp)
        targets+=("${name#fuzz_}")
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target: replay, then fuzz; leaves its log and its status in $work.
run_target() {
    local t=$1 bin="$build/fuzz/fuzz_$1" log="$work/$1.log"
    local maxlen=3000
    case "$t" in
    catalog_entry) maxlen=60 ;;
    # Readers of answer lines: past the longest line taken (64 KiB), to reach that bound.
    query | error_queue | clock_reply | trigger_reply) maxlen=70000 ;;
    # Long lines and values, past the size bound that the INI target reads with (4 KiB).
    ini) maxlen=8192 ;;
    esac
    # A single allocation past 512 MB (a lying length, say) counts as a finding. The download
    # reserves the announced length as address space only (at most 999,999,999 bytes), so its
    # limit sits just above that.
    local malloc_limit=512
    local -x ASAN_OPTIONS=$ASAN_OPTIONS
    if [ "$t" = read_records ]; then
        malloc_limit=1024
        # The sanitizer writes the shadow of that whole reservation on every run, which took the
        # target down to about 2,000 runs a second. read_block and read_catalog fuzz the same
        # block reader with the heap poisoned; here it is off so the sample parsing gets its runs.
        ASAN_OPTIONS+=:poison_heap=0
    fi
    local options=(-rss_limit_mb=2048 -malloc_limit_mb=$malloc_limit -timeout=10 -max_len=$maxlen)
    [ -f "fuzz/dict/$t.dict" ] && options+=(-dict="fuzz/dict/$t.dict")
    rm -rf "${artifacts:?}/$t"
    mkdir -p "$artifacts/$t" "$work/corpus/$t"

    local regressions=()
    if [ -d "fuzz/regressions/$t" ]; then
        mapfile -t regressions < <(find "fuzz/regressions/$t" -type f | sort)
    fi
    if [ ${#regressions[@]} -gt 0 ]; then
        if ! "$bin" "${options[@]}" -artifact_prefix="$artifacts/$t/" "${regressions[@]}" \
            >"$log" 2>&1; then
            echo "regression" >"$work/$t.status"
            return
        fi
    fi

    cp -r "fuzz/corpus/$t/." "$work/corpus/$t/" 2>/dev/null || true
    if "$bin" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts/$t/" "$work/corpus/$t" >"$log" 2>&1; then
        echo "clean" >"$work/$t.status"
        if [ "${FUZZ_MERGE:-0}" = 1 ]; then
            mkdir -p "fuzz/corpus/$t"
            "$bin" "${options[@]}" -merge=1 "fuzz/corpus/$t" "$work/corpus/$t" >>"$log" 2>&1
        fi
    else
        echo "crash" >"$work/$t.status"
    fi
}

running=0
for t in "${targets[@]}"; do
    if [ ! -x "$build/fuzz/fuzz_$t" ]; then
        echo "no such fuzz target: $t" >&2
        exit 2
    fi
    run_target "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-16s %12s %8s  %s\n' target executions per-s result
for t in "${targets[@]}"; do
    log="$work/$t.log"
    status=$(cat "$work/$t.status" 2>/dev/null || echo "crash")
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n1 | awk '{print $2}' || true)
    runs=${runs:-0}
    printf '%-16s %12s %8s  %s\n' "$t" "$runs" $((runs / seconds)) "$status"
    if [ "$status" != clean ]; then
        failed=$((failed + 1))
        echo "---- fuzz_$t: $status; the end of its log:"
        tail -n 60 "$log"
        for a in "$artifacts/$t"/*; do
            [ -f "$a" ] || continue
            echo "---- input $a ($(stat -c %s "$a") bytes), as hex:"
            od -An -tx1 -v "$a" | head -n 40
        done
    fi
done
if [ "$failed" -gt 0 ]; then
    echo "fuzz: $failed of ${#targets[@]} targets failed (inputs kept under $artifacts/)"
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets clean after ${seconds} s each"
