/*
 * Checks how a song's tempo and meter travel through MIDI files: out through the four writers,
 * with python3-mido as an independent reader, and back in through MidiManager, which reports them
 * in ReadDetails beside the clips. A SongTiming goes into each writer and the report can be turned
 * into one again, so the last test compares the two ends directly. The tests also hold that timing
 * does not alter the notes. File names are reused within a test's folder, so each file has to be
 * read before its name is written again.
 */
#include "MidiTestSupport.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/ArrangementFit.h"
#include "midifiles/ClipFiles.h"
#include "midifiles/MidiClipReader.h"
#include "midifiles/MidiFileWriting.h"
#include "midifiles/MidiManager.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brevora;
using namespace brevora::test;

namespace
{
using Folder = TempFolder;

// Keeps a clip's notes together with its place. A ClipView points at its notes, so the fixtures
// have to stay in scope and unchanged while views of them are in use.
struct ClipFixture
{
    int track, startQ, lengthQ;
    std::vector<MidiNote> notes;
};

// Makes one string of a listing, so a failure prints both sides whole and a missing or shifted
// line is easy to see.
juce::String joined (const juce::StringArray& lines) { return lines.joinIntoString ("\n"); }

// Every call writes the same name and replaces the file of the call before.
juce::File midoFile (const Folder& folder, const juce::String& python) { return writeWithMido (folder.file ("mido.mid"), python); }
} // namespace

// Every file the song writes carries its tempo and meter, as another program
// reads them: the export's conductor always, the clip files and Save MIDI's
// meter whenever the song is not 4/4 at 120 bpm. The notes stay where they
// were, and an empty export track ends after one bar of the song's meter.
TEST (MidiFileTiming, WrittenFilesCarryTheSongsMeterAndTempo)
{
    Folder folder;
    // Track 2 has no clip, so the export has to write an empty track between the two.
    const std::vector<ClipFixture> clips { { 1, 0, 4, { { 60, 0, 960, 100 } } }, { 3, 8, 4, { { 64, 0, 960, 90 } } } };
    const auto views = clipViewsOf (clips);

    struct Song
    {
        TimeSignature meter;
        double bpm;
        const char* tempo; // as mido gives it
        bool clipFilesCarryTiming;
        // At 960 ticks a quarter, a bar of 3/4 is 2880 ticks, 7/8 is 7 * 480 = 3360, 5/16 is 5 *
        // 240 = 1200 and 2/2 is 2 * 1920 = 3840.
        int emptyTrackEnd; // one bar + 1
    };
    // Songs that leave the default in tempo alone (4/4 at 90) or in meter alone (7/8 and 2/2 at
    // 120) show that either is enough for the clip files to carry both lines.
    const Song songs[] = {
        { { 3, 4 }, 90.0, "90.00", true, 2881 },    { { 7, 8 }, 120.0, "120.00", true, 3361 }, { { 6, 8 }, 140.5, "140.50", true, 2881 },
        { { 4, 4 }, 90.0, "90.00", true, 3841 },    { { 5, 16 }, 60.0, "60.00", true, 1201 },  { { 2, 2 }, 120.0, "120.00", true, 3841 },
        { { 4, 4 }, 120.0, "120.00", false, 3841 },
    };

    for (const auto& s : songs)
    {
        const SongTiming timing { s.meter, s.bpm };
        const auto meter = "meter " + s.meter.toString();
        const auto tempo = juce::String ("tempo ") + s.tempo;
        SCOPED_TRACE (meter + " " + tempo);
        // A clip file's lines: the tempo and meter first, where it carries them.
        const auto carried = [&] (const juce::StringArray& rest)
        {
            juce::StringArray lines;
            if (s.clipFilesCarryTiming)
                lines.addArray (juce::StringArray { "0 0 " + tempo, "0 0 " + meter });
            lines.addArray (rest);
            return lines;
        };

        struct Writer
        {
            const char* name;
            // Takes the timing as an argument, so the loop below can build the same clips with the
            // song's timing and with the default.
            std::function<juce::MidiFile (const SongTiming&)> build;
            juce::StringArray expected;
        };
        // A track with notes ends one tick after its last note. The clip at quarter 8 ends at 8 *
        // 960 + 960 = 8640, hence 8641 in the files that keep positions; the single clip file
        // starts at the clip itself and ends at 961. Save MIDI puts all clips in one track and
        // writes the tempo even at 120 bpm, but leaves out the meter of a 4/4, 120 bpm song.
        const Writer writers[] = {
            { "export",
              [&] (const SongTiming& t) { return ArrangementExport::build (3, views, t); },
              { "0 0 " + tempo, "0 0 " + meter, "0 1 end", "1 961 end", "2 " + juce::String (s.emptyTrackEnd) + " end", "3 8641 end" } },
            { "clip", [&] (const SongTiming& t) { return *ClipFiles::buildSingle (views[1], t); }, carried ({ "0 961 end" }) },
            { "clips", [&] (const SongTiming& t) { return ClipFiles::buildMulti (views, t); }, carried ({ "0 961 end", "1 8641 end" }) },
            { "Save MIDI",
              [&] (const SongTiming& t) { return *MidiManager::buildSaveFile (views, t); },
              s.clipFilesCarryTiming ? juce::StringArray { "0 0 " + tempo, "0 0 " + meter, "0 8641 end" }
                                     : juce::StringArray { "0 0 " + tempo, "0 8641 end" } },
        };
        // Each writer's file of this song, and of a 4/4 120 song beside it;
        // mido reads them all in one run.
        juce::StringArray paths;
        // Each writer adds two files, the song's timing first and the default second, which puts
        // them at 2 * i and 2 * i + 1 in the results. The checks below rely on this order.
        for (const auto& w : writers)
            for (const auto& t : { timing, SongTiming {} })
            {
                // The number of paths so far keeps the names apart, as in export0.mid, export1.mid
                // and clip2.mid. The next song overwrites them, after they have been read.
                const auto file = folder.file (juce::String (w.name) + juce::String (paths.size()) + ".mid");
                ASSERT_TRUE (MidiFileWriting::writeAtomically (w.build (t), file)) << w.name;
                paths.add (file.getFullPathName());
            }
        // The result has one entry for each path even if the script fails, so the indexing below
        // stays in range.
        const auto reads = midoReadAll (paths);
        for (size_t i = 0; i < std::size (writers); ++i)
        {
            const auto& song = reads[2 * i];
            const auto& plain = reads[2 * i + 1];
            EXPECT_EQ (joined (song.timing), joined (writers[i].expected)) << writers[i].name;
            // Guards the comparison below, which two empty listings would pass.
            EXPECT_FALSE (song.notes.isEmpty()) << writers[i].name;
            EXPECT_EQ (joined (song.notes), joined (plain.notes)) << writers[i].name;
        }
    }
}

// A 4/4, 120 bpm song writes the files it wrote before songs had a meter,
// whichever way its timing is handed in.
TEST (MidiFileTiming, A44At120SongWritesTheSameBytes)
{
    const std::vector<ClipFixture> clips { { 1, 0, 4, { { 60, 0, 960, 100 } } }, { 2, 4, 4, { { 62, 480, 480, 80 } } } };
    const auto views = clipViewsOf (clips);
    // The default written out, to show that the writers go by the values and not by whether a
    // timing was passed.
    const SongTiming spelled { { 4, 4 }, 120.0 };

    struct Case
    {
        const char* name;
        juce::MidiFile before, now;
    };
    const Case cases[] = {
        { "export", ArrangementExport::build (3, views), ArrangementExport::build (3, views, spelled) },
        { "clip", *ClipFiles::buildSingle (views[1]), *ClipFiles::buildSingle (views[1], spelled) },
        { "clips", ClipFiles::buildMulti (views), ClipFiles::buildMulti (views, spelled) },
        { "Save MIDI", *MidiManager::buildSaveFile (views, 120), *MidiManager::buildSaveFile (views, spelled) },
    };
    Folder folder;
    for (const auto& c : cases)
    {
        // Both names are reused, so after a failed write the comparison could see the file of the
        // case before. ASSERT stops the test there.
        ASSERT_TRUE (MidiFileWriting::writeAtomically (c.before, folder.file ("before.mid")));
        ASSERT_TRUE (MidiFileWriting::writeAtomically (c.now, folder.file ("now.mid")));
        EXPECT_EQ (bytesOf (folder.file ("now.mid")), bytesOf (folder.file ("before.mid"))) << c.name;
    }
}

// The reader reports a file's first meter and tempo (the earliest, in any
// track) and whether it changes them later, at which bar of its first meter;
// the clips it reads stay the same.
TEST (MidiFileTiming, TheReaderReportsTheFirstMeterAndTempoAndLaterChanges)
{
    Folder folder;
    struct Case
    {
        const char* name;
        const char* python; // builds `f`; a note in its last track
        std::optional<TimeSignature> meter;
        std::optional<double> tempo;
        bool meterChanges, tempoChanges;
        int changeBar; // 0: none
    };
    // The bar is the tick of the first change divided by the length of a bar, rounded down, plus
    // 1. Bars of 3/4 at 480 ticks are 1440 long, so tick 5760 opens bar 5. Bars of 7/8 at 960 are
    // 3360 long, so tick 7000 lies 280 ticks into bar 3. Where both change, the tempo at 3840
    // comes before the meter at 7680 and gives bar 2. Tempos are in microseconds a quarter: 400000
    // is 60,000,000 / 400,000 = 150 bpm.
    const Case cases[] = {
        { "neither", "f = mido.MidiFile(ticks_per_beat=480)", std::nullopt, std::nullopt, false, false, 0 },
        { "a tempo alone",
          "f = mido.MidiFile(ticks_per_beat=480); c = mido.MidiTrack(); f.tracks.append(c); c.append(mido.MetaMessage('set_tempo', "
          "tempo=mido.bpm2tempo(90)))",
          std::nullopt,
          90.0,
          false,
          false,
          0 },
        { "3/4 at 90 in a conductor track",
          "f = mido.MidiFile(ticks_per_beat=480); c = mido.MidiTrack(); f.tracks.append(c)\n"
          "c += [mido.MetaMessage('time_signature', numerator=3, denominator=4), mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90))]",
          TimeSignature { 3, 4 },
          90.0,
          false,
          false,
          0 },
        { "the same meter and tempo again later change nothing",
          "f = mido.MidiFile(ticks_per_beat=960); c = mido.MidiTrack(); f.tracks.append(c)\n"
          "c += [mido.MetaMessage('time_signature', numerator=6, denominator=8), mido.MetaMessage('set_tempo', tempo=400000),\n"
          "      mido.MetaMessage('time_signature', numerator=6, denominator=8, time=5760), mido.MetaMessage('set_tempo', tempo=400000)]",
          TimeSignature { 6, 8 },
          150.0,
          false,
          false,
          0 },
        { "a meter change at the fifth bar of 3/4 (480 ticks)",
          "f = mido.MidiFile(ticks_per_beat=480); c = mido.MidiTrack(); f.tracks.append(c)\n"
          "c += [mido.MetaMessage('time_signature', numerator=3, denominator=4), mido.MetaMessage('set_tempo', tempo=500000),\n"
          "      mido.MetaMessage('time_signature', numerator=4, denominator=4, time=5760)]",
          TimeSignature { 3, 4 },
          120.0,
          true,
          false,
          5 },
        { "a tempo change in another track, in the third bar of 7/8",
          "f = mido.MidiFile(ticks_per_beat=960); c = mido.MidiTrack(); f.tracks.append(c)\n"
          "c += [mido.MetaMessage('time_signature', numerator=7, denominator=8), mido.MetaMessage('set_tempo', "
          "tempo=mido.bpm2tempo(100))]\n"
          "u = mido.MidiTrack(); f.tracks.append(u); u.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(80), time=7000))",
          TimeSignature { 7, 8 },
          100.0,
          false,
          true,
          3 },
        { "the earliest in any track is the first; the other a change",
          "f = mido.MidiFile(ticks_per_beat=480); c = mido.MidiTrack(); f.tracks.append(c)\n"
          "c.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=960))\n"
          "u = mido.MidiTrack(); f.tracks.append(u)\n"
          "u += [mido.MetaMessage('time_signature', numerator=2, denominator=4), mido.MetaMessage('set_tempo', tempo=600000, time=1920)]",
          TimeSignature { 2, 4 },
          100.0,
          true,
          false,
          2 },
        { "both change, the tempo first",
          "f = mido.MidiFile(ticks_per_beat=960); c = mido.MidiTrack(); f.tracks.append(c)\n"
          "c += [mido.MetaMessage('time_signature', numerator=4, denominator=4), mido.MetaMessage('set_tempo', tempo=500000),\n"
          "      mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(60), time=3840), mido.MetaMessage('time_signature', numerator=3, "
          "denominator=4, time=3840)]",
          TimeSignature { 4, 4 },
          120.0,
          true,
          true,
          2 },
        { "meters a song cannot hold and a tempo of zero are passed over",
          "f = mido.MidiFile(ticks_per_beat=480); c = mido.MidiTrack(); f.tracks.append(c)\n"
          "c += [mido.MetaMessage('time_signature', numerator=5, denominator=32), mido.MetaMessage('time_signature', numerator=40, "
          "denominator=4),\n"
          "      mido.MetaMessage('set_tempo', tempo=0), mido.MetaMessage('time_signature', numerator=5, denominator=8, time=240)]",
          TimeSignature { 5, 8 },
          std::nullopt,
          false,
          false,
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case gets a last track with one note, from tick 100 to 480, because loadMidiFile
        // returns false for a file without notes.
        const auto file = midoFile (folder,
                                    juce::String (c.python) +
                                        "\nn = mido.MidiTrack(); f.tracks.append(n)\n"
                                        "n += [mido.Message('note_on', note=60, velocity=90, time=100), mido.Message('note_off', note=60, "
                                        "time=380)]");
        MidiManager manager;
        std::vector<ClipData> withDetails, without;
        MidiClipReader::ReadDetails details;
        ASSERT_TRUE (manager.loadMidiFile (file, withDetails, nullptr, nullptr, &details));
        // A second load without details shows that asking for the timing does not change the
        // clips.
        ASSERT_TRUE (manager.loadMidiFile (file, without));
        EXPECT_EQ (withDetails, without);

        const auto& t = details.timing;
        EXPECT_EQ (t.meter, c.meter);
        EXPECT_EQ (t.tempo.has_value(), c.tempo.has_value());
        // 90 bpm is 666,666.67 microseconds a quarter, which a file can hold only as a whole
        // number. This expects the reader to give back 90 and not the nearby value that the stored
        // number works out to.
        if (t.tempo && c.tempo)
            EXPECT_DOUBLE_EQ (*t.tempo, *c.tempo);
        EXPECT_EQ (t.meterChanges, c.meterChanges);
        EXPECT_EQ (t.tempoChanges, c.tempoChanges);
        EXPECT_EQ (t.changesLater(), c.changeBar > 0);
        if (c.changeBar > 0)
            EXPECT_EQ (t.firstChangeBar(), c.changeBar);
        // What the song takes: 4/4 and 120 bpm where the file says nothing.
        EXPECT_EQ (t.songTiming(), SongTiming (c.meter.value_or (TimeSignature {}), c.tempo.value_or (120.0)));
        // Meter and tempo fall back separately: the file with a tempo alone gives 5/8 at 90 here,
        // not 5/8 at 70.
        EXPECT_EQ (t.songTiming (SongTiming ({ 5, 8 }, 70.0)),
                   SongTiming (c.meter.value_or (TimeSignature { 5, 8 }), c.tempo.value_or (70.0)));
    }
}

// A file the song wrote comes back with the song's meter and tempo, whichever
// file it is; a 4/4, 120 bpm song's clip file says nothing (the MIDI default).
TEST (MidiFileTiming, TheSongsOwnFilesReadBackItsTiming)
{
    Folder folder;
    const std::vector<ClipFixture> clips { { 1, 0, 4, { { 60, 0, 960, 100 } } }, { 2, 4, 4, { { 62, 0, 960, 100 } } } };
    const auto views = clipViewsOf (clips);
    // 132.25 bpm is about 453,686.2 microseconds a quarter, so this tempo too has to survive being
    // stored as a whole number. The last entry is the default timing.
    const SongTiming songs[] = { { { 3, 4 }, 90.0 }, { { 7, 8 }, 132.25 }, { { 6, 8 }, 60.0 }, {} };
    for (const auto& timing : songs)
    {
        SCOPED_TRACE (timing.firstMeter().toString() + " " + SongTiming::tempoText (timing.firstTempo()));
        const std::pair<const char*, juce::MidiFile> files[] = {
            { "export", ArrangementExport::build (2, views, timing) },
            { "clip", *ClipFiles::buildSingle (views[0], timing) },
            { "clips", ClipFiles::buildMulti (views, timing) },
            { "Save MIDI", *MidiManager::buildSaveFile (views, timing) },
        };
        for (const auto& [name, midi] : files)
        {
            const auto file = folder.file ("own.mid");
            ASSERT_TRUE (MidiFileWriting::writeAtomically (midi, file));
            MidiManager manager;
            std::vector<ClipData> read;
            MidiClipReader::ReadDetails details;
            ASSERT_TRUE (manager.loadMidiFile (file, read, nullptr, nullptr, &details)) << name;
            // For the default song the clip files hold no timing and Save MIDI holds only the
            // tempo. songTiming fills in what is absent, so the comparison holds for them too.
            EXPECT_EQ (details.timing.songTiming(), timing) << name;
            // The check above sees only the first meter and tempo; this one catches a writer that
            // puts a different one further on.
            EXPECT_FALSE (details.timing.changesLater()) << name;
        }
    }
}
