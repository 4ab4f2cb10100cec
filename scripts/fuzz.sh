#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz and runs
# each for the given number of seconds (default 60), starting from its seed
# inputs. Inputs that crash are kept in build-fuzz/artifacts; a crash fails
# the script.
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

while read -r name seeds; do
    [ -n "$name" ] || continue
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    echo "== Fuzzing $name for ${seconds}s"
    ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$dir/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$name-" "$corpus" ${seeds:+"$seeds"}
done <"$dir/fuzzers.txt"
echo "Fuzzing found nothing."
