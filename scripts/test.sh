#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and integration tests with the
# plug-in bundles loaded by a host, then the same tests under ThreadSanitizer
# and under AddressSanitizer with UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

stage "Setup"
"$repo_root/scripts/setup.sh"

# Real windows, where a test needs one, open on a virtual display.
if [ -z "${DISPLAY:-}" ]; then
    # The first display number no other X server holds.
    display_number=97
    while [ -e "/tmp/.X$display_number-lock" ]; do display_number=$((display_number + 1)); done
    export DISPLAY=":$display_number"
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    # JUCE's windows expect a window manager's atoms to exist.
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true' EXIT
    sleep 1
fi
export BREVORA_SCREENSHOT_DIR="$repo_root/build/screenshots"

export BREVORA_SOURCE_DIR="$repo_root"
export GTEST_COLOR=no

run_suite() {
    local dir="$1"
    shift
    (cd "$dir" && ctest --output-on-failure --timeout 1800 "$@")
}

stage "Format (clang-format with the project's .clang-format)"
(cd "$repo_root" && git ls-files -z 'source/*.cpp' 'source/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' |
    xargs -0 clang-format --dry-run --Werror)

stage "Build: plug-ins, tests, benchmarks"
main_dir="$repo_root/build"
configure "$main_dir" -DBREVORA_BUILD_TESTS=ON -DBREVORA_BUILD_BENCH=ON
build "$main_dir" BrevoraGenerator_VST3 BrevoraGenerator_LV2 BrevoraGenerator_Standalone \
    brevora_core_tests brevora_tests brevora_host_tests brevora_bench

stage "Tests"
run_suite "$main_dir"

if [ "${BREVORA_SKIP_SANITIZERS:-0}" != "1" ]; then
    stage "Build: ThreadSanitizer"
    tsan_dir="$repo_root/build-tsan"
    configure "$tsan_dir" -DBREVORA_SANITIZER=thread -DBREVORA_BUILD_BENCH=OFF -DBREVORA_BUILD_HOST_TEST=OFF
    build "$tsan_dir" brevora_core_tests brevora_tests
    stage "Tests under ThreadSanitizer"
    # Two at a time: the host call sequences run beside the other programs.
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_suite "$tsan_dir" -j2

    stage "Build: AddressSanitizer and UndefinedBehaviorSanitizer"
    asan_dir="$repo_root/build-asan"
    configure "$asan_dir" -DBREVORA_SANITIZER=address -DBREVORA_BUILD_BENCH=OFF -DBREVORA_BUILD_HOST_TEST=OFF
    build "$asan_dir" brevora_core_tests brevora_tests
    stage "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" run_suite "$asan_dir" -j2
fi

if [ "${BREVORA_SKIP_FUZZ:-0}" != "1" ]; then
    stage "Fuzzing the score, MIDI file and state readers"
    "$repo_root/scripts/fuzz.sh" "${BREVORA_FUZZ_SECONDS:-60}"
fi

stage ""
echo "All tests passed."
