#!/usr/bin/python3
"""Helper for jalv_host_sync_test.sh.

  state DIR               writes an LV2 state directory (manifest.ttl, state.ttl)
                          that hands the plug-in a four-track arrangement
  check DUMP MARKS        reads jack_midi_dump's output and checks it against
                          that arrangement; MARKS holds "name line-count" pairs
                          noting how many dump lines existed at each step
"""

import os
import re
import sys

PLUGIN_URI = "urn:brevora:generator"
STATE_KEY = PLUGIN_URI + ":StateString"

SAMPLE_RATE = 48000
TEMPO_BPM = 120.0
FRAMES_PER_QUARTER = int(SAMPLE_RATE * 60 / TEMPO_BPM)  # 24000
BLOCK_FRAMES = 512  # the JACK server's period

XML_TEXT = (
    '<?xml version="1.0" encoding="UTF-8"?> '
    '<BrevoraVSTState numTracks="4" hostSync="1">'
    '<Clip track="1" startQ="0" lengthQ="4">'
    '<Note pitch="60" startTick="0" lengthTicks="480" velocity="100"/>'
    '<Note pitch="64" startTick="960" lengthTicks="480" velocity="90"/>'
    '<Note pitch="67" startTick="1920" lengthTicks="960" velocity="80"/>'
    '</Clip>'
    '<Clip track="2" startQ="4" lengthQ="4">'
    '<Note pitch="48" startTick="0" lengthTicks="7680" velocity="110"/>'
    '</Clip>'
    '</BrevoraVSTState>'
)

# The notes the arrangement above must produce: (channel, pitch, velocity, on quarter, off quarter).
# Track N plays on MIDI channel N; a clip's notes start at its startQ.
EXPECTED_NOTES = [
    (1, 60, 100, 0.0, 0.5),
    (1, 64, 90, 1.0, 1.5),
    (1, 67, 80, 2.0, 3.0),
    (2, 48, 110, 4.0, 12.0),  # long, so that the stop in roll 2 lands inside it even on a busy machine
]

# JUCE's MemoryBlock::toBase64Encoding: "<byte count>." followed by one
# character per 6 bits, the bits taken from the block least significant first,
# with JUCE's own alphabet (no padding).
JUCE_BASE64_TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data: bytes) -> str:
    num_chars = ((len(data) << 3) + 5) // 6
    bits = int.from_bytes(data, "little")
    chars = [JUCE_BASE64_TABLE[(bits >> (6 * i)) & 63] for i in range(num_chars)]
    return "%d.%s" % (len(data), "".join(chars))


def state_block() -> bytes:
    # JUCE's copyXmlToBinary layout: magic, text length, text, one zero byte.
    text = XML_TEXT.encode("utf-8")
    return (0x21324356).to_bytes(4, "little") + len(text).to_bytes(4, "little") + text + b"\0"


def turtle_string(s: str) -> str:
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_state(directory: str) -> None:
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "manifest.ttl"), "w", encoding="utf-8") as f:
        f.write(
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "\n"
            "<state.ttl>\n"
            "\ta pset:Preset ;\n"
            "\tlv2:appliesTo <%s> ;\n"
            "\trdfs:seeAlso <state.ttl> .\n" % PLUGIN_URI
        )
    with open(os.path.join(directory, "state.ttl"), "w", encoding="utf-8") as f:
        f.write(
            "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "\n"
            "<>\n"
            "\ta pset:Preset ;\n"
            "\tlv2:appliesTo <%s> ;\n"
            "\trdfs:label \"Brevora host sync test\" ;\n"
            "\tstate:state [\n"
            "\t\t<%s> %s\n"
            "\t] .\n" % (PLUGIN_URI, STATE_KEY, turtle_string(juce_base64(state_block())))
        )


# How far an event may sit from its frame. The arrangement's quarters fall on
# whole frames (24000 a quarter), so a plug-in that maps positions to frames
# exactly is never off; rounding in that mapping may move an event by one.
TOLERANCE_FRAMES = 0

DUMP_LINE = re.compile(r"^\s*(\d+):((?: [0-9a-f]{2})+)(?:\s|$)")


class Failure(Exception):
    pass


class Event:
    def __init__(self, line_number, frame, data):
        self.line_number = line_number
        self.frame = frame
        self.data = data
        status = data[0] if data else 0
        self.channel = (status & 0x0F) + 1
        kind = status & 0xF0
        if kind == 0x90 and len(data) == 3 and data[2] > 0:
            self.kind = "on"
        elif (kind == 0x80 and len(data) == 3) or (kind == 0x90 and len(data) == 3 and data[2] == 0):
            self.kind = "off"
        else:
            self.kind = "other"
        self.pitch = data[1] if len(data) > 1 else None
        self.velocity = data[2] if len(data) > 2 else None

    def __str__(self):
        bytes_text = " ".join("%02x" % b for b in self.data)
        if self.kind == "other":
            return "[%s] at frame %d" % (bytes_text, self.frame)
        what = "note-on " if self.kind == "on" else "note-off"
        return "%s ch %d pitch %d vel %d [%s] at frame %d" % (
            what, self.channel, self.pitch, self.velocity, bytes_text, self.frame)


def read_dump(path):
    events = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                continue
            m = DUMP_LINE.match(line)
            if not m:
                raise Failure("jack_midi_dump printed a line this test cannot read (line %d): %r" % (number, line))
            data = bytes(int(h, 16) for h in m.group(2).split())
            events.append(Event(number, int(m.group(1)), data))
    return events


def read_marks(path):
    marks = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, count = line.split()
            marks[name] = int(count)
    return marks


def expected_events(until_quarter=None):
    """(frame from the first note-on, kind, channel, pitch, velocity) in time order."""
    events = []
    for channel, pitch, velocity, on_q, off_q in EXPECTED_NOTES:
        if until_quarter is None or on_q <= until_quarter:
            events.append((round(on_q * FRAMES_PER_QUARTER), "on", channel, pitch, velocity))
        if until_quarter is None or off_q <= until_quarter:
            events.append((round(off_q * FRAMES_PER_QUARTER), "off", channel, pitch, None))
    return sorted(events, key=lambda e: e[0])


def describe(events):
    return "\n".join("    " + str(e) for e in events) if events else "    (nothing)"


def expect_nothing(events, what):
    if events:
        raise Failure("%s, yet the plug-in sent:\n%s" % (what, describe(events)))


def check_roll(name, events, expected):
    """Checks a roll's events against the expected ones, in order; returns the
    frame of the roll's first note-on and the largest deviation measured."""
    print("%s: %d events" % (name, len(events)))
    if not events:
        raise Failure("%s: the plug-in sent nothing while the transport rolled" % name)
    first = events[0]
    if (first.kind, first.channel, first.pitch) != (expected[0][1], expected[0][2], expected[0][3]):
        raise Failure("%s: the first event is %s, expected a note-on ch %d pitch %d" % (
            name, first, expected[0][2], expected[0][3]))
    origin = first.frame
    worst = 0
    deviations = []
    for i, (frame, kind, channel, pitch, velocity) in enumerate(expected):
        want = "%s ch %d pitch %d%s at frame %d" % (
            "note-on" if kind == "on" else "note-off", channel, pitch,
            "" if velocity is None else " vel %d" % velocity, frame)
        if i >= len(events):
            raise Failure("%s: missing %s; the plug-in sent only:\n%s" % (name, want, describe(events)))
        e = events[i]
        if (e.kind, e.channel, e.pitch) != (kind, channel, pitch) or (velocity is not None and e.velocity != velocity):
            raise Failure("%s: event %d is %s, expected %s; the roll:\n%s" % (name, i + 1, e, want, describe(events)))
        measured = e.frame - origin
        deviation = measured - frame
        deviations.append(deviation)
        worst = max(worst, abs(deviation))
        print("  %-40s expected frame %6d, measured %6d, deviation %+d" % (want.split(" at ")[0], frame, measured, deviation))
        if abs(deviation) > TOLERANCE_FRAMES:
            raise Failure("%s: %s came at frame %d (%+d frames off; at most %d allowed)" % (
                name, want.split(" at ")[0], measured, deviation, TOLERANCE_FRAMES))
    if len(events) > len(expected):
        raise Failure("%s: the plug-in sent more than the arrangement holds:\n%s" % (
            name, describe(events[len(expected):])))
    off_by = [d for d in deviations if d != 0]
    print("  %s: %d of %d events exactly on their frame%s" % (
        name, len(deviations) - len(off_by), len(deviations),
        "" if not off_by else "; the others off by %s" % ", ".join("%+d" % d for d in off_by)))
    return origin, worst


def check_pairs(name, events):
    """Every note-on has its note-off and nothing sounds at the end."""
    sounding = {}
    for e in events:
        key = (e.channel, e.pitch)
        if e.kind == "on":
            if key in sounding:
                raise Failure("%s: %s starts a note that already sounds" % (name, e))
            sounding[key] = e
        elif e.kind == "off":
            if key not in sounding:
                raise Failure("%s: %s ends a note that does not sound" % (name, e))
            del sounding[key]
    if sounding:
        raise Failure("%s: notes left sounding after the transport stopped:\n%s" % (
            name, describe(list(sounding.values()))))


def check(dump_path, marks_path):
    events = read_dump(dump_path)
    marks = read_marks(marks_path)
    names = ["play1", "before_stop1", "stopped1", "play2", "before_stop2", "stopped2"]
    for n in names:
        if n not in marks:
            raise Failure("the marks file lacks %r" % n)
    counts = [marks[n] for n in names]
    if counts != sorted(counts) or counts[-1] > len(events):
        raise Failure("the marks %s do not fit a dump of %d events" % (marks, len(events)))

    def part(a, b):
        return events[marks[a] if a else 0: marks[b] if b else len(events)]

    for e in events:
        if e.kind == "other":
            raise Failure("the plug-in sent something other than notes: %s" % e)

    expect_nothing(part(None, "play1"), "the transport had not started yet")

    # Roll 1: the whole arrangement up to the end of its last note.
    roll1 = part("play1", "stopped1")
    check_roll("roll 1", part("play1", "before_stop1"), expected_events())
    expect_nothing(part("before_stop1", "stopped1"), "roll 1: every note had ended when the transport stopped")
    check_pairs("roll 1", roll1)

    expect_nothing(part("stopped1", "play2"), "the transport was standing (and was moved back to frame 0)")

    # Roll 2: stopped while the track-2 note sounds.
    held = EXPECTED_NOTES[3]
    origin, _ = check_roll("roll 2", part("play2", "before_stop2"), expected_events(until_quarter=held[3]))
    at_stop = part("before_stop2", "stopped2")
    if len(at_stop) != 1:
        raise Failure("roll 2: when the transport stopped the plug-in should have ended the note ch %d pitch %d, "
                      "and only that; it sent:\n%s" % (held[0], held[1], describe(at_stop)))
    off = at_stop[0]
    if (off.kind, off.channel, off.pitch) != ("off", held[0], held[1]):
        raise Failure("roll 2: when the transport stopped the plug-in sent %s, expected a note-off ch %d pitch %d"
                      % (off, held[0], held[1]))
    measured = off.frame - origin
    on_frame = round(held[3] * FRAMES_PER_QUARTER)
    natural_end = round(held[4] * FRAMES_PER_QUARTER)
    # jack_midi_dump counts frames from its own first block, so this is the
    # note-off's place in its block.
    print("  note-off ch %d pitch %d at the stop: frame %d (the note started at %d and would have ended at %d;"
          " frame %d of its %d-frame block)" % (held[0], held[1], measured, on_frame, natural_end,
                                              off.frame % BLOCK_FRAMES, BLOCK_FRAMES))
    if not on_frame < measured < natural_end - TOLERANCE_FRAMES:
        raise Failure("roll 2: the held note ended at frame %d, not between its start (%d) and its own end (%d): "
                      "it did not end because the transport stopped" % (measured, on_frame, natural_end))
    check_pairs("roll 2", part("play2", "stopped2"))

    expect_nothing(events[marks["stopped2"]:], "the transport had stopped")
    print("PASS: host sync in jalv: %d events checked" % len(events))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "state":
        write_state(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        try:
            check(sys.argv[2], sys.argv[3])
        except Failure as failure:
            print("FAIL: %s" % failure, file=sys.stderr)
            sys.exit(1)
    else:
        sys.exit(__doc__)
