#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz and runs
# each for the given number of seconds (default 60), starting from the inputs
# that once failed it (tests/fuzz/regressions) and its seeds. Inputs that fail
# are kept in build-fuzz/artifacts; a failure ends the script with one line
# naming the target and the input, to be kept in the target's regressions folder.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
dir="$repo_root/build-fuzz"
mkdir -p "$dir/artifacts"

CC=/usr/bin/clang CXX=/usr/bin/clang++ cmake -S "$repo_root/tests/fuzz" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    exit 1
}
cmake --build "$dir" --parallel "$jobs"

# One target per core at a time, each for its own time; the script fails
# once every target has run, its last lines naming each failure.
fuzz_one() {
    local name="$1" regressions="$2" seeds="$3" corpus="$dir/corpus/$1" started kept
    mkdir -p "$corpus"
    started="$(date +%s)"
    if ! ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$dir/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$name-" "$corpus" "$regressions" ${seeds:+"$seeds"} >"$dir/$name.log" 2>&1; then
        tail -n 40 "$dir/$name.log" >&2
        kept="$(find "$dir/artifacts" -maxdepth 1 -name "$name-*" -newermt "@$started" -printf '%T@ %p\n' | sort -n | tail -n1 | cut -d' ' -f2-)"
        echo "FUZZING FAILED: $name on ${kept:-an input libFuzzer did not keep}; copy it into $regressions so that the plain tests replay it" >>"$dir/failures.txt"
        return 1
    fi
    echo "   $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$name.log" | grep -o '[0-9]*$') runs, nothing found"
}

rm -f "$dir/failures.txt"
failed=0
running=0
while read -r name regressions seeds; do
    [ -n "$name" ] || continue
    echo "== Fuzzing $name for ${seconds}s"
    fuzz_one "$name" "$regressions" "$seeds" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done <"$dir/fuzzers.txt"
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
    cat "$dir/failures.txt" >&2
    exit 1
fi
echo "Fuzzing found nothing."
