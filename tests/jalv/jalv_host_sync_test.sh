#!/usr/bin/env bash
# End-to-end host sync in a host we did not write: the built LV2 bundle runs in
# jalv on a private JACK server (dummy backend, 48 kHz, 512-frame periods),
# with no editor ever opened. jalv hands the plug-in a saved state (a four-track
# arrangement with host sync on); jack_midi_dump records what the plug-in's
# MIDI output sends while jack_transport rolls the JACK transport.
#
# Two rolls from frame 0:
#   1. until the arrangement's last note has ended: every note at its frame;
#   2. stopped while the track-2 note sounds: that note ends when the
#      transport stops.
# Nothing may be sent while the transport stands.
#
# Usage: jalv_host_sync_test.sh "/path/to/Brevora Generator.lv2"
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -ge 1 ] || fail "usage: $0 BUNDLE.lv2"
bundle="$(cd "$1" 2>/dev/null && pwd)" || fail "no LV2 bundle at '$1'"
[ -f "$bundle/manifest.ttl" ] || fail "'$bundle' holds no manifest.ttl: not an LV2 bundle"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
helper="$here/jalv_host_sync.py"

# A JACK server that drops cycles (an xrun, on a busy machine) moves the
# host's frames under the plug-in: a run that fails with xruns says nothing
# about the plug-in, so it is run again, after a pause that lets a machine
# just out of a long stretch of tests settle, up to four times. A failure
# without xruns, or a fourth one with them, stands.
if [ -z "${BREVORA_JALV_ATTEMPT:-}" ]; then
    for attempt in 1 2 3 4; do
        rc=0
        BREVORA_JALV_ATTEMPT=$attempt bash "${BASH_SOURCE[0]}" "$@" || rc=$?
        [ "$rc" -eq 75 ] || exit "$rc"
        echo "note: the JACK server dropped cycles during run $attempt"
        sleep 5
    done
    exit 1
fi

for tool in jackd jalv jack_lsp jack_connect jack_midi_dump jack_transport python3 timeout stdbuf; do
    command -v "$tool" >/dev/null || fail "'$tool' is missing (scripts/setup.sh installs the packages jalv and jackd2)"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/brevora-jalv.XXXXXX")"
pids=()

# True while the process runs (our exited children stay zombies until waited for).
running() {
    local state
    state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# Ends one process we started: TERM, up to 5 s to go, then KILL.
stop_process() {
    local pid="$1" i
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
}

cleanup() {
    local rc=$? i
    trap - EXIT INT TERM
    # Clients first, the server last.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        stop_process "${pids[i]}"
    done
    if [ "$rc" -ne 0 ]; then
        for log in jackd.log jalv.log dump.err; do
            if [ -s "$work/$log" ]; then
                echo "---- $log" >&2
                tail -n 40 "$work/$log" >&2
            fi
        done
    fi
    if [ "$rc" -ne 0 ] && [ "${BREVORA_JALV_ATTEMPT:-}" = 1 ] && grep -q "XRun" "$work/jackd.log" 2>/dev/null; then
        rc=75
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A server of our own: its name goes to every client, and no client may start
# another one (a JACK client would otherwise start a default server on ALSA).
# No client may bear the server's name: JACK names the server's socket and a
# client's alike, and the client's would replace the server's.
server="brevora_jalv_$$_${RANDOM}"
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds="$1" i
    shift
    for ((i = 0; i < seconds * 20; i++)); do
        if "$@"; then return 0; fi
        sleep 0.05
    done
    return 1
}

has_port() { timeout 10 jack_lsp 2>/dev/null | grep -qx -- "$1"; }
dump_lines() { grep -c . "$work/dump.txt" || true; }
# True once the dump holds at least $2 lines with the MIDI bytes $1.
dump_holds() { [ "$(grep -cE -- "^ *[0-9]+: $1 " "$work/dump.txt" || true)" -ge "$2" ]; }
transport() {
    echo "$1" | timeout 10 jack_transport >/dev/null 2>&1 || fail "jack_transport '$1' failed"
}

echo "JACK server: $server (dummy backend, 48000 Hz, 512 frames)"
jackd -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
wait_for 15 has_port system:playback_1 || fail "the JACK server did not come up"

# jalv sees only the bundle under test, and no user folder of its own.
mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
python3 "$helper" state "$work/state"

# Console jalv, stdin ignored, no display: the plug-in's editor cannot open.
env -u DISPLAY -u WAYLAND_DISPLAY LV2_PATH="$work/lv2" HOME="$work/home" \
    jalv -i -x -n brevora -l "$work/state" </dev/null >"$work/jalv.log" 2>&1 &
pids+=($!)
jalv_pid=$!
wait_for 30 has_port brevora:out || fail "jalv did not bring up the plug-in's MIDI output port brevora:out"
# The plug-in's code that jalv runs is the bundle's own.
binaries="$(find "$bundle" -maxdepth 1 -name '*.so' -exec readlink -f {} \;)"
[ -n "$binaries" ] || fail "'$bundle' holds no plug-in binary"
loaded=no
while IFS= read -r binary; do
    if grep -qF -- " $binary" "/proc/$jalv_pid/maps"; then loaded=yes; fi
done <<<"$binaries"
[ "$loaded" = yes ] || fail "jalv has not loaded the plug-in binary of '$bundle'"
echo "jalv's ports:"
timeout 10 jack_lsp -t brevora | sed 's/^/  /'
timeout 10 jack_lsp -t brevora:out | grep -q "midi" || fail "brevora:out is not a MIDI port"

stdbuf -oL jack_midi_dump -a brevora_dump >"$work/dump.txt" 2>"$work/dump.err" &
pids+=($!)
wait_for 15 has_port brevora_dump:input || fail "jack_midi_dump did not come up"
timeout 10 jack_connect brevora:out brevora_dump:input || fail "cannot connect brevora:out to jack_midi_dump"

# Marks: how many dump lines existed at each step.
marks="$work/marks.txt"
: >"$marks"
mark() { echo "$1 $(dump_lines)" >>"$marks"; }

sleep 1 # the plug-in runs with the transport standing
transport "locate 0"
sleep 0.5
mark play1
transport play
# Roll 1 lasts until the track-2 note (channel 2, pitch 48) has ended at quarter 6.
wait_for 15 dump_holds "81 30" 1 || fail "roll 1: the track-2 note never ended; dump so far:
$(cat "$work/dump.txt")"
mark before_stop1
transport stop
sleep 1
mark stopped1

transport "locate 0"
sleep 0.5
mark play2
transport play
# Roll 2 stops as soon as the track-2 note has started (at quarter 4), a
# second of transport (48000 frames) before it would end.
wait_for 15 dump_holds "91 30" 2 || fail "roll 2: the track-2 note never started; dump so far:
$(cat "$work/dump.txt")"
mark before_stop2
transport stop
sleep 1
mark stopped2

echo "jack_midi_dump (frames since it started):"
sed 's/^/  /' "$work/dump.txt"
if grep -q "XRun" "$work/jackd.log"; then
    echo "note: the JACK server reported xruns:"
    grep "XRun" "$work/jackd.log" | sed 's/^/  /'
fi
python3 "$helper" check "$work/dump.txt" "$marks"
