#include "MidiTestSupport.h"
#include "ScoreTestSupport.h"
#include "midifiles/ArrangementFit.h"
#include "midifiles/MidiClipReader.h"
#include "score/ScoreClips.h"
#include "score/ScoreMidiWriter.h"
#include "score/ScoreParser.h"
#include "score/ScoreReport.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
ParsedScore parsed (const std::string& text)
{
    ScoreParser parser;
    ParsedScore score;
    EXPECT_TRUE (parser.parseScore (juce::String::fromUTF8 (text.c_str()), score)) << parser.getFailure().describe();
    return score;
}

std::vector<ClipData> clipsOf (const std::string& text)
{
    std::vector<ClipData> clips;
    EXPECT_EQ (ScoreClips::clipsOf (parsed (text), clips), ScoreClips::Result::clips);
    return clips;
}

// What the arrangement reader makes of the score's MIDI file.
std::vector<ClipData> clipsOfTheFile (const ParsedScore& score)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (ScoreMidiWriter::writeToMemory (score, bytes).wasOk());
    std::vector<ClipData> clips;
    MidiClipReader::readClips (readMidi (bytes), clips);
    return clips;
}
} // namespace

// A score's clips lie where its music does: tracks stay aligned with each
// other and with the bar lines.
TEST (ImportInPlace, ScoreClipsKeepTheirEntries)
{
    struct Case
    {
        const char* name;
        std::string score;
        std::vector<ClipData> expected;
    };
    const Case cases[] = {
        { "a late entry in bar 2", block ("Vc", "1/4", 2, 3, { "|C3| - - -" }), { { 1, 8, 4, { { 48, 0, 3840, 100 } } } } },
        { "leading rests", block ("A", "1/8", 0, 1, { "_ _ _ |E4| - _ _ _" }), { { 1, 1, 2, { { 64, 480, 960, 100 } } } } },
        { "an off-beat first note",
          block ("A", "1/16", 1, 2, { "_ _ _ |G4| - - - - _ _ _ _ _ _ _ _" }),
          { { 1, 4, 2, { { 67, 720, 1200, 100 } } } } },
        { "two instruments entering apart",
          block ("A", "1/4", 0, 1, { "_ _ |C4| -" }) + block ("B", "1/4", 1, 2, { "_ |D4| - -" }),
          { { 1, 2, 2, { { 60, 0, 1920, 100 } } }, { 2, 5, 3, { { 62, 0, 2880, 100 } } } } },
        // The arrangement holds notes, not a MIDI stream: overlapping voices on
        // one pitch keep both notes whole.
        { "two voices on one pitch",
          block ("A", "1/4", 0, 1, { "|C4| - - _", "voice: 2", "_ |C4| - -" }, 2),
          { { 1, 0, 4, { { 60, 0, 2880, 100 }, { 60, 960, 2880, 100 } } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (clipsOf (c.score), c.expected);
    }
}

// The clips as a MIDI stream carries them: a note ends where the next note of
// its pitch begins, if that comes first.
std::vector<ClipData> asStreamed (std::vector<ClipData> clips)
{
    for (auto& clip : clips)
        for (auto& n : clip.notes)
            for (const auto& other : clip.notes)
                if (other.pitch == n.pitch && other.startTick > n.startTick && other.startTick < n.startTick + n.lengthTicks)
                    n.lengthTicks = other.startTick - n.startTick;
    return clips;
}

// Track numbers start at 1: a score needs as many tracks as the number of its
// last instrument with notes (one an instrument for every example score).
TEST (ImportInPlace, TheTracksAScoreNeeds)
{
    const auto a = block ("A", "1/4", 0, 1, { "|C4|" });
    const auto silent = block ("Silent", "1/4", 0, 1, { "_" });
    struct Case
    {
        const char* what;
        std::string text;
        int tracks;
    };
    const Case cases[] = {
        { "one instrument", a, 1 },
        { "two", a + block ("B", "1/8", 0, 1, { "- |E4| - -" }), 2 },
        { "an empty instrument between two", a + silent + block ("C", "1/4", 0, 1, { "|G4|" }), 3 },
        { "an empty instrument last: no clip needs its track", a + silent, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScoreReport::tracksNeeded (clipsOf (c.text)), c.tracks) << c.what;

    const auto examples = juce::File (BREVORA_EXAMPLES_DIR).findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_FALSE (examples.isEmpty());
    for (const auto& example : examples)
    {
        const auto score = parsed (example.loadFileAsString().toStdString());
        EXPECT_EQ (ScoreReport::tracksNeeded (clipsOf (example.loadFileAsString().toStdString())), (int) score.instruments.size())
            << example.getFileName();
    }
}

// The score's own clips are what the arrangement reader makes of the score's
// MIDI file, but for overlapping notes of one pitch, which the clips keep
// whole (string-quartet.txt has one) and the file interleaves soundly.
TEST (ImportInPlace, ScoreClipsMatchReadingTheFile)
{
    const auto examples = juce::File (BREVORA_EXAMPLES_DIR).findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_FALSE (examples.isEmpty());
    for (const auto& example : examples)
    {
        SCOPED_TRACE (example.getFileName());
        const auto score = parsed (example.loadFileAsString().toStdString());
        std::vector<ClipData> ours;
        ASSERT_EQ (ScoreClips::clipsOf (score, ours), ScoreClips::Result::clips);
        EXPECT_EQ (asStreamed (ours), clipsOfTheFile (score));
    }
}

TEST (ImportInPlace, FittingToTheEditor)
{
    const MidiNote n { 60, 0, 960, 100 };
    struct Case
    {
        const char* name;
        std::vector<ClipData> clips;
        std::vector<ClipData> expected;
        juce::StringArray lines;
    };
    const Case cases[] = {
        { "everything fits", { { 1, 0, 4, { n } }, { 16, 128, 4, { n } } }, { { 1, 0, 4, { n } }, { 16, 128, 4, { n } } }, {} },
        { "a clip above track 16",
          { { 17, 0, 4, { n, n } }, { 2, 0, 4, { n } } },
          { { 2, 0, 4, { n } } },
          { "1 clip on tracks above 16 left out (2 notes): the editor has 16 tracks." } },
        { "a clip starting at the end, one across it",
          { { 1, 132, 4, { n } }, { 2, 130, 4, { n, { 62, 1440, 960, 90 }, { 64, 1920, 100, 80 } } } },
          { { 2, 130, 2, { n, { 62, 1440, 480, 90 } } } },
          { "1 clip starting after the timeline's end (bar 33) left out (1 note).",
            "1 clip cut at the timeline's end (bar 33): 1 note after it left out, 1 note shortened to end there." } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto clips = c.clips;
        const auto report = ArrangementFit::fit (clips, MaxTracks, MinTimelineQuarters);
        EXPECT_EQ (clips, c.expected);
        EXPECT_EQ (report.describe (MaxTracks, MinTimelineQuarters), c.lines);
        EXPECT_EQ (report.changedAnything(), !c.lines.isEmpty());
    }
}

// A dropped file's clip keeps where its first note sits in its bar.
TEST (ImportInPlace, RebasedOnTheBarOfTheFirstNote)
{
    struct Case
    {
        ClipData clip;
        ClipData expected;
    };
    const Case cases[] = {
        { { 1, 0, 1, { { 60, 0, 960, 100 } } }, { 1, 0, 1, { { 60, 0, 960, 100 } } } },
        { { 1, 1, 2, { { 60, 480, 960, 100 } } }, { 1, 0, 3, { { 60, 1440, 960, 100 } } } },
        { { 3, 9, 2, { { 62, 240, 480, 90 }, { 60, 0, 960, 100 } } }, { 3, 8, 2, { { 62, 1200, 480, 90 }, { 60, 960, 960, 100 } } } },
        { { 1, 16, 1, { { 60, 0, 960, 100 } } }, { 1, 16, 1, { { 60, 0, 960, 100 } } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ArrangementFit::fromBarOfFirstNote (c.clip), c.expected);
}

// In other meters the clip is re-based on the file's bar: its notes keep
// their distance from that bar's start, the clip starting at the whole
// quarter at or before it; the timeline's end is told as the song's bar.
TEST (ImportInPlace, RebasedOnTheBarOfTheFilesMeter)
{
    struct Case
    {
        TimeSignature meter;
        ClipData clip;
        ClipData expected;
    };
    const Case cases[] = {
        // First note at tick 7200: bar 3 of 3/4 starts at 5760 (quarter 6).
        { { 3, 4 }, { 1, 7, 1, { { 60, 480, 480, 100 } } }, { 1, 6, 2, { { 60, 1440, 480, 100 } } } },
        // 6/8 has the bar of 3/4: the same.
        { { 6, 8 }, { 1, 7, 1, { { 60, 480, 480, 100 } } }, { 1, 6, 2, { { 60, 1440, 480, 100 } } } },
        // Bar 3 of 7/8 starts at 6720, quarter 7: 480 ticks in.
        { { 7, 8 }, { 1, 7, 1, { { 60, 480, 480, 100 } } }, { 1, 7, 1, { { 60, 480, 480, 100 } } } },
        // Bar 2 of 5/8 starts at 2400, within quarter 2; the notes at 2880 and 3360 are 480 and 960 into it.
        { { 5, 8 },
          { 2, 3, 2, { { 64, 480, 960, 90 }, { 62, 0, 240, 90 } } },
          { 2, 2, 2, { { 64, 960, 960, 90 }, { 62, 480, 240, 90 } } } },
        // A controller event before the first note sets the bar (3/8: bar 4 starts at 4320, within quarter 4).
        { { 3, 8 },
          { 1, 5, 1, { { 60, 480, 240, 100 } }, false, { { 0, ControlType::controlChange, 64, 127 } } },
          { 1, 4, 2, { { 60, 960, 240, 100 } }, false, { { 480, ControlType::controlChange, 64, 127 } } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ArrangementFit::fromBarOfFirstNote (c.clip, SongTiming (c.meter, 120.0)), c.expected) << c.meter.toString();

    struct End
    {
        TimeSignature meter;
        const char* line;
    };
    const End ends[] = {
        { { 4, 4 }, "1 clip starting after the timeline's end (bar 999) left out (1 note)." },
        { { 3, 4 }, "1 clip starting after the timeline's end (bar 999) left out (1 note)." },
        { { 7, 8 }, "1 clip starting after the timeline's end (bar 999) left out (1 note)." },
    };
    for (const auto& e : ends)
    {
        const SongTiming timing (e.meter, 120.0);
        const int endQ = timing.maxTimelineQuarters();
        std::vector<ClipData> clips { { 1, endQ, 1, { { 60, 0, 960, 100 } } }, { 1, endQ - 1, 1, { { 60, 0, 960, 100 } } } };
        const auto report = ArrangementFit::fit (clips, MaxTracks, endQ);
        EXPECT_EQ (clips.size(), 1u) << e.meter.toString();
        EXPECT_EQ (report.describe (MaxTracks, endQ, timing), juce::StringArray { e.line }) << e.meter.toString();
    }
}
