#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints our time against a plain
# reference on the same input, and the ratio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/setup.sh"
build_dir="$repo_root/build"
configure "$build_dir" -DBREVORA_BUILD_TESTS=ON -DBREVORA_BUILD_BENCH=ON
build "$build_dir" brevora_bench
"$build_dir/bench/brevora_bench" "$@"
