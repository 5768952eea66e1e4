#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given seconds (default 60), two at a time.
# Each run starts from the committed seeds in tests/fuzz/corpus/<target>/, which it only reads;
# what it adds goes to a scratch corpus in the build folder. Prints per target the executions,
# the coverage and whether it found a crash, a leak or a hang; exits non-zero on any finding,
# naming the file that reproduces it (run the target on that file to see the report).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
seconds=${1:-60}
build=${SQLREL_FUZZ_BUILD_DIR:-$here/build-fuzz}
parallel=2

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSQLREL_FUZZ=ON \
    -DSQLREL_BUILD_TESTS=OFF -DSQLREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$parallel" >/dev/null

targets=()
for source in tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
runs="$build/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"

run_one() {
    local target=$1 dir="$runs/$1"
    mkdir -p "$dir/corpus" "$dir/findings"
    local seeds="$here/tests/fuzz/corpus/$target"
    [ -d "$seeds" ] || seeds=
    # libFuzzer writes new inputs into its first corpus folder only.
    set +e
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" ${seeds:+"$seeds"} \
        >"$dir/log" 2>&1
    echo $? >"$dir/status"
    set -e
}

running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$target" &
    running=$((running + 1))
done
wait

status=0
printf '%-28s %12s %8s %8s  %s\n' target executions cov ft result
for target in "${targets[@]}"; do
    dir="$runs/$target"
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    # The last status line carries the final coverage: "#N DONE cov: C ft: F ...".
    cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$dir/log" | tail -1 | cut -d' ' -f2)
    finding=$(ls "$dir/findings" 2>/dev/null | head -1)
    if [ "$(cat "$dir/status")" = 0 ] && [ -z "$finding" ]; then
        result="nothing found"
    else
        status=1
        result="FOUND: ${finding:+$dir/findings/$finding} (log: $dir/log)"
    fi
    printf '%-28s %12s %8s %8s  %s\n' "$target" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
