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

while read -r name regressions seeds; do
    [ -n "$name" ] || continue
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    echo "== Fuzzing $name for ${seconds}s"
    started="$(date +%s)"
    if ! ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$dir/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$name-" "$corpus" "$regressions" ${seeds:+"$seeds"}; then
        kept="$(find "$dir/artifacts" -maxdepth 1 -name "$name-*" -newermt "@$started" -printf '%T@ %p\n' | sort -n | tail -n1 | cut -d' ' -f2-)"
        echo "FUZZING FAILED: $name on ${kept:-an input libFuzzer did not keep}; copy it into $regressions so that the plain tests replay it" >&2
        exit 1
    fi
done <"$dir/fuzzers.txt"
echo "Fuzzing found nothing."
