// Controller events in the MIDI files written (export, clip files, Save MIDI)
// and read (Load MIDI, drops), checked against python3-mido as an independent
// writer and reader, and what the score text leaves out of them.
#include "MidiTestSupport.h"
#include "engine/Instruments.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/ArrangementFit.h"
#include "midifiles/ClipFiles.h"
#include "midifiles/MidiClipReader.h"
#include "midifiles/MidiFileWriting.h"
#include "midifiles/MidiManager.h"
#include "score/ScoreCommand.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace brevora;
using namespace brevora::test;
using B = SmfBuilder;

namespace
{
using Type = ControlType;

using Folder = TempFolder;

// The file written and read back through Load MIDI's path.
std::vector<ClipData> writtenAndLoaded (const juce::MidiFile& midi, const juce::File& file)
{
    EXPECT_TRUE (MidiFileWriting::writeAtomically (midi, file));
    MidiManager manager;
    std::vector<ClipData> clips;
    EXPECT_TRUE (manager.loadMidiFile (file, clips));
    return clips;
}

std::vector<ClipData> loaded (const juce::File& file, MidiClipReader::Result* why = nullptr)
{
    MidiManager manager;
    std::vector<ClipData> clips;
    manager.loadMidiFile (file, clips, why);
    return clips;
}

const MidiNote middleC { 60, 0, 960, 100 };
} // namespace

// Every writer puts each event of a clip at the clip's start plus its tick, on
// the clip's channel, and Load MIDI reads them back into the clip of that
// track: every kind at its extremes, events at a note's tick, events past the
// clip's end (written where they are, as notes past it are).
TEST (ControllerFiles, EveryWriterCarriesTheEventsBack)
{
    struct Row
    {
        const char* what;
        std::vector<ControlEvent> events; // of the first clip; a note starts at its tick 0
    };
    const Row rows[] = {
        { "control changes at their extremes",
          { { 0, Type::controlChange, 1, 0 }, { 10, Type::controlChange, 119, 127 }, { 960, Type::controlChange, 64, 127 } } },
        { "pitch bend at both ends and the centre",
          { { 0, Type::pitchBend, 0, -8192 }, { 480, Type::pitchBend, 0, 8191 }, { 959, Type::pitchBend, 0, 0 } } },
        { "channel pressure", { { 5, Type::channelPressure, 0, 0 }, { 6, Type::channelPressure, 0, 127 } } },
        { "several at one tick, in their order",
          { { 0, Type::pitchBend, 0, 300 }, { 0, Type::controlChange, 64, 127 }, { 0, Type::channelPressure, 0, 64 } } },
        { "past the clip's end", { { 100, Type::controlChange, 7, 90 }, { 3840 + 960, Type::controlChange, 7, 10 } } },
        { "controllers 0 and 32, which select a bank only before a program change",
          { { 0, Type::controlChange, 0, 5 }, { 0, Type::controlChange, 32, 9 }, { 480, Type::controlChange, 0, 127 } } },
    };
    Folder folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const std::vector<ClipRecord> clips { { 2, 4, 4, { middleC }, false, row.events },
                                              { 3, 8, 4, { middleC }, false, { { 0, Type::pitchBend, 0, 100 } } } };
        const auto views = clipViewsOf (clips);

        struct Written
        {
            const char* writer;
            juce::MidiFile midi;
            std::vector<int> tracks, starts; // of the clips read back
        };
        const Written written[] = {
            { "export", ArrangementExport::build (4, views), { 3, 4 }, { 4, 8 } }, // the conductor is track 1
            { "Save MIDI", *MidiManager::buildSaveFile (views, 120), { 2, 3 }, { 4, 8 } },
            { "selected clips", ClipFiles::buildMulti (views), { 1, 2 }, { 0, 4 } },
            { "one clip", *ClipFiles::buildSingle (views.front()), { 1 }, { 0 } },
        };
        for (const auto& w : written)
        {
            SCOPED_TRACE (w.writer);
            const auto back = writtenAndLoaded (w.midi, folder.file ("clips.mid"));
            ASSERT_EQ (back.size(), w.tracks.size());
            for (size_t i = 0; i < back.size(); ++i)
            {
                EXPECT_EQ (back[i].track, w.tracks[i]);
                EXPECT_EQ (back[i].startQ, w.starts[i]);
                EXPECT_EQ (back[i].notes, clips[i].notes);
                EXPECT_EQ (back[i].controls, clips[i].controls);
                // The clip covers its events: none lies at or past its end.
                for (const auto& e : back[i].controls)
                    EXPECT_LT (e.tick, back[i].lengthQ * TicksPerQuarter);
            }
        }
    }
}

// The bytes of a clip file: each kind of message with its status, its data
// bytes (pitch bend as value + 8192, LSB first), and the events of the note's
// tick before its note-on.
TEST (ControllerFiles, TheBytesWritten)
{
    const std::vector<ClipRecord> clip { { 5,
                                           2,
                                           4,
                                           { middleC },
                                           false,
                                           { { 0, Type::pitchBend, 0, 0 },
                                             { 0, Type::controlChange, 64, 127 },
                                             { 480, Type::channelPressure, 0, 90 },
                                             { 600, Type::pitchBend, 0, -8192 },
                                             { 700, Type::pitchBend, 0, 8191 },
                                             { 2000, Type::controlChange, 1, 5 } } } };
    const auto midi = ClipFiles::buildSingle (clipViewsOf (clip).front());
    ASSERT_TRUE (midi.has_value());
    juce::MemoryOutputStream out;
    ASSERT_TRUE (midi->writeTo (out, 1));
    const auto* data = static_cast<const uint8_t*> (out.getData());
    const Bytes written (data, data + out.getDataSize());

    const auto expected =
        B::header (1, 1, 960) + B::track (B::at (0, { 0xe0, 0x00, 0x40 }) + B::at (0, { 0xb0, 64, 127 }) + B::at (0, { 0x90, 60, 100 }) +
                                          B::at (480, { 0xd0, 90 }) + B::at (120, { 0xe0, 0x00, 0x00 }) + B::at (100, { 0x7f, 0x7f }) +
                                          B::at (260, { 0x80, 60, 0 }) + B::at (1040, { 0xb0, 1, 5 }) + B::endOfTrack (1));
    EXPECT_EQ (written, expected);
}

// Our export as mido reads it: every event at its tick on its track's
// channel, the controller events of a note's tick before its note-on and
// after the note-off of a note ending there.
TEST (ControllerFiles, OurExportAsMidoReadsIt)
{
    const std::vector<ClipRecord> clips { { 2,
                                            4,
                                            4,
                                            { middleC, { 62, 960, 960, 90 } },
                                            false,
                                            { { 0, Type::pitchBend, 0, -8192 },
                                              { 0, Type::controlChange, 64, 127 },
                                              { 480, Type::channelPressure, 0, 90 },
                                              { 960, Type::pitchBend, 0, 8191 },
                                              { 3940, Type::controlChange, 1, 5 } } } };
    Folder folder;
    const auto file = folder.file ("export.mid");
    ASSERT_TRUE (MidiFileWriting::writeAtomically (ArrangementExport::build (2, clipViewsOf (clips)), file));

    juce::StringArray track2;
    for (const auto& line : midoEvents (file))
        if (line.startsWith ("2 "))
            track2.add (line);
    EXPECT_EQ (track2,
               (juce::StringArray { "2 0 meta track_name name=Track 2",
                                    "2 3840 pitchwheel channel=1 pitch=-8192",
                                    "2 3840 control_change channel=1 control=64 value=127",
                                    "2 3840 note_on channel=1 note=60 velocity=100",
                                    "2 4320 aftertouch channel=1 value=90",
                                    "2 4800 note_off channel=1 note=60 velocity=0",
                                    "2 4800 pitchwheel channel=1 pitch=8191",
                                    "2 4800 note_on channel=1 note=62 velocity=90",
                                    "2 5760 note_off channel=1 note=62 velocity=0",
                                    "2 7780 control_change channel=1 control=1 value=5",
                                    "2 7781 meta end_of_track" }));
}

// Files written by mido with every kind of event on two channels load into the
// clips of the tracks they belong to, at their ticks (rescaled to 960 a
// quarter), with their values; program changes, bank selects (0 and 32) and
// channel mode messages (120..127) are not controller events of a clip.
TEST (ControllerFiles, FilesFromMidoLoadIntoClips)
{
    // Channel 1 (mido's 0) and channel 2 (mido's 1) events, at 480 ticks a quarter.
    const char* events = R"(
def events(ch, base):
    return [mido.Message('control_change', channel=ch, control=0, value=0, time=0),
            mido.Message('control_change', channel=ch, control=32, value=0, time=0),
            mido.Message('program_change', channel=ch, program=40, time=0),
            mido.Message('control_change', channel=ch, control=7, value=base, time=240),
            mido.Message('pitchwheel', channel=ch, pitch=-8192, time=0),
            mido.Message('note_on', channel=ch, note=60 + ch, velocity=100, time=0),
            mido.Message('aftertouch', channel=ch, value=127, time=120),
            mido.Message('pitchwheel', channel=ch, pitch=8191, time=120),
            mido.Message('control_change', channel=ch, control=121, value=0, time=0),
            mido.Message('control_change', channel=ch, control=119, value=1, time=0),
            mido.Message('note_off', channel=ch, note=60 + ch, time=240)]
)";
    const std::vector<ControlEvent> expectedEvents1 { { 480, Type::controlChange, 7, 20 },
                                                      { 480, Type::pitchBend, 0, -8192 },
                                                      { 720, Type::channelPressure, 0, 127 },
                                                      { 960, Type::pitchBend, 0, 8191 },
                                                      { 960, Type::controlChange, 119, 1 } };
    auto expectedEvents2 = expectedEvents1;
    expectedEvents2[0].value = 30;

    struct Case
    {
        const char* what;
        const char* python; // builds `f`
        std::vector<ClipData> expected;
    };
    const Case cases[] = {
        { "a track for each channel",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=480)
for ch, base in ((0, 20), (1, 30)):
    t = mido.MidiTrack(); f.tracks.append(t); t += events(ch, base))",
          { { 1, 0, 2, { { 60, 480, 960, 100 } }, false, expectedEvents1 },
            { 2, 0, 2, { { 61, 480, 960, 100 } }, false, expectedEvents2 } } },
        { "one track of both channels, split by channel",
          R"(f = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
a, b = events(0, 20), events(1, 30)
for x, y in zip(a, b):
    y.time = 0
    t += [x, y])",
          { { 1, 0, 2, { { 60, 480, 960, 100 } }, false, expectedEvents1 },
            { 2, 0, 2, { { 61, 480, 960, 100 } }, false, expectedEvents2 } } },
        { "the clip starts at the quarter of its first event when that comes before its first note",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('control_change', control=64, value=127, time=1000), mido.Message('note_on', note=60, velocity=100, time=1000),
      mido.Message('note_off', note=60, time=480), mido.Message('control_change', control=64, value=0, time=0)])",
          { { 1,
              2,
              4,
              { { 60, 2080, 960, 100 } },
              false,
              { { 80, Type::controlChange, 64, 127 }, { 3040, Type::controlChange, 64, 0 } } } } },
        { "a track of controller events alone is a clip of them",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
n = mido.MidiTrack(); f.tracks.append(n); n += [mido.Message('note_on', note=50, velocity=90, time=0), mido.Message('note_off', note=50, time=960)]
c = mido.MidiTrack(); f.tracks.append(c); c += [mido.Message('program_change', program=3, time=0), mido.Message('pitchwheel', pitch=-1, time=4000)])",
          { { 1, 0, 1, { { 50, 0, 960, 90 } } }, { 2, 4, 1, {}, false, { { 160, Type::pitchBend, 0, -1 } } } } },
    };
    Folder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.file ("mido.mid");
        runPython (juce::String ("import sys, mido\n") + events + c.python + "\nf.save(sys.argv[1])\n", { file.getFullPathName() });
        MidiClipReader::Result why {};
        EXPECT_EQ (loaded (file, &why), c.expected);
        EXPECT_EQ (why, MidiClipReader::Result::clips);
    }
}

// Controllers 0 and 32 are lanes like any other. Only as the bank select of a
// program change (the next event of their channel, past other bank selects,
// is the program change) do they choose the instrument instead.
TEST (ControllerFiles, ControllersZeroAnd32AreLanesUnlessTheySelectABank)
{
    // Our own files of a violin track: its bank select and program change at
    // tick 0, then the lanes' events of that tick.
    const std::vector<ControlEvent> lanes { { 0, Type::controlChange, 0, 5 },
                                            { 0, Type::controlChange, 32, 9 },
                                            { 480, Type::controlChange, 0, 127 } };
    const std::vector<ClipRecord> clips { { 2, 4, 4, { middleC }, false, lanes } };
    auto views = clipViewsOf (clips);
    const auto violin = Instruments::idForName ("Violino");
    views[0].instrument = violin;
    Folder folder;
    const std::pair<const char*, juce::MidiFile> written[] = {
        { "export", ArrangementExport::build (4, views) },
        { "Save MIDI", *MidiManager::buildSaveFile (views, 120) },
        { "selected clips", ClipFiles::buildMulti (views) },
        { "one clip", *ClipFiles::buildSingle (views.front()) },
    };
    for (const auto& [writer, midi] : written)
    {
        SCOPED_TRACE (writer);
        const auto file = folder.file ("lanes.mid");
        const auto back = writtenAndLoaded (midi, file);
        ASSERT_EQ (back.size(), 1u);
        EXPECT_EQ (back[0].notes, clips[0].notes);
        EXPECT_EQ (back[0].controls, lanes);
        std::vector<ClipData> again;
        std::vector<int> instruments;
        ASSERT_TRUE (MidiManager().loadMidiFile (file, again, nullptr, &instruments));
        ASSERT_GE (instruments.size(), (size_t) back[0].track);
        EXPECT_EQ (instruments[(size_t) back[0].track - 1], violin);
    }

    // Files of another writer, at 480 ticks a quarter, on one channel.
    struct Case
    {
        const char* what;
        const char* messages; // of the one track
        std::vector<ControlEvent> expected;
    };
    const Case cases[] = {
        { "without a program change they are lanes",
          "cc(0, 5), cc(32, 9), on(), cc(0, 127, 480), off(480)",
          { { 0, Type::controlChange, 0, 5 }, { 0, Type::controlChange, 32, 9 }, { 960, Type::controlChange, 0, 127 } } },
        { "right before their program change they select its bank; the lanes after it stay",
          "cc(0, 0), cc(32, 1), pc(40), cc(0, 7), cc(32, 8), on(), off(480)",
          { { 0, Type::controlChange, 0, 7 }, { 0, Type::controlChange, 32, 8 } } },
        { "before a program change later in the song they select its bank",
          "on(), cc(7, 90), off(480), cc(32, 2), cc(0, 3), pc(5), on(), off(480)",
          { { 0, Type::controlChange, 7, 90 } } },
        { "a program change on another channel takes no bank select of this one",
          "cc(0, 3), mido.Message('program_change', channel=1, program=5), on(), off(480)",
          { { 0, Type::controlChange, 0, 3 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeWithMido (folder.file ("mido.mid"),
                                         R"(
def cc(n, v, time=0): return mido.Message('control_change', control=n, value=v, time=time)
def pc(p): return mido.Message('program_change', program=p)
def on(): return mido.Message('note_on', note=60, velocity=100)
def off(time): return mido.Message('note_off', note=60, time=time)
f = mido.MidiFile(type=1, ticks_per_beat=480); t = mido.MidiTrack(); f.tracks.append(t)
t += [)" + juce::String (c.messages) + "]");
        const auto back = loaded (file);
        ASSERT_EQ (back.size(), 1u);
        EXPECT_EQ (back[0].track, 1);
        EXPECT_EQ (back[0].controls, c.expected);
    }
}

// A file of more controller events than an arrangement keeps is refused as
// a whole, as one of too many notes is.
TEST (ControllerFiles, AFileOfTooManyEventsIsRefused)
{
    Bytes events;
    const int perTrack = MaxArrangementControls / 2 + 1;
    events.reserve ((size_t) perTrack * 3 + 8);
    events.insert (events.end(), { 0x00, 0xb0, 1, 0 });
    for (int i = 1; i < perTrack; ++i)
        events.insert (events.end(), { 0x00, 1, (uint8_t) (i & 0x7f) }); // running status
    const auto track = B::track (events + B::endOfTrack (0));
    Folder folder;
    const auto file = folder.file ("many.mid");
    writeBytes (file, B::header (1, 2, 960) + track + track);
    MidiClipReader::Result why {};
    EXPECT_TRUE (loaded (file, &why).empty());
    EXPECT_EQ (why, MidiClipReader::Result::tooLarge);

    writeBytes (file, B::header (1, 1, 960) + track);
    EXPECT_EQ (loaded (file, &why).at (0).controls.size(), (size_t) perTrack);
    EXPECT_EQ (why, MidiClipReader::Result::clips);
}

// Fitting loaded clips into the editor and placing a dropped clip treat the
// events as they treat notes: left out with their clip, cut at the end, moved
// with the clip's start; and the report counts them.
TEST (ControllerFiles, FittingKeepsEventsWithTheirNotes)
{
    std::vector<ClipData> clips { { 20, 0, 4, { middleC }, false, { { 0, Type::controlChange, 1, 1 } } },
                                  { 1, 8, 8, { middleC }, false, { { 100, Type::pitchBend, 0, 5 }, { 3840, Type::pitchBend, 0, 6 } } },
                                  { 2, 20, 4, { middleC }, false, { { 0, Type::channelPressure, 0, 7 } } } };
    const auto report = ArrangementFit::fit (clips, 16, 12);
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_EQ (clips[0].controls, (std::vector<ControlEvent> { { 100, Type::pitchBend, 0, 5 } }));
    EXPECT_EQ (report.describe (16, 12),
               (juce::StringArray { "1 clip on tracks above 16 left out (1 note, 1 controller event): the editor has 16 tracks.",
                                    "1 clip starting after the timeline's end (bar 3) left out (1 note, 1 controller event).",
                                    "1 clip cut at the timeline's end (bar 3): 0 notes, 1 controller event after it left out, 0 notes "
                                    "shortened to end there." }));

    // Re-based on the bar of its first event, which comes before its first note.
    const ClipData dropped { 1, 5, 4, { { 60, 960, 960, 100 } }, false, { { 480, Type::controlChange, 64, 127 } } };
    const auto rebased = ArrangementFit::fromBarOfFirstNote (dropped);
    EXPECT_EQ (rebased.startQ, 4);
    EXPECT_EQ (rebased.notes, (std::vector<MidiNote> { { 60, 1920, 960, 100 } }));
    EXPECT_EQ (rebased.controls, (std::vector<ControlEvent> { { 1440, Type::controlChange, 64, 127 } }));

    auto cut = rebased;
    int controlsLeftOut = 0;
    EXPECT_EQ (ArrangementFit::keepNotesStartingWithin (cut, 1, &controlsLeftOut), 1);
    EXPECT_EQ (controlsLeftOut, 1);
    EXPECT_TRUE (cut.controls.empty());
}

// --to-score cannot write controller events: a NOTE line counts them by kind.
// A file without them gives no such line; one of them alone has no score.
TEST (ControllerFiles, ScoreTextNamesWhatItLeavesOut)
{
    Folder folder;
    const auto run = [&] (const char* name, std::string& err)
    {
        std::ostringstream out, errors;
        const int status = ScoreCommand::run ({ "--to-score", name }, out, errors, folder.dir.getFile());
        err = errors.str();
        return status;
    };
    runPython (R"(import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('control_change', control=64, value=127, time=0), mido.Message('control_change', control=1, value=3, time=0),
      mido.Message('control_change', control=20, value=3, time=0), mido.Message('pitchwheel', pitch=100, time=0),
      mido.Message('note_on', note=60, velocity=100, time=0), mido.Message('aftertouch', value=9, time=480),
      mido.Message('pitchwheel', pitch=0, time=0), mido.Message('control_change', control=64, value=0, time=120),
      mido.Message('control_change', control=64, value=127, time=100), mido.Message('note_off', note=60, time=260)]
u = mido.MidiTrack(); f.tracks.append(u)
u += [mido.Message('note_on', channel=1, note=64, velocity=100, time=0), mido.Message('note_off', channel=1, note=64, time=960)]
w = mido.MidiTrack(); f.tracks.append(w)
w += [mido.Message('control_change', channel=2, control=7, value=100, time=0)]
f.save(sys.argv[1])
p = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); p.tracks.append(t)
t += [mido.Message('note_on', note=60, velocity=100, time=0), mido.Message('note_off', note=60, time=960)]
p.save(sys.argv[2])
o = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); o.tracks.append(t)
t += [mido.Message('pitchwheel', pitch=100, time=0)]
o.save(sys.argv[3]))",
               { folder.file ("with.mid").getFullPathName(),
                 folder.file ("plain.mid").getFullPathName(),
                 folder.file ("only.mid").getFullPathName() });

    std::string err;
    EXPECT_EQ (run ("with.mid", err), ScoreCommand::ExitOk);
    EXPECT_EQ (err,
               "NOTE: 9 controller events not written, a score holds only notes: 1 CC1 (modulation), 1 CC7 (volume), 1 CC20, "
               "3 CC64 (sustain), 2 pitch bend, 1 channel pressure\n");

    EXPECT_EQ (run ("plain.mid", err), ScoreCommand::ExitOk);
    EXPECT_EQ (err, "");

    EXPECT_EQ (run ("only.mid", err), ScoreCommand::ExitFailed);
    EXPECT_EQ (err.rfind ("ERROR: Failed to read ", 0), 0u) << err;
}
