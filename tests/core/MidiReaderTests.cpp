/*
 * Checks what MIDI files turn into when they are read as clips, and what happens to the caller's
 * list when reading fails. The input comes from python3-mido scripts, from bytes put together by
 * hand, from random sequences and from the program's own export. Some tests load a file through
 * MidiManager; the others work on MidiClipReader directly, and two of them compare its clips with
 * those of referenceReadClips. Expected note times are at 960 ticks a quarter, whatever division
 * the file uses, and count from the start of the clip.
 */
#include "MidiTestSupport.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/MidiClipReader.h"
#include "midifiles/MidiFileWriting.h"
#include "midifiles/MidiManager.h"

#include <gtest/gtest.h>

#include <random>

using namespace brevora;
using namespace brevora::test;
using B = SmfBuilder;

namespace
{
using Folder = TempFolder;

// Uses a new MidiManager and an empty list on every call, so nothing the manager holds carries
// over from one case to the next. The clips come back even when loading fails; a test that cares
// about the outcome passes ok, which receives loadMidiFile's return value.
std::vector<ClipData> load (const juce::File& f, bool* ok = nullptr)
{
    MidiManager manager;
    std::vector<ClipData> clips;
    const bool result = manager.loadMidiFile (f, clips);
    if (ok != nullptr)
        *ok = result;
    return clips;
}
} // namespace

// Files written by another program (python3-mido) load into the clips the
// reading rules describe.
TEST (MidiReader, FilesFromAnotherWriter)
{
    Folder folder;
    // The scripts only build f. The loop below adds the import and the save, so a new case has to
    // leave its file in a variable of that name.
    struct Case
    {
        const char* name;
        const char* python; // builds `f`, a mido.MidiFile
        // In ClipData's order: track, start and length in quarters, the notes, a flag and the
        // controller events. A note is pitch, start tick inside the clip, length in ticks and
        // velocity. The comparison also pins the order in which clips and notes come out.
        std::vector<ClipData> expected;
    };
    // In the first case 240 and 480 file ticks at 480 a quarter become 480 and 960. The note ends
    // at 1440, so the clip's length rounds up to 2 quarters. In the second, tick 3840 at 960 a
    // quarter is quarter 4, and 961 ticks already need 2 quarters. A clip starts on a whole
    // quarter: a note at tick 8160 gives a clip at quarter 8 (tick 7680) with the note 480 ticks
    // into it.
    const Case cases[] = {
        { "format 0 at 480 ticks",
          R"(f = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', note=60, velocity=90, time=240), mido.Message('note_off', note=60, time=480)])",
          { { 1, 0, 2, { { 60, 480, 960, 90 } } } } },
        { "format 1: a conductor track gives no clip, tracks keep their numbers",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
c = mido.MidiTrack(); f.tracks.append(c); c.append(mido.MetaMessage('set_tempo', tempo=400000))
a = mido.MidiTrack(); f.tracks.append(a); a += [mido.Message('note_on', note=62, velocity=80, time=3840), mido.Message('note_off', note=62, time=961)]
e = mido.MidiTrack(); f.tracks.append(e); e.append(mido.MetaMessage('track_name', name='empty'))
b = mido.MidiTrack(); f.tracks.append(b); b += [mido.Message('note_on', channel=5, note=70, velocity=100, time=0), mido.Message('note_off', channel=5, note=70, time=960)])",
          { { 2, 4, 2, { { 62, 0, 961, 80 } } }, { 4, 0, 1, { { 70, 0, 960, 100 } } } } },
        { "velocity-0 note-ons end notes",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', note=60, velocity=100, time=0), mido.Message('note_on', note=60, velocity=0, time=480),
      mido.Message('note_on', note=64, velocity=70, time=0), mido.Message('note_on', note=64, velocity=0, time=480)])",
          { { 1, 0, 1, { { 60, 0, 480, 100 }, { 64, 480, 480, 70 } } } } },
        { "same pitch on two channels of a track beside another: both end at the first note-off",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', channel=0, note=60, velocity=100, time=0), mido.Message('note_on', channel=1, note=60, velocity=100, time=100),
      mido.Message('note_off', channel=0, note=60, time=100), mido.Message('note_off', channel=1, note=60, time=100)]
u = mido.MidiTrack(); f.tracks.append(u)
u += [mido.Message('note_on', note=72, velocity=90, time=0), mido.Message('note_off', note=72, time=960)])",
          { { 1, 0, 1, { { 60, 0, 200, 100 }, { 60, 100, 100, 100 } } }, { 2, 0, 1, { { 72, 0, 960, 90 } } } } },
        // A file whose only track with notes uses several channels (a format
        // 0 file, or our own Save MIDI) comes in as one clip a channel, on the
        // track of that number, each note ended by a note-off of its channel.
        { "the only track with notes on two channels: a clip a channel",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', channel=0, note=60, velocity=100, time=0), mido.Message('note_on', channel=1, note=60, velocity=100, time=100),
      mido.Message('note_off', channel=0, note=60, time=100), mido.Message('note_off', channel=1, note=60, time=100)])",
          { { 1, 0, 1, { { 60, 0, 200, 100 } } }, { 2, 0, 1, { { 60, 100, 200, 100 } } } } },
        { "a format 0 file on channels 3 and 10, with a conductor track before it",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=480)
c = mido.MidiTrack(); f.tracks.append(c)
c += [mido.MetaMessage('set_tempo', tempo=500000, time=0)]
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', channel=9, note=36, velocity=110, time=960), mido.Message('note_on', channel=2, note=64, velocity=80, time=0),
      mido.Message('note_off', channel=9, note=36, time=240), mido.Message('note_off', channel=2, note=64, time=240)])",
          { { 3, 2, 1, { { 64, 0, 960, 80 } } }, { 10, 2, 1, { { 36, 0, 480, 110 } } } } },
        // The channels of every event count, controller events as well as
        // notes: what Save MIDI writes of a track with notes and one of
        // controller events alone comes back as the two clips it was.
        { "the only track with notes on one channel and controller events on another: a clip a channel",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.MetaMessage('set_tempo', tempo=500000), mido.Message('control_change', channel=0, control=7, value=100),
      mido.Message('note_on', channel=0, note=60, velocity=100), mido.Message('control_change', channel=1, control=10, value=20, time=480),
      mido.Message('note_off', channel=0, note=60, time=480), mido.Message('pitchwheel', channel=1, pitch=-300)])",
          { { 1, 0, 1, { { 60, 0, 960, 100 } }, false, { { 0, ControlType::controlChange, 7, 100 } } },
            { 2, 0, 2, {}, false, { { 480, ControlType::controlChange, 10, 20 }, { 960, ControlType::pitchBend, 0, -300 } } } } },
        { "controller events alone on two channels: a clip a channel",
          R"(f = mido.MidiFile(type=0, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('control_change', channel=4, control=1, value=9, time=960), mido.Message('aftertouch', channel=5, value=3)])",
          { { 5, 1, 1, {}, false, { { 0, ControlType::controlChange, 1, 9 } } },
            { 6, 1, 1, {}, false, { { 0, ControlType::channelPressure, 0, 3 } } } } },
        // A format 1 file of one track is what Save MIDI writes: its one
        // channel is the track it came from. Another program's format 0
        // file of one channel is a clip on track 1, as its single track.
        { "a format 1 file of one track on channel 3 alone: on track 3",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.MetaMessage('set_tempo', tempo=500000), mido.Message('note_on', channel=2, note=64, velocity=90, time=8160),
      mido.Message('note_off', channel=2, note=64, time=960)])",
          { { 3, 8, 2, { { 64, 480, 960, 90 } } } } },
        { "a format 0 file on channel 3 alone: on track 1",
          R"(f = mido.MidiFile(type=0, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.MetaMessage('set_tempo', tempo=500000), mido.Message('note_on', channel=2, note=64, velocity=90, time=8160),
      mido.Message('note_off', channel=2, note=64, time=960)])",
          { { 1, 8, 2, { { 64, 480, 960, 90 } } } } },
        { "a format 1 file of a conductor and one track on channel 3: the tracks keep their numbers",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
c = mido.MidiTrack(); f.tracks.append(c); c.append(mido.MetaMessage('set_tempo', tempo=500000))
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', channel=2, note=64, velocity=90, time=8160), mido.Message('note_off', channel=2, note=64, time=960)])",
          { { 2, 8, 2, { { 64, 480, 960, 90 } } } } },
        { "same pitch twice on one channel before one note-off",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', note=60, velocity=100, time=0), mido.Message('note_on', note=60, velocity=50, time=480),
      mido.Message('note_off', note=60, time=480)])",
          { { 1, 0, 1, { { 60, 0, 480, 100 }, { 60, 480, 480, 50 } } } } },
        { "notes without an end or of no length are dropped; the clip starts at its first note's quarter",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=960)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.Message('note_on', note=72, velocity=100, time=1920), mido.Message('note_off', note=72, time=0),
      mido.Message('note_on', note=74, velocity=100, time=960), mido.Message('note_off', note=74, time=960),
      mido.Message('note_on', note=76, velocity=100, time=0)])",
          { { 1, 3, 1, { { 74, 0, 960, 100 } } } } },
        { "tracks keep their entries: a late one, one off the beat, one after leading rests",
          R"(f = mido.MidiFile(type=1, ticks_per_beat=480)
a = mido.MidiTrack(); f.tracks.append(a); a += [mido.Message('note_on', note=48, velocity=100, time=3840), mido.Message('note_off', note=48, time=1920)]
b = mido.MidiTrack(); f.tracks.append(b); b += [mido.Message('note_on', channel=1, note=64, velocity=100, time=240), mido.Message('note_off', channel=1, note=64, time=240),
      mido.Message('note_on', channel=1, note=67, velocity=100, time=240), mido.Message('note_off', channel=1, note=67, time=240)]
c = mido.MidiTrack(); f.tracks.append(c); c += [mido.Message('note_on', channel=2, note=72, velocity=100, time=1920), mido.Message('note_off', channel=2, note=72, time=480)])",
          { { 1, 8, 4, { { 48, 0, 3840, 100 } } },
            { 2, 0, 2, { { 64, 480, 480, 100 }, { 67, 1440, 480, 100 } } },
            { 3, 4, 1, { { 72, 0, 960, 100 } } } } },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.file ("case.mid");
        // The path is the script's only argument, hence sys.argv[1]. runPython fails the test when
        // the script exits with an error, so a broken script shows up as such and not only as
        // wrong clips.
        runPython (juce::String ("import sys, mido\n") + c.python + "\nf.save(sys.argv[1])\n", { file.getFullPathName() });
        // Starts as false, so the check at the end passes only if load stored a success.
        bool ok = false;
        EXPECT_EQ (load (file, &ok), c.expected) << c.name;
        EXPECT_TRUE (ok) << c.name;
    }
}

// Covers two encodings where the exact bytes matter: events that leave out a repeated status byte,
// and a division word that counts frames instead of quarters.
TEST (MidiReader, HandAssembledFiles)
{
    Folder folder;
    // Running status, and frame-based (SMPTE) timing read as 480 ticks per quarter.
    const auto running = B::header (0, 1, 960) + B::track (B::at (0, { 0x90, 60, 100 }) + B::at (0, { 64, 90 }) + B::at (960, { 60, 0 }) +
                                                           B::at (480, { 64, 0 }) + B::endOfTrack (0));
    // A division word with its top bit set means frame timing: 0xe7 is -25 as a signed byte, for
    // 25 frames a second, and 0x28 is 40 ticks a frame. With 480 ticks taken as a quarter, the
    // note-on at 480 lands on quarter 1 and the 240 ticks to its note-off become 480.
    const auto smpte =
        B::header (0, 1, 0xe728) + B::track (B::at (480, { 0x91, 67, 100 }) + B::at (240, { 0x81, 67, 0 }) + B::endOfTrack (0));

    struct Case
    {
        const char* name;
        Bytes bytes;
        std::vector<ClipData> expected;
    };
    // In the first file the events after the first note-on have no status byte and still count as
    // 0x90. Velocity 0 ends note 60 at tick 960 and note 64 at 960 + 480 = 1440, so the clip needs
    // 2 quarters. The SMPTE note is on channel 2, yet its clip is on track 1, because a format 0
    // file of one channel is read as a single track.
    const Case cases[] = {
        { "running status", running, { { 1, 0, 2, { { 60, 0, 960, 100 }, { 64, 0, 1440, 90 } } } } },
        { "SMPTE", smpte, { { 1, 1, 1, { { 67, 0, 480, 100 } } } } },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.file ("case.mid");
        writeBytes (file, c.bytes);
        EXPECT_EQ (load (file), c.expected) << c.name;
    }
}

// Every input here must make loadMidiFile return false, but the list ends up in one of two states.
// A file that cannot be used leaves the caller's clips in place, while one that reads well and has
// no notes empties the list.
TEST (MidiReader, FailuresLeaveTheListAlone)
{
    Folder folder;
    // A clip that none of the files could produce, so an untouched list can be told from a
    // replaced one. Its numbers mean nothing beyond that.
    const std::vector<ClipData> before { { 7, 0, 1, { { 1, 2, 3, 4 } } } };

    // A tick beyond what 960 ticks per quarter can hold in 32 bits: at 1 tick
    // per quarter, quarter 2,300,000 is tick 2,208,000,000 after rescaling.
    auto far = B::header (0, 1, 1);
    // The note is complete, with its note-off one tick later, so only its time can cause the
    // failure: 2,208,000,000 is above 2,147,483,647, the largest signed 32-bit value.
    Bytes events = B::at (2300000, { 0x90, 60, 100 }) + B::at (1, { 0x80, 60, 0 }) + B::endOfTrack (0);
    far = far + B::track (events);

    // A well-formed track that holds just a name: it parses, but gives no clip.
    const auto notes = B::header (0, 1, 960) + B::track (B::at (0, { 0xff, 0x03, 0x01, 'x' }) + B::endOfTrack (0));

    struct Case
    {
        const char* name;
        std::optional<Bytes> bytes; // nothing: the file does not exist
        bool listCleared;
    };
    // The truncated track announces 100 bytes and brings two, a delta time and a status byte.
    const Case cases[] = {
        { "missing file", std::nullopt, false },
        { "not MIDI", Bytes { 'h', 'e', 'l', 'l', 'o' }, false },
        { "truncated chunk", B::header (0, 1, 960) + Bytes { 'M', 'T', 'r', 'k', 0, 0, 0, 100, 0, 0x90 }, false },
        { "times that cannot be represented", far, false },
        { "no notes", notes, true },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.file ("case.mid");
        // Removes what the case before wrote. The missing file case needs the path to be free,
        // wherever it stands in the table.
        file.deleteFile();
        if (c.bytes)
            writeBytes (file, *c.bytes);
        // A fresh copy for each case, because loading may clear it.
        auto list = before;
        bool ok = true;
        MidiManager manager;
        ok = manager.loadMidiFile (file, list);
        EXPECT_FALSE (ok) << c.name;
        EXPECT_EQ (list.empty(), c.listCleared) << c.name;
        // Being non-empty is not enough: a list with clips added or replaced would pass the check
        // above.
        if (!c.listCleared)
        {
            EXPECT_EQ (list, before) << c.name;
        }
    }

    // A file beyond the size bound is not read at all.
    const auto huge = folder.file ("huge.mid");
    {
        // The inner scope destroys the stream, which writes out its buffer and closes the file,
        // before the load below opens it.
        juce::FileOutputStream out (huge);
        // 14 bytes are the whole header: 8 for the chunk's name and size, 6 for format, track
        // count and division.
        out.write (B::header (0, 1, 960).data(), 14);
        // One MiB of zeros written 33 times makes a file of 33 MiB and 14 bytes. It has to stay
        // above the reader's size bound, so raise the count along with the bound.
        std::vector<char> zeros (1 << 20);
        for (int i = 0; i < 33; ++i)
            out.write (zeros.data(), zeros.size());
    }
    auto list = before;
    EXPECT_FALSE (MidiManager().loadMidiFile (huge, list));
    EXPECT_EQ (list, before);
}

// The one-pass pairing gives exactly what a search forward from every note-on
// gives, on files full of colliding pitches, channels and velocity-0 note-offs.
TEST (MidiReader, LinearPairingMatchesTheSearch)
{
    // The standard defines the sequence of std::mt19937, so a fixed seed gives the same files on
    // every run and the round number in a failure is enough to find it again. Adding or removing a
    // draw shifts all the draws after it.
    std::mt19937 rng (1234);
    for (int round = 0; round < 60; ++round)
    {
        juce::MidiFile source;
        // Four divisions in ticks per quarter and one in SMPTE form. The last is negative as a
        // short, which sends it to the else branch below; 25 frames of 40 ticks are the same
        // format spelled out.
        const short formats[] = { 960, 480, 96, 1, (short) 0xe728 };
        source.setTicksPerQuarterNote (960);
        if (const auto f = formats[rng() % 5]; f > 0)
            source.setTicksPerQuarterNote (f);
        else
            source.setSmpteTimeFormat (25, 40);

        // There is always at least one track and never more than four. Both matter: when only one
        // track has notes, a note-off ends notes of its own channel, while among several such
        // tracks it ends those of its pitch on either channel.
        for (int t = 0; t < 1 + (int) (rng() % 4); ++t)
        {
            juce::MidiMessageSequence seq;
            double time = 0;
            for (int i = 0; i < (int) (rng() % 300); ++i)
            {
                // At least a third of the steps are expected to add nothing, so events often share
                // a tick. Their order in the track then matters, and notes of no length come up.
                time += (double) (rng() % 3 == 0 ? 0 : rng() % 500);
                // Four pitches on two channels keep the choice small, so notes of the same pitch
                // often overlap, within a channel and across the two.
                const int pitch = 60 + (int) (rng() % 4);
                const int channel = 1 + (int) (rng() % 2);
                switch (rng() % 3)
                {
                    case 0:
                        // The velocity is 1 to 127. With 0 this would be a note-off, which the
                        // default branch covers.
                        seq.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) (1 + rng() % 127)), time);
                        break;
                    case 1:
                        seq.addEvent (juce::MidiMessage::noteOff (channel, pitch), time);
                        break;
                    default:
                        seq.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 0), time);
                        break;
                }
            }
            source.addTrack (seq);
        }

        juce::MemoryOutputStream bytes;
        source.writeTo (bytes, 1);
        // The false means that the stream does not copy the data, so bytes has to outlive it.
        juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
        juce::MidiFile read;
        // The true has JUCE match note-ons with note-offs as it reads. Both readers below get this
        // one parsed object, so parsing cannot be the cause of a difference between them.
        ASSERT_TRUE (read.readFrom (in, true));

        std::vector<ClipData> ours;
        const auto result = MidiClipReader::readClips (read, ours);
        const auto expected = referenceReadClips (read);
        EXPECT_EQ (ours, expected) << "round " << round;
        // Rounds without a single finished note count too: the result must be clips exactly when
        // the reference found some.
        EXPECT_EQ (result == MidiClipReader::Result::clips, !expected.empty());
    }
}

// Our own export read back: one clip per arrangement track with notes, one
// track number higher (the conductor is track 1), each where its notes were
// (a clip's leading silence is not kept).
TEST (MidiReader, OurExportReadsBack)
{
    // A ClipView holds the address of its note list, so a and b have to live as long as clips
    // does.
    const std::vector<MidiNote> a { { 60, 0, 960, 100 } }, b { { 64, 480, 480, 80 }, { 67, 960, 961, 90 } };
    const std::vector<ClipView> clips { { 1, 4, 4, &a }, { 3, 8, 4, &b } };
    Folder folder;
    const auto file = folder.file ("export.mid");
    // The export has four tracks, of which 2 and 4 have no clip. Track 3 reads back as 4 only
    // because the empty track 2 is written as well.
    ASSERT_TRUE (MidiFileWriting::writeAtomically (ArrangementExport::build (4, clips), file));
    // Lengths are worked out anew from the notes. The first clip was 4 quarters long and comes
    // back as 1. The second ends at 960 + 961 = 1921 ticks, one more than 2 quarters, so it comes
    // back as 3; it still starts at 8, since its first note lies inside that quarter.
    const std::vector<ClipData> expected { { 2, 4, 1, { { 60, 0, 960, 100 } } },
                                           { 4, 8, 3, { { 64, 480, 480, 80 }, { 67, 960, 961, 90 } } } };
    EXPECT_EQ (load (file), expected);
}

// A damaged file whose data bytes leave 0..127 is read without reaching
// outside the reader's tables: a note number no instrument has is left out
// (and counted), a velocity beyond 127 is kept to 127.
TEST (MidiReader, NoteNumbersBeyondTheRange)
{
    // 0xc8 is key 200 and 0xd0 is velocity 208, both above the 127 that a data byte may hold. Key
    // 60 sounds for 240 ticks at 480 a quarter, which makes 480 in the clip.
    const auto bytes =
        B::header (0, 1, 480) + B::track (B::at (0, { 0x90, 0xc8, 0x5a }) + B::at (0, { 0x90, 0x3c, 0xd0 }) +
                                          B::at (240, { 0x80, 0xc8, 0x00 }) + B::at (0, { 0x80, 0x3c, 0x00 }) + B::endOfTrack (0));
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in, true));
    std::vector<ClipData> clips;
    MidiClipReader::ReadDetails details;
    ASSERT_EQ (MidiClipReader::readClips (midi, clips, &details), MidiClipReader::Result::clips);
    EXPECT_EQ (clips, referenceReadClips (midi));
    EXPECT_EQ (clips, (std::vector<ClipData> { { 1, 0, 1, { { 60, 0, 480, 127 } } } }));
    // The note on key 200 counts once, although both its note-on and its note-off are out of
    // range.
    EXPECT_EQ (details.droppedNotes, 1);
    EXPECT_EQ (MidiManager::droppedNotesText (details), "1 note with key numbers beyond 127 (a damaged file) left out.");
}

// What each track selects before its first note comes back as the menu entry
// with that sound: our own export's instruments, and a hand-made file's.
TEST (MidiReader, InstrumentsEachTrackSelects)
{
    const std::vector<MidiNote> a { { 60, 0, 960, 100 } };
    // The first clip keeps the instrument a ClipView starts with, which must read back as 0. All
    // four can share one note list, as only their instruments differ.
    std::vector<ClipView> clips { { 1, 0, 4, &a }, { 2, 0, 4, &a }, { 3, 0, 4, &a }, { 4, 0, 4, &a } };
    clips[1].instrument = Instruments::idForName ("Violoncello");
    clips[2].instrument = Instruments::idForName ("Percussioni"); // a drum kit reads back as the first drum entry
    clips[3].instrument = Instruments::idForName ("Mandolino");
    Folder folder;
    const auto exported = folder.file ("export.mid");
    ASSERT_TRUE (MidiFileWriting::writeAtomically (ArrangementExport::build (4, clips), exported));
    const auto midi = MidiClipReader::loadFile (exported);
    // ASSERT and not EXPECT, because the next step dereferences the optional.
    ASSERT_TRUE (midi.has_value());
    // There is one entry for each track of the file, the conductor included, so four clips give
    // five entries and arrangement track n is found at index n.
    EXPECT_EQ (
        MidiClipReader::instrumentsOf (*midi),
        (std::vector<int> {
            0, 0, Instruments::idForName ("Violoncello"), Instruments::idForName ("Tamburi"), Instruments::idForName ("Mandolino") }));

    // A program change after the first note, or one with no menu entry, selects nothing.
    const auto bytes =
        B::header (1, 3, 960) +
        B::track (B::at (0, { 0xc0, 73 }) + B::at (0, { 0x90, 60, 100 }) + B::at (960, { 0x80, 60, 0 }) + B::endOfTrack (0)) +
        B::track (B::at (0, { 0x91, 60, 100 }) + B::at (0, { 0xc1, 40 }) + B::at (960, { 0x81, 60, 0 }) + B::endOfTrack (0)) +
        B::track (B::at (0, { 0xc2, 9 }) + B::at (0, { 0x92, 60, 100 }) + B::at (960, { 0x82, 60, 0 }) + B::endOfTrack (0));
    const auto file = folder.file ("hand.mid");
    writeBytes (file, bytes);
    const auto hand = MidiClipReader::loadFile (file);
    ASSERT_TRUE (hand.has_value());
    // In the second track the program change shares tick 0 with the note-on but follows it, so the
    // order of events decides and not the tick. Program 9 in the third track comes in time but has
    // no menu entry. Both cases give 0.
    EXPECT_EQ (MidiClipReader::instrumentsOf (*hand), (std::vector<int> { Instruments::idForName ("Flauto"), 0, 0 }));
}
