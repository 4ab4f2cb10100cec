#!/usr/bin/env bash
# Host sync in Ardour 7, headless: the built plug-in bundles (LV2 and VST3) run
# in a session of Ardour's luasession on the "None (Dummy)" backend (48 kHz,
# 1024 samples a cycle, no JACK), each on a MIDI track of its own with a Lua
# probe after it that records every MIDI event with its transport sample. A
# control track holds a Lua pulse generator and the same probe: its pulses
# prove the probe's positions exact.
#
# The plug-ins get a saved state (host sync on, a clip with a note of its own
# pitch on each quarter 0-15) and five rolls: 100 bpm from 0; 100 bpm with a
# change to 150 bpm at quarter 4; Ardour's loop over quarters 2-6, three
# passes; 93.75 bpm (every 1024-sample cycle starts on a whole Ardour tick);
# 90 bpm with a change to 133 bpm at quarter 6, in the middle of a cycle (a
# tempo whose quarter is no whole number of samples).
# Every note-on and note-off is compared with its sample on the tempo map.
#
# Usage: ardour_host_sync_test.sh LV2_BUNDLE VST3_BUNDLE [-- CHECK_OPTIONS]
#   Either bundle may be "-" to leave that format out. CHECK_OPTIONS go to
#   "ardour_host_sync.py check" (--tolerance N, --instrument-per-start N,
#   --allow-sounding, --report-only).
# Environment:
#   ARDOUR_SYNC_SCENARIOS    scenario names to run (default all: steady loop
#                            whole-ticks tempo-change odd-tempo-change)
#   ARDOUR_SYNC_DUMMY_SPEED  the dummy backend's driver, e.g. "Double Speed"
#                            (default "Normal Speed", real time)
#   ARDOUR_SYNC_KEEP=DIR     keep the session and the log in DIR
#   ARDOUR_SYNC_TOLERANCE    as --tolerance
#   ARDOUR_SYNC_TRACE=FILE   run the rolls under gdb and write to FILE, for
#                            every block, the position Ardour handed each
#                            plug-in (position_trace.py); needs gdb and the
#                            bundles' debug information
# Exit status: 0 pass, 1 the plug-in failed a check, 2 the harness could not
# run or its own control failed.
set -euo pipefail

die() {
    echo "ERROR: $*" >&2
    exit 2
}

[ $# -ge 2 ] || die "usage: $0 LV2_BUNDLE VST3_BUNDLE [-- CHECK_OPTIONS]"
lv2_arg="$1"
vst3_arg="$2"
shift 2
if [ "${1:-}" = "--" ]; then shift; fi
check_options=("$@")

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
helper="$here/ardour_host_sync.py"
session_script="$here/ardour_host_sync.lua"

# Ardour's Lua interpreter, with the environment Debian's wrapper
# (ardour7-lua) gives it.
luasession=/usr/lib/ardour7/luasession
[ -x "$luasession" ] || die "Ardour's luasession is missing (scripts/setup.sh installs the package ardour)"
export LD_LIBRARY_PATH="/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7
export VAMP_PATH=/usr/lib/ardour7/vamp
run_wrapper=()
run_seconds=300
if [ -n "${ARDOUR_SYNC_TRACE:-}" ]; then
    command -v gdb >/dev/null || die "ARDOUR_SYNC_TRACE needs gdb"
    trace_out="$(realpath -m "$ARDOUR_SYNC_TRACE")"
    run_wrapper=(env ARDOUR_SYNC_TRACE_OUT="$trace_out" gdb -batch -nx -x "$here/position_trace.py" --args)
    run_seconds=900
fi
vst3_scanner=/usr/lib/ardour7/ardour-vst3-scanner
command -v python3 >/dev/null || die "python3 is missing"

formats=()
if [ "$lv2_arg" != "-" ]; then
    lv2_bundle="$(cd "$lv2_arg" 2>/dev/null && pwd)" || die "no LV2 bundle at '$lv2_arg'"
    [ -f "$lv2_bundle/manifest.ttl" ] || die "'$lv2_bundle' holds no manifest.ttl: not an LV2 bundle"
    formats+=(lv2)
fi
if [ "$vst3_arg" != "-" ]; then
    vst3_bundle="$(cd "$vst3_arg" 2>/dev/null && pwd)" || die "no VST3 bundle at '$vst3_arg'"
    compgen -G "$vst3_bundle/Contents/x86_64-linux/*.so" >/dev/null || die "'$vst3_bundle' holds no Contents/x86_64-linux/*.so"
    [ -x "$vst3_scanner" ] || die "$vst3_scanner is missing (package ardour)"
    formats+=(vst3)
fi
[ "${#formats[@]}" -gt 0 ] || die "no format to test"

work="$(mktemp -d "${TMPDIR:-/tmp}/brevora-ardour.XXXXXX")"
pids=()

running() {
    local state
    state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# Ends one process we started: TERM, up to 5 s to go, then KILL; then the
# processes it had started itself (gdb's program, in a trace), by their ids.
stop_process() {
    local pid="$1" i child children
    children="$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)"
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
        running "$pid" || break
        sleep 0.1
    done
    if running "$pid"; then
        echo "note: process $pid ignored TERM; killing it" >&2
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    for child in $children; do
        if running "$child"; then kill -KILL "$child" 2>/dev/null || true; fi
    done
}

# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    local rc=$? i
    trap - EXIT INT TERM
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        if running "${pids[i]}"; then stop_process "${pids[i]}"; fi
    done
    if [ -n "${ARDOUR_SYNC_KEEP:-}" ]; then
        mkdir -p "$ARDOUR_SYNC_KEEP"
        cp -r "$work/session" "$work"/*.log "$ARDOUR_SYNC_KEEP/" 2>/dev/null || true
        echo "kept the session and logs in $ARDOUR_SYNC_KEEP"
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a command in the background with its output in $work/NAME.log, waits
# at most SECONDS for it, and returns its status (124 when it ran too long
# and was ended).
run_logged() {
    local name="$1" seconds="$2" pid rc i
    shift 2
    "$@" </dev/null >"$work/$name.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    for ((i = 0; i < seconds * 10; i++)); do
        running "$pid" || break
        sleep 0.1
    done
    if running "$pid"; then
        echo "$name ran longer than $seconds s; ending it" >&2
        stop_process "$pid"
        return 124
    fi
    rc=0
    wait "$pid" || rc=$?
    return "$rc"
}

show_log() {
    echo "---- $1.log" >&2
    tail -n 60 "$work/$1.log" >&2 || true
}

# A private home: Ardour's configuration, its plug-in cache and the Lua
# processors of this test; nothing of the user's.
home="$work/home"
mkdir -p "$home/.config/ardour7/scripts" "$home/.cache" "$work/lv2" "$work/vst3"
cp "$here/sync_probe.lua" "$here/sync_pulse.lua" "$home/.config/ardour7/scripts/"
# The bundles under test, and no other plug-in of their kinds. Hard links
# (a copy on another file system) keep this run's binaries even if the build
# relinks them meanwhile.
if [ -n "${lv2_bundle:-}" ]; then
    cp -rl "$lv2_bundle" "$work/lv2/" 2>/dev/null || cp -r "$lv2_bundle" "$work/lv2/"
fi
if [ -n "${vst3_bundle:-}" ]; then
    cp -rl "$vst3_bundle" "$work/vst3/" 2>/dev/null || cp -r "$vst3_bundle" "$work/vst3/"
fi
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
export LV2_PATH="$work/lv2" VST3_PATH="$work/vst3"
# No display: the plug-ins' editors cannot open.
unset DISPLAY WAYLAND_DISPLAY

start_time=$SECONDS
if [ -n "${vst3_bundle:-}" ]; then
    # luasession uses Ardour's VST3 cache only; the scanner fills it.
    run_logged vst3-scan 60 "$vst3_scanner" -f "$work/vst3/$(basename "$vst3_bundle")" || { show_log vst3-scan; die "Ardour's VST3 scanner failed"; }
fi

session="$work/session"
echo "building the session (${formats[*]})"
run_logged build 120 "$luasession" "$session_script" build "$session" "${formats[@]}" || {
    show_log build
    die "luasession could not build the session"
}
if grep -q "^\(ERROR\|Error\):" "$work/build.log" || ! grep -q "^built session" "$work/build.log"; then
    show_log build
    die "luasession could not build the session"
fi
python3 "$helper" prepare "$session" || die "cannot hand the plug-ins their state"

echo "rolling the scenarios (${ARDOUR_SYNC_SCENARIOS:-all})"
# shellcheck disable=SC2086 # the scenario names are words
run_logged run "$run_seconds" "${run_wrapper[@]}" "$luasession" "$session_script" run "$session" "$work/probe.log" ${ARDOUR_SYNC_SCENARIOS:-} || {
    show_log run
    die "luasession failed while rolling the scenarios"
}
grep -v "^\(Butler drops\|lua/unknown direct dispatch\|\[WARNING\]: No synth\|\[WARNING\]: Falling back\)" "$work/run.log" | sed 's/^/  ardour: /'
if grep -q "^\(ERROR\|Error\):" "$work/run.log"; then
    die "luasession failed while rolling the scenarios"
fi
[ -s "$work/probe.log" ] || die "the probes logged nothing"
# The plug-in code Ardour ran is the bundles' under test (copied into $work).
for format in "${formats[@]}"; do
    grep -q "^plug-in binary: $work/$format/" "$work/run.log" || die "Ardour did not run the $format bundle under test"
done
if grep "^plug-in binary: " "$work/run.log" | grep -v "^plug-in binary: $work/" >&2; then
    die "Ardour ran plug-in binaries from outside the bundles under test"
fi
echo "luasession took $((SECONDS - start_time)) s"
if [ -n "${trace_out:-}" ]; then
    echo "positions handed to the plug-ins: $trace_out ($(grep -c . "$trace_out" || true) blocks)"
fi

rc=0
python3 "$helper" check "$work/probe.log" "${check_options[@]}" || rc=$?
exit "$rc"
