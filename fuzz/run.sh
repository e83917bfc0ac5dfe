#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz (clang, libFuzzer, AddressSanitizer, UBSan) and runs
# each for a bounded time on its seed corpus. Usage: fuzz/run.sh [seconds per target, 20].
# Inputs found along the way go to build-fuzz/corpus/<target>, never into the repository; a
# crash leaves its input in build-fuzz/artifacts and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build-fuzz

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" -j2 >/dev/null

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/artifacts"
status=0
for target in time_text time_edit wave_open; do
    work="$build/corpus/$target"
    mkdir -p "$work"
    log="$build/$target.log"
    case $target in
        wave_open) max_len=2048 ;;
        *) max_len=128 ;;
    esac
    if "$build/fuzz_$target" "$work" "fuzz/corpus/$target" -max_total_time="$seconds" \
        -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no crash"
    else
        echo "fuzz $target: FAILED (log: $log)"
        grep -A30 -m1 "ERROR\|runtime error\|deadly signal" "$log" || tail -30 "$log"
        status=1
    fi
done
exit $status
