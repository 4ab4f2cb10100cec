#!/usr/bin/python3
"""Helper for ardour_host_sync_test.sh.

  prepare SESSION_DIR     hands the plug-ins of a session built by
                          ardour_host_sync.lua their state (a clip that plays
                          a note on every quarter 0-15, host sync on) and
                          turns the range "sync-loop" into the session's loop
                          range
  selftest                runs the check on logs made up of a plug-in that
                          plays the clip exactly and of plug-ins with known
                          faults, and verifies its verdicts
  check LOG [options]     reads what the probes logged and compares every MIDI
                          event the plug-ins sent with its place on the tempo
                          map; prints a table per format and scenario
      --tolerance N       samples a note may sit from its reference (default 1,
                          or $ARDOUR_SYNC_TOLERANCE)
      --instrument-per-start N
                          program changes and bank selects allowed per channel
                          for each start and each loop pass (default 1)
      --strict            the tolerance everywhere: no allowance for Ardour's
                          rounding of a VST3 plug-in's musical position past a
                          tempo change inside a block
      --allow-sounding    do not fail on notes left sounding at the end
      --report-only       print the table, exit 0 whatever it shows (unless the
                          probe itself is wrong)

Exit status of check: 0 all passed, 1 the plug-in failed a check, 2 the
harness itself is wrong (the control track's pulses are not where they were
sent, the log is unreadable).
"""

import argparse
import base64
import os
import re
import sys
import xml.etree.ElementTree as ET
from collections import defaultdict

PLUGIN_URI = "urn:brevora:generator"
LV2_STATE_KEY = PLUGIN_URI + ":StateString"
VST3_CLASS_ID = "ABCDEF019182FAEB427276724272476E"
LOOP_NAME = "sync-loop"

SAMPLE_RATE = 48000
TICKS_PER_QUARTER = 960
# Each quarter's note has a pitch of its own (C4 for quarter 0, a semitone
# higher for each quarter after it), so a note played at another quarter's
# place is a wrong note, not a right one.
NOTE_PITCH = 60
NOTE_VELOCITY = 100
NOTE_CHANNEL = 1
NOTE_QUARTERS = range(16)  # one note at the start of each quarter 0..15
NOTE_LENGTH_QUARTERS = 0.5
# Not the default (piano): the plug-in selects it on the track's channel with
# a bank select and a program change whenever playback starts or jumps.
INSTRUMENT = "Violino"

# The control track's pulse generator (sync_pulse.lua): a note-on at every
# multiple of PULSE_PERIOD and its note-off half a period later.
PULSE_PERIOD = 24000
PULSE_CHANNEL = 16
PULSE_PITCH = 60

# The scenarios of ardour_host_sync.lua, by name: number, label, tempo points
# (quarter, bpm).
SCENARIOS = {
    "steady": (1, "100 bpm, roll from 0", [(0, 100.0)]),
    "tempo-change": (2, "100 -> 150 bpm at q4", [(0, 100.0), (4, 150.0)]),
    "loop": (3, "loop q2-6, 100 bpm", [(0, 100.0)]),
    "whole-ticks": (4, "93.75 bpm, roll from 0", [(0, 93.75)]),
    "odd-tempo-change": (5, "90 -> 133 bpm at q6", [(0, 90.0), (4, 90.0), (6, 133.0)]),
}


class HarnessError(Exception):
    pass


# ---------------------------------------------------------------------------
# The plug-in's state


def state_xml():
    notes = "".join(
        '<Note pitch="%d" startTick="%d" lengthTicks="%d" velocity="%d"/>'
        % (NOTE_PITCH + q, q * TICKS_PER_QUARTER, int(NOTE_LENGTH_QUARTERS * TICKS_PER_QUARTER), NOTE_VELOCITY)
        for q in NOTE_QUARTERS)
    return ('<?xml version="1.0" encoding="UTF-8"?> '
            '<BrevoraVSTState numTracks="4" hostSync="1">'
            '<Track number="%d" instrument="%s"/>'
            '<Clip track="%d" startQ="0" lengthQ="%d">%s</Clip>'
            '</BrevoraVSTState>' % (NOTE_CHANNEL, INSTRUMENT, NOTE_CHANNEL, len(NOTE_QUARTERS), notes))


def state_block():
    # JUCE's copyXmlToBinary layout: magic, text length, text, one zero byte.
    text = state_xml().encode("utf-8")
    return (0x21324356).to_bytes(4, "little") + len(text).to_bytes(4, "little") + text + b"\0"


# JUCE's MemoryBlock::toBase64Encoding: "<byte count>." followed by one
# character per 6 bits, the bits taken from the block least significant first,
# with JUCE's own alphabet (no padding). JUCE's LV2 wrapper stores the state as
# this text.
JUCE_BASE64_TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    num_chars = ((len(data) << 3) + 5) // 6
    bits = int.from_bytes(data, "little")
    chars = [JUCE_BASE64_TABLE[(bits >> (6 * i)) & 63] for i in range(num_chars)]
    return "%d.%s" % (len(data), "".join(chars))


def turtle_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def vst3_preset(component_state):
    """Ardour keeps a VST3 plug-in's state as a .vstpreset image: a header
    ("VST3", version 1, the processor's class id, the chunk list's offset),
    the component state, then the chunk list naming it "Comp"."""
    header_size = 4 + 4 + 32 + 8
    list_offset = header_size + len(component_state)
    out = bytearray()
    out += b"VST3" + (1).to_bytes(4, "little") + VST3_CLASS_ID.encode("ascii")
    out += list_offset.to_bytes(8, "little")
    out += component_state
    out += b"List" + (1).to_bytes(4, "little")
    out += b"Comp" + header_size.to_bytes(8, "little") + len(component_state).to_bytes(8, "little")
    return bytes(out)


def prepare(session_dir):
    name = os.path.basename(os.path.normpath(session_dir))
    session_file = os.path.join(session_dir, name + ".ardour")
    tree = ET.parse(session_file)
    root = tree.getroot()

    loops = [loc for loc in root.iter("Location") if loc.get("name") == LOOP_NAME]
    if len(loops) != 1:
        raise HarnessError("%s holds %d ranges named %s, expected one" % (session_file, len(loops), LOOP_NAME))
    loops[0].set("flags", "IsAutoLoop,IsHidden")

    block = state_block()
    done = []
    for proc in root.iter("Processor"):
        kind = proc.get("type")
        if kind == "lv2" and proc.get("unique-id") == PLUGIN_URI:
            lv2 = proc.find("lv2")
            if lv2 is None or not lv2.get("state-dir"):
                raise HarnessError("the LV2 processor %s keeps no state folder" % proc.get("id"))
            state_dir = os.path.join(session_dir, "plugins", proc.get("id"), lv2.get("state-dir"))
            if not os.path.isfile(os.path.join(state_dir, "state.ttl")):
                raise HarnessError("Ardour wrote no %s/state.ttl" % state_dir)
            with open(os.path.join(state_dir, "state.ttl"), "w", encoding="utf-8") as f:
                f.write(
                    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                    "\n"
                    "<>\n"
                    "\ta pset:Preset ;\n"
                    "\tlv2:appliesTo <%s> ;\n"
                    "\tstate:state [\n"
                    "\t\t<%s> %s\n"
                    "\t] .\n" % (PLUGIN_URI, LV2_STATE_KEY, turtle_string(juce_base64(block))))
            done.append("lv2")
        elif kind == "vst3" and proc.get("unique-id") == VST3_CLASS_ID:
            vst3 = proc.find("vst3")
            chunk = vst3.find("chunk") if vst3 is not None else None
            if chunk is None:
                raise HarnessError("the VST3 processor %s keeps no <chunk>" % proc.get("id"))
            chunk.text = base64.b64encode(vst3_preset(block)).decode("ascii")
            done.append("vst3")
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)
    print("prepared %s: loop range set, state handed to %s" % (session_file, ", ".join(done) or "no plug-in"))


# ---------------------------------------------------------------------------
# The log


class Call:
    __slots__ = ("index", "position", "length", "rolling", "speed", "timeline")

    def __init__(self, index, position, length, rolling, speed):
        self.index, self.position, self.length, self.rolling, self.speed = index, position, length, rolling, speed
        self.timeline = None


class Event:
    __slots__ = ("call", "position", "offset", "data", "timeline", "order")

    def __init__(self, call, position, offset, data, order):
        self.call, self.position, self.offset, self.data, self.order = call, position, offset, data, order
        self.timeline = None

    @property
    def status(self):
        return self.data[0] & 0xF0 if self.data else 0

    @property
    def channel(self):
        return (self.data[0] & 0x0F) + 1 if self.data else 0

    @property
    def kind(self):
        s = self.status
        if s == 0x90 and len(self.data) == 3 and self.data[2] > 0:
            return "on"
        if s == 0x80 or (s == 0x90 and len(self.data) == 3 and self.data[2] == 0):
            return "off"
        return "other"

    def __str__(self):
        return "[%s] at transport sample %d (call at %d + %d)" % (
            " ".join("%02x" % b for b in self.data), self.position + self.offset, self.position, self.offset)


def read_log(path):
    header = {}
    scenarios = {}  # name -> {"wall": s, "host_map": {q: sample}, "tracks": {track: (calls, events)}}
    order = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            parts = line.split()
            if not parts:
                continue
            try:
                if parts[0] == "#":
                    it = iter(parts[1:])
                    header = {k: v for k, v in zip(it, it)}
                elif parts[0] == "S":
                    scenarios[parts[1]] = {"wall": float(parts[2].split("=")[1]), "host_map": {},
                                           "tracks": defaultdict(lambda: ([], []))}
                    order.append(parts[1])
                elif parts[0] == "Q":
                    scenarios[parts[1]]["host_map"][int(parts[2])] = int(parts[3])
                elif parts[0] == "C":
                    calls = scenarios[parts[1]]["tracks"][parts[2]][0]
                    calls.append(Call(*[int(x) for x in parts[3:8]]))
                elif parts[0] == "E":
                    events = scenarios[parts[1]]["tracks"][parts[2]][1]
                    size = int(parts[6])
                    data = bytes(int(h, 16) for h in parts[7:7 + min(size, 3)])
                    events.append(Event(int(parts[3]), int(parts[4]), int(parts[5]), data, len(events)))
                else:
                    raise ValueError("unknown record")
            except (ValueError, IndexError, KeyError) as e:
                raise HarnessError("%s line %d cannot be read (%s): %r" % (path, number, e, line))
    return header, order, scenarios


# ---------------------------------------------------------------------------
# References


def sample_at_quarter(tempo_points, q):
    """Exact sample of quarter q on a map of constant-tempo sections."""
    sample = 0.0
    points = sorted(tempo_points)
    for i, (start_q, bpm) in enumerate(points):
        end_q = points[i + 1][0] if i + 1 < len(points) else float("inf")
        if q <= start_q:
            break
        span = min(q, end_q) - start_q
        sample += span * SAMPLE_RATE * 60.0 / bpm
    return sample


def plugin_reference(tempo_points):
    """(transport sample, kind, channel, pitch) of every note event the clip holds."""
    ref = []
    for q in NOTE_QUARTERS:
        ref.append((round(sample_at_quarter(tempo_points, q)), "on", NOTE_CHANNEL, NOTE_PITCH + q))
        ref.append((round(sample_at_quarter(tempo_points, q + NOTE_LENGTH_QUARTERS)), "off", NOTE_CHANNEL, NOTE_PITCH + q))
    return ref


def pulse_reference(first, last):
    """The control pulses in transport samples [first, last)."""
    half = PULSE_PERIOD // 2
    k = -(-first // half)
    out = []
    while k * half < last:
        out.append((k * half, "on" if k % 2 == 0 else "off", PULSE_CHANNEL, PULSE_PITCH))
        k += 1
    return out


# ---------------------------------------------------------------------------
# Measuring


def lay_out(calls, events):
    """Puts every call and event on one timeline: samples rolled since the
    scenario began (a loop's passes follow each other there, although their
    transport samples repeat). Returns the rolled segments
    (transport start, length, timeline start) and the number of loop wraps."""
    by_index = {}
    timeline = 0
    segments = []
    wraps = 0
    previous = None
    for c in calls:
        c.timeline = timeline
        by_index[c.index] = c
        if c.rolling:
            if previous is not None and c.position != previous.position + previous.length:
                wraps += 1
            segments.append((c.position, c.length, timeline))
            timeline += c.length
            previous = c
    for e in events:
        c = by_index.get(e.call)
        if c is None:
            raise HarnessError("an event names process call %d, which the log lacks" % e.call)
        if c.position != e.position:
            raise HarnessError("an event's call position %d differs from its call's %d" % (e.position, c.position))
        e.timeline = c.timeline + (e.offset if c.rolling else 0)
    return segments, wraps


def last_roll_end(segments):
    return segments[-1][2] + segments[-1][1] if segments else 0


def expected_on_timeline(segments, reference):
    """The reference events that fall inside a rolled segment, on the timeline."""
    out = []
    for start, length, at in segments:
        for sample, kind, channel, pitch in reference:
            if start <= sample < start + length:
                out.append((at + sample - start, sample, kind, channel, pitch))
    out.sort()
    return out


class Result:
    def __init__(self):
        self.ons_expected = self.ons_seen = self.offs_expected = self.offs_seen = 0
        self.max_deviation = 0
        self.deviations = []  # (timeline deviation, kind, reference sample, observed event)
        self.missing = []  # (reference sample, kind)
        self.extra = []  # (event, why allowed or None)
        self.program_changes = 0
        self.bank_selects = 0
        self.instrument_per_channel = defaultdict(int)
        self.instrument_allowed = 0
        self.sounding = []
        self.others = defaultdict(int)
        self.wraps = 0
        self.blocks = defaultdict(int)
        self.while_stopped = 0
        self.host_resolved = 0


def measure(calls, events, reference, window):
    r = Result()
    segments, r.wraps = lay_out(calls, events)
    for c in calls:
        if c.rolling:
            r.blocks[c.length] += 1
    expected = expected_on_timeline(segments, reference)
    last_roll_start = segments[-1][2] if segments else 0

    # Ardour's Plugin keeps a note tracker on every plug-in's MIDI input: when
    # the transport stops it merges note-offs (velocity 64) for the notes its
    # input left sounding into the next call's input, at offset 0. The probe
    # sees those; they are the host's, not the plug-in's (whose note-offs carry
    # velocity 0), and tell which notes the plug-in left sounding.
    by_call = {c.index: c for c in calls}
    host = set()
    for e in events:
        c = by_call[e.call]
        if (not c.rolling and e.kind == "off" and e.offset == 0 and len(e.data) == 3 and e.data[2] == 64
                and e.timeline >= last_roll_end(segments)):
            host.add(id(e))
    r.host_resolved = len(host)

    streams = defaultdict(list)
    for e in events:
        if e.kind in ("on", "off") and id(e) not in host:
            streams[(e.kind, e.channel, e.data[1])].append(e)
    used = set()
    for at, sample, kind, channel, pitch in expected:
        if kind == "on":
            r.ons_expected += 1
        else:
            r.offs_expected += 1
        best = None
        for e in streams.get((kind, channel, pitch), []):
            if id(e) in used:
                continue
            d = e.timeline - at
            if abs(d) <= window and (best is None or abs(d) < abs(best[0])):
                best = (d, e)
        if best is None:
            r.missing.append((sample, kind))
            continue
        used.add(id(best[1]))
        r.deviations.append((best[0], kind, sample, best[1]))
        r.max_deviation = max(r.max_deviation, abs(best[0]))

    sounding = defaultdict(int)
    for e in sorted(events, key=lambda e: (e.timeline, e.call, e.order)):
        if id(e) in host:
            continue
        if not by_call[e.call].rolling:
            r.while_stopped += 1
        kind = e.kind
        if kind == "on":
            r.ons_seen += 1
            if id(e) not in used:
                r.extra.append((e, None))
            sounding[(e.channel, e.data[1])] += 1
        elif kind == "off":
            r.offs_seen += 1
            key = (e.channel, e.data[1])
            if id(e) not in used:
                # A note-off the clip does not hold is fine only when it ends a
                # sounding note as the transport stops.
                ok = sounding[key] > 0 and e.timeline >= last_roll_start
                r.extra.append((e, "ends a note at the stop" if ok else None))
            if sounding[key] > 0:
                sounding[key] -= 1
        else:
            status = e.status
            if status == 0xC0:
                r.program_changes += 1
                r.instrument_per_channel[("program change", e.channel)] += 1
            elif status == 0xB0 and len(e.data) >= 2 and e.data[1] in (0, 32):
                r.bank_selects += 1
                r.instrument_per_channel[("bank select", e.channel)] += 1
            elif status == 0xB0 and len(e.data) >= 2 and e.data[1] in (120, 123):
                for key in list(sounding):
                    if key[0] == e.channel:
                        sounding[key] = 0
                r.others["cc%d" % e.data[1]] += 1
            else:
                r.others["%02x" % e.data[0] if e.data else "empty"] += 1
    r.sounding = [(k, n) for k, n in sounding.items() if n > 0]
    return r


def check_control(name, calls, events, loop):
    """The pulse track proves the probe: every pulse exactly where it was sent,
    and the transport samples of the rolled calls contiguous (or wrapping
    exactly from the loop's end to its start)."""
    problems = []
    previous = None
    for c in calls:
        if not c.rolling:
            continue
        if c.length <= 0 or c.length > 1024:
            problems.append("a rolled call of %d samples" % c.length)
        if previous is not None:
            end = previous.position + previous.length
            if c.position != end and not (loop and end == loop[1] and c.position == loop[0]):
                problems.append("rolled calls jump from %d to %d" % (end, c.position))
        previous = c
    segments, _ = lay_out(calls, events)
    reference = pulse_reference(min((s for s, _, _ in segments), default=0),
                                max((s + n for s, n, _ in segments), default=0))
    result = measure(calls, events, reference, window=PULSE_PERIOD // 4)
    extra = [e for e, why in result.extra if why is None]
    if result.missing or extra or result.max_deviation != 0:
        problems.append("pulses: %d missing, %d extra, max deviation %d samples" % (
            len(result.missing), len(extra), result.max_deviation))
    if result.ons_expected == 0:
        problems.append("no pulse was due: the transport never rolled")
    if problems:
        raise HarnessError("scenario %s: the control track shows the probe is wrong: %s" % (name, "; ".join(problems[:5])))
    return result


def fmt_blocks(blocks):
    return " ".join("%dx%d" % (n, size) for size, n in sorted(blocks.items(), key=lambda kv: -kv[1])[:3])


# Ticks of Ardour's musical time per quarter: Ardour hands a VST3 plug-in its
# musical position (ProcessContext::projectTimeMusic) rounded to these.
ARDOUR_TICKS_PER_QUARTER = 1920


def allowed_deviation(track, tempo_points, calls, tolerance, strict):
    """How far each note event (by its reference sample) may sit from its
    reference. The tolerance everywhere, but for VST3 after a tempo change
    inside a block: Ardour gives a VST3 plug-in the tempo only at a block's
    start and the musical position rounded to 1/1920 quarter, so past such a
    change even an exact plug-in can only know its place within half a tick
    (unless strict)."""
    rolled_starts = {c.position for c in calls if c.rolling}
    relaxed_from = None
    relaxed = tolerance
    if track == "vst3" and not strict:
        for q, bpm in sorted(tempo_points)[1:]:
            change = sample_at_quarter(tempo_points, q)
            if change not in rolled_starts:
                half_tick = SAMPLE_RATE * 60.0 / bpm / ARDOUR_TICKS_PER_QUARTER / 2
                relaxed_from = change if relaxed_from is None else min(relaxed_from, change)
                relaxed = max(relaxed, int(-(-half_tick // 1)))

    def allowed(reference_sample):
        if relaxed_from is not None and reference_sample > relaxed_from:
            return relaxed
        return tolerance
    return allowed


def describe_row(r, limit=12):
    """The note events of a failed row that went wrong, in time order."""
    lines = []
    for d, kind, sample, e in r.deviations:
        if d != 0:
            lines.append((e.timeline, "note-%-3s due at %7d came at %7d (%+d)" % (kind, sample, e.position + e.offset, d)))
    for sample, kind in r.missing:
        lines.append((None, "note-%-3s due at %7d never came" % (kind, sample)))
    for e, why in r.extra:
        if why is None:
            lines.append((e.timeline, "unexpected %s" % e))
    lines.sort(key=lambda x: (x[0] is None, x[0] or 0))
    out = [text for _, text in lines[:limit]]
    if len(lines) > limit:
        out.append("... %d more" % (len(lines) - limit))
    return out


def check(log_path, tolerance, instrument_per_start, allow_sounding, report_only, strict=False):
    header, order, scenarios = read_log(log_path)
    loop = (int(header["loop_start"]), int(header["loop_end"])) if "loop_end" in header else None
    if not order:
        raise HarnessError("the log holds no scenario")
    failures = []
    rows = []
    formats = []
    for name in order:
        if name not in SCENARIOS:
            raise HarnessError("the log holds an unknown scenario %s" % name)
        number, label, tempo = SCENARIOS[name]
        data = scenarios[name]
        tracks = data["tracks"]
        if "control" not in tracks:
            raise HarnessError("scenario %s: the control track logged nothing" % name)
        control = check_control(name, *tracks["control"], loop=loop if name == "loop" else None)
        host_map = data["host_map"]
        map_dev = max((abs(host_map[q] - sample_at_quarter(tempo, q)) for q in host_map), default=0)
        print("scenario %d (%s): %.2f s of wall time; the host rolled %s samples per call, %d loop wrap(s); "
              "control: %d/%d pulses exact; the host's tempo map is %g samples off the reference at most"
              % (number, label, data["wall"], fmt_blocks(control.blocks), control.wraps,
                 control.ons_expected + control.offs_expected - len(control.missing),
                 control.ons_expected + control.offs_expected, map_dev))
        reference = plugin_reference(tempo)
        for track in sorted(tracks):
            if track == "control":
                continue
            if track not in formats:
                formats.append(track)
            calls, events = tracks[track]
            # A note's pitch comes back only with the next loop pass, 115200
            # samples on: one quarter either side pairs each with its own.
            r = measure(calls, events, reference, window=28800)
            r.instrument_allowed = instrument_per_start * (1 + r.wraps)
            allowed = allowed_deviation(track, tempo, calls, tolerance, strict)
            problems = []
            if r.missing:
                problems.append("%d note events missing (first: %s at %d)" % (len(r.missing), r.missing[0][1], r.missing[0][0]))
            bad_extra = [e for e, why in r.extra if why is None]
            if bad_extra:
                problems.append("%d note events the clip does not hold (first: %s)" % (len(bad_extra), bad_extra[0]))
            off = [d for d in r.deviations if abs(d[0]) > allowed(d[2])]
            if off:
                worst = max(off, key=lambda d: abs(d[0]))
                problems.append("%d note events beyond the tolerance (worst: %s due at %d came %+d, %d allowed there)" % (
                    len(off), worst[1], worst[2], worst[0], allowed(worst[2])))
            for (what, channel), n in sorted(r.instrument_per_channel.items()):
                if n > r.instrument_allowed:
                    problems.append("%d %ss on channel %d, at most %d allowed (%d start(s)/pass(es))" % (
                        n, what, channel, r.instrument_allowed, 1 + r.wraps))
            if r.sounding and not allow_sounding:
                problems.append("notes left sounding: %s" % ", ".join("ch %d pitch %d" % k for k, _ in r.sounding))
            rows.append((track, number, label, r, problems))
            for p in problems:
                failures.append("%s, scenario %d (%s): %s" % (track, number, label, p))

    print()
    print("%-5s %-25s %9s %9s %8s %7s %7s %9s %8s %s" % (
        "fmt", "scenario", "on exp/got", "off exp/got", "max dev", "miss", "extra", "PC/BS(max)", "sounding", "verdict"))
    for track in formats:
        for t, number, label, r, problems in sorted(rows, key=lambda x: x[1]):
            if t != track:
                continue
            print("%-5s %-25s %4d/%-4d %5d/%-4d %8d %7d %7d %4d/%-4d(%d) %8d %s" % (
                track, "%d %s" % (number, label), r.ons_expected, r.ons_seen, r.offs_expected, r.offs_seen,
                r.max_deviation, len(r.missing), len(r.extra), r.program_changes, r.bank_selects, r.instrument_allowed,
                sum(n for _, n in r.sounding), "ok" if not problems else "FAIL"))
    print()
    for t, number, label, r, problems in sorted(rows, key=lambda x: (x[0], x[1])):
        devs = defaultdict(int)
        for d, *_ in r.deviations:
            devs[d] += 1
        spread = ", ".join("%+d x%d" % (d, n) for d, n in sorted(devs.items(), key=lambda kv: -kv[1])[:6])
        others = ", ".join("%s x%d" % kv for kv in sorted(r.others.items()))
        print("%s scenario %d: deviations %s%s%s%s" % (
            t, number, spread or "none", "; other messages: " + others if others else "",
            "; %d events while stopped" % r.while_stopped if r.while_stopped else "",
            "; %d note-off(s) of Ardour's own note tracker at the stop, left out" % r.host_resolved if r.host_resolved else ""))
    print()
    for t, number, label, r, problems in sorted(rows, key=lambda x: (x[0], x[1])):
        if problems:
            print("%s scenario %d (%s), what went wrong:" % (t, number, label))
            for line in describe_row(r):
                print("    " + line)
    print()
    print("criteria: each note-on/off within %d sample(s) of its reference%s, at most %d program change and %d bank "
          "select per channel per start or loop pass, nothing left sounding%s" % (
              tolerance, "" if strict else " (VST3 past a tempo change inside a block: within half of Ardour's "
              "1/%d-quarter rounding)" % ARDOUR_TICKS_PER_QUARTER,
              instrument_per_start, instrument_per_start, " (not checked)" if allow_sounding else ""))
    checked = len(rows)
    failed = len([r for r in rows if r[4]])
    if failures:
        for f in failures:
            print("FAIL: " + f)
    print("%d passed, %d failed" % (checked - failed, failed))
    if failures and not report_only:
        return 1
    return 0


# ---------------------------------------------------------------------------
# The checker's own test: logs made up here, of a plug-in that plays the clip
# exactly and of plug-ins with the faults the check is there to catch.


def simulated_calls(name, block=1024, rolled=8 * SAMPLE_RATE, loop=(2 * 28800, 6 * 28800), stopped_after=4):
    """(position, length, rolling) of the calls of a roll as Ardour makes them:
    standing calls, rolling ones (split at the loop's end), standing ones."""
    calls = [(0 if name != "loop" else loop[0], block, 0)] * 3
    position = loop[0] if name == "loop" else 0
    done = 0
    while done < rolled:
        length = block
        if name == "loop" and position == loop[1]:
            position = loop[0]
        if name == "loop" and position + length > loop[1]:
            first = loop[1] - position
            calls.append((position, first, 1))
            position, length = loop[0], block - first
            done += first
        calls.append((position, length, 1))
        position += length
        done += length
    calls += [(position, block, 0)] * stopped_after
    return calls


def simulated_log(path, name, fault=None, pulse_shift=0):
    tempo = SCENARIOS[name][2]
    # constant-tempo: a plug-in that takes the first tempo for the whole roll
    reference = plugin_reference(tempo[:1] if fault == "constant-tempo" else tempo)
    if fault == "late-after-tempo-change":
        # a plug-in that keeps a few samples' error from the last tempo change on
        change = sample_at_quarter(tempo, tempo[-1][0])
        reference = [(s + 4 if s > change else s, k, ch, p) for s, k, ch, p in reference]
    skipped = set()
    calls = simulated_calls(name)
    lines = ["# rate 48000 block 1024 loop_start %d loop_end %d" % (2 * 28800, 6 * 28800), "S %s wall=8.0" % name]
    lines += ["Q %s %d %d" % (name, q, round(sample_at_quarter(tempo, q))) for q in range(21)]
    for track in ("control", "lv2"):
        sounding = {}
        first_roll = True
        previous_end = None
        for index, (position, length, rolling) in enumerate(calls):
            lines.append("C %s %s %d %d %d %d %d" % (name, track, index, position, length, rolling, 1000 * rolling))
            if not rolling and index == len(calls) - 4:
                # Ardour's note tracker on the probe's input ends, at the first
                # standing call, what that input left sounding at the stop,
                # whatever the plug-in sends in the same call.
                for (channel, pitch), n in sorted(sounding.items()):
                    if n > 0:
                        lines.append("E %s %s %d %d 0 3 %02x %02x 40" % (name, track, index, position, 0x80 | (channel - 1), pitch))
            out = []
            if track == "control":
                if rolling:
                    out += [(s - position + pulse_shift, k, ch, p) for s, k, ch, p in pulse_reference(position, position + length)]
            elif rolling:
                jumped = first_roll or position != previous_end
                if jumped or fault == "instrument-every-block":
                    out += [(0, "bank", 1, 0), (0, "program", 1, 40)]
                if fault == "ends-at-block-end" and not jumped:
                    # every block taken for a jump: sounding notes end at its start
                    for (ch, p), n in sorted(sounding.items()):
                        if n > 0:
                            out.append((0, "off", ch, p))
                            due = min(e for e in reference if e[1] == "off" and e[0] >= position and e not in skipped)
                            skipped.add(due)
                shift = 2 if fault == "shift" else 0
                out += [(s - position + shift, k, ch, p) for s, k, ch, p in reference
                        if position <= s < position + length and (s, k, ch, p) not in skipped]
                first_roll = False
                previous_end = position + length
            elif not first_roll and fault != "left-sounding":
                # the plug-in ends its notes when the transport stops
                out += [(0, "off", ch, p) for (ch, p), n in sounding.items() if n > 0]
            for offset, kind, channel, pitch in sorted(out):
                status = {"on": 0x90, "off": 0x80, "bank": 0xB0, "program": 0xC0}[kind] | (channel - 1)
                data = [status, pitch, NOTE_VELOCITY if kind == "on" else 0][:2 if kind == "program" else 3]
                lines.append("E %s %s %d %d %d %d %s" % (name, track, index, position, offset, len(data),
                                                         " ".join("%02x" % b for b in data)))
                if kind in ("on", "off"):
                    sounding[(channel, pitch)] = sounding.get((channel, pitch), 0) + (1 if kind == "on" else -1)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def selftest():
    import contextlib
    import io
    import tempfile

    cases = [
        # (scenario, fault, pulse shift, check options, expected exit status)
        ("steady", None, 0, {}, 0),
        ("tempo-change", None, 0, {}, 0),
        ("loop", None, 0, {}, 0),
        ("whole-ticks", None, 0, {}, 0),
        ("steady", "shift", 0, {}, 1),
        ("steady", "shift", 0, {"tolerance": 2}, 0),
        ("loop", "instrument-every-block", 0, {}, 1),
        ("steady", "left-sounding", 0, {}, 1),
        ("steady", "ends-at-block-end", 0, {}, 1),
        ("tempo-change", "constant-tempo", 0, {}, 1),
        ("odd-tempo-change", None, 0, {}, 0),
        ("odd-tempo-change", "late-after-tempo-change", 0, {}, 1),
        ("steady", "constant-tempo", 0, {}, 0),
        ("steady", "left-sounding", 0, {"allow_sounding": True}, 0),
        ("steady", None, 1, {}, 2),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for number, (name, fault, pulse_shift, options, want) in enumerate(cases, 1):
            path = os.path.join(work, "log%d" % number)
            simulated_log(path, name, fault, pulse_shift)
            # A stop in the middle of a note: the roll ends at 8 s, in the
            # note of quarter 13 at 100 bpm.
            args = {"tolerance": 1, "instrument_per_start": 1, "allow_sounding": False, "report_only": False}
            args.update(options)
            text = io.StringIO()
            with contextlib.redirect_stdout(text):
                try:
                    got = check(path, **args)
                except HarnessError:
                    got = 2
            verdict = "ok" if got == want else "WRONG"
            failed += got != want
            print("%-5s %-12s fault=%-22s pulse shift=%d %-26s exit %d (expected %d)" % (
                verdict, name, fault, pulse_shift, options or "", got, want))
            if got != want:
                print(text.getvalue())
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "selftest":
        return selftest()
    if len(sys.argv) == 3 and sys.argv[1] == "prepare":
        try:
            prepare(sys.argv[2])
        except (HarnessError, OSError, ET.ParseError) as e:
            print("ERROR: %s" % e, file=sys.stderr)
            return 2
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        parser = argparse.ArgumentParser(prog="ardour_host_sync.py check")
        parser.add_argument("log")
        parser.add_argument("--tolerance", type=int, default=int(os.environ.get("ARDOUR_SYNC_TOLERANCE", "1")))
        parser.add_argument("--instrument-per-start", type=int, default=1)
        parser.add_argument("--allow-sounding", action="store_true")
        parser.add_argument("--report-only", action="store_true")
        parser.add_argument("--strict", action="store_true")
        a = parser.parse_args(sys.argv[2:])
        try:
            return check(a.log, a.tolerance, a.instrument_per_start, a.allow_sounding, a.report_only, a.strict)
        except (HarnessError, OSError) as e:
            print("ERROR: %s" % e, file=sys.stderr)
            return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
