#pragma once

#include "ReferenceMidiReader.h"
#include "TestHelpers.h"
#include "midifiles/ClipData.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace brevora::test
{
using Bytes = std::vector<uint8_t>;

// Assembles Standard MIDI File bytes by hand, for comparison with what we write.
struct SmfBuilder
{
    static void vlq (Bytes& out, uint32_t v)
    {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = (uint8_t) (v & 0x7f);
        while ((v >>= 7) != 0)
            buf[n++] = (uint8_t) (0x80 | (v & 0x7f));
        while (n > 0)
            out.push_back (buf[--n]);
    }

    static void be (Bytes& out, uint32_t v, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out.push_back ((uint8_t) (v >> (8 * i)));
    }

    static Bytes header (int format, int tracks, int division)
    {
        Bytes b { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
        be (b, (uint32_t) format, 2);
        be (b, (uint32_t) tracks, 2);
        be (b, (uint32_t) division, 2);
        return b;
    }

    // A track chunk around the given events (delta times included).
    static Bytes track (const Bytes& events)
    {
        Bytes b { 'M', 'T', 'r', 'k' };
        be (b, (uint32_t) events.size(), 4);
        b.insert (b.end(), events.begin(), events.end());
        return b;
    }

    static Bytes name (const std::string& text)
    {
        Bytes b { 0x00, 0xff, 0x03, (uint8_t) text.size() };
        b.insert (b.end(), text.begin(), text.end());
        return b;
    }

    static Bytes endOfTrack (uint32_t delta)
    {
        Bytes b;
        vlq (b, delta);
        b.insert (b.end(), { 0xff, 0x2f, 0x00 });
        return b;
    }

    // A delta time followed by raw bytes.
    static Bytes at (uint32_t delta, std::initializer_list<uint8_t> bytes)
    {
        Bytes b;
        vlq (b, delta);
        b.insert (b.end(), bytes);
        return b;
    }
};

inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline Bytes bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

inline void writeBytes (const juce::File& f, const Bytes& b) { f.replaceWithData (b.data(), b.size()); }

// Runs a program and returns what it printed, or fails the test.
inline juce::String runProgram (const juce::StringArray& args, int* exitCode = nullptr)
{
    juce::ChildProcess p;
    if (!p.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << args.joinIntoString (" ");
        return {};
    }
    const auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    if (exitCode != nullptr)
        *exitCode = (int) p.getExitCode();
    return out;
}

// Debian's python with python3-mido, not whatever python is first on PATH.
inline juce::String runPython (const juce::String& script, const juce::StringArray& args = {})
{
    juce::StringArray all { "/usr/bin/python3", "-c", script };
    all.addArray (args);
    int code = -1;
    const auto out = runProgram (all, &code);
    EXPECT_EQ (code, 0) << out;
    return out;
}

// The events of every track as mido reads them, one line per message:
// "<track> <absolute tick> <message>", with the file's type and division first.
inline juce::StringArray midoEvents (const juce::File& file)
{
    const auto out = runPython (R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print("type", f.type, "division", f.ticks_per_beat)
for i, track in enumerate(f.tracks):
    t = 0
    for m in track:
        t += m.time
        fields = " ".join("%s=%s" % (k, v) for k, v in sorted(vars(m).items()) if k not in ("type", "time"))
        print(("%d %d %s%s %s" % (i, t, "meta " if m.is_meta else "", m.type, fields)).strip())
)",
                                { file.getFullPathName() });
    return juce::StringArray::fromLines (out.trim());
}

// What mido reads of each file, in one run: its timing, as lines
// "<track> <tick> tempo <bpm, two places>", "<track> <tick> meter <n>/<d>"
// and "<track> <tick> end" where each track ends; and its notes and other
// channel messages, as lines "<track> <tick> <message>".
struct MidoRead
{
    juce::StringArray timing, notes;
};

inline std::vector<MidoRead> midoReadAll (const juce::StringArray& paths)
{
    const auto out = runPython (R"(
import sys, mido
for path in sys.argv[1:]:
    print("file")
    f = mido.MidiFile(path)
    for i, track in enumerate(f.tracks):
        t = 0
        for m in track:
            t += m.time
            if m.type == 'set_tempo':
                print("T", i, t, 'tempo %.2f' % mido.tempo2bpm(m.tempo))
            elif m.type == 'time_signature':
                print("T", i, t, 'meter %d/%d' % (m.numerator, m.denominator))
            elif m.type == 'end_of_track':
                print("T", i, t, 'end')
            elif not m.is_meta:
                print("N", i, t, m.type, " ".join("%s=%s" % (k, v) for k, v in sorted(vars(m).items()) if k not in ("type", "time")))
)",
                                paths);
    std::vector<MidoRead> reads;
    for (const auto& line : juce::StringArray::fromLines (out.trim()))
    {
        if (line == "file")
            reads.emplace_back();
        else if (!reads.empty() && line.startsWith ("T "))
            reads.back().timing.add (line.substring (2));
        else if (!reads.empty() && line.startsWith ("N "))
            reads.back().notes.add (line.substring (2));
    }
    EXPECT_EQ (reads.size(), (size_t) paths.size()) << out;
    reads.resize ((size_t) paths.size());
    return reads;
}

inline juce::StringArray midoTiming (const juce::File& file) { return midoReadAll ({ file.getFullPathName() }).front().timing; }

// Writes the file that a python3-mido script builds as `f`; the file.
inline juce::File writeWithMido (const juce::File& file, const juce::String& python)
{
    runPython ("import sys, mido\n" + python + "\nf.save(sys.argv[1])\n", { file.getFullPathName() });
    return file;
}

inline std::ostream& operator<< (std::ostream& os, const MidiNote& n)
{
    return os << "{" << n.pitch << " " << n.startTick << " " << n.lengthTicks << " " << n.velocity << "}";
}

inline std::ostream& operator<< (std::ostream& os, const ClipData& c)
{
    os << "clip(track " << c.track << ", start " << c.startQ << ", length " << c.lengthQ << ":";
    for (const auto& n : c.notes)
        os << " " << n;
    for (const auto& e : c.controls)
        os << " [" << ControlEvent::typeName (e.type) << " " << e.tick << " " << e.number << " " << e.value << "]";
    return os << ")";
}

// The export's first track: its name, 120 bpm and 4/4.
inline Bytes conductorTrack()
{
    return SmfBuilder::track (SmfBuilder::name ("Conductor") + SmfBuilder::at (0, { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }) +
                              SmfBuilder::at (0, { 0xff, 0x58, 0x04, 0x04, 0x02, 0x01, 0x60 }) + SmfBuilder::endOfTrack (1));
}

// An export track with no notes: it ends after one bar.
inline Bytes emptyExportTrack (int t)
{
    return SmfBuilder::track (SmfBuilder::name ("Track " + std::to_string (t)) + SmfBuilder::endOfTrack (3841));
}
// A folder of its own in the temporary folder, removed with everything in it.
struct TempFolder
{
    juce::TemporaryFile dir;
    TempFolder() { dir.getFile().createDirectory(); }
    ~TempFolder() { dir.getFile().deleteRecursively(); }
    juce::File file (const juce::String& name) const { return dir.getFile().getChildFile (name); }
    juce::File operator/ (const char* name) const { return file (name); }
};

} // namespace brevora::test

namespace brevora
{
// How GoogleTest shows notes and clips in a failure.
inline void PrintTo (const MidiNote& n, std::ostream* os) { test::operator<< (*os, n); }
inline void PrintTo (const ClipRecord& c, std::ostream* os) { test::operator<< (*os, c); }
inline void PrintTo (const ControlEvent& e, std::ostream* os)
{
    *os << "[" << ControlEvent::typeName (e.type) << " " << e.tick << " " << e.number << " " << e.value << "]";
}
} // namespace brevora
