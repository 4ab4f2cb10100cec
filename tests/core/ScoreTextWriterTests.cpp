#include "MidiTestSupport.h"
#include "ScoreTestSupport.h"
#include "score/ScoreClips.h"
#include "score/ScoreParser.h"
#include "score/ScoreTextWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

using namespace brevora;
using namespace brevora::test;

namespace
{
// Every note of an arrangement as (track, pitch, start from the song's start,
// length, velocity), sorted: what "the same notes at the same places" means.
using PlacedNote = std::tuple<int, int, int64_t, int, int>;

std::vector<PlacedNote> placed (const std::vector<ClipRecord>& clips)
{
    std::vector<PlacedNote> notes;
    for (const auto& clip : clips)
        for (const auto& n : clip.notes)
            notes.emplace_back (clip.track, n.pitch, (int64_t) clip.startQ * 960 + n.startTick, n.lengthTicks, n.velocity);
    std::sort (notes.begin(), notes.end());
    return notes;
}

// The text read back as the score panel reads it.
std::vector<ClipRecord> convertedBack (const juce::String& text)
{
    ScoreParser parser;
    ParsedScore score;
    EXPECT_TRUE (parser.parseScore (text, score)) << parser.getFailure().describe() << "\n" << text;
    std::vector<ClipRecord> clips;
    EXPECT_EQ (ScoreClips::clipsOf (score, clips), ScoreClips::Result::clips);
    return clips;
}

std::vector<ClipRecord> clipsOfText (const juce::String& text) { return convertedBack (text); }
} // namespace

// The worked example in full: the coarsest cell that holds the notes, voices
// for overlapping notes, "_" for rests and "-" for holds.
TEST (ScoreTextWriter, WritesTheScoreFormat)
{
    const std::vector<ClipRecord> clips {
        { 1,
          0,
          8,
          { { 72, 0, 1920, 100 },
            { 60, 0, 3840, 100 },
            { 76, 1920, 1920, 100 },
            { 79, 3840, 960, 100 },
            { 55, 3840, 2880, 100 },
            { 67, 5760, 1920, 100 } } },
    };
    const auto written = ScoreTextWriter::write (clips, { "Flauto" }, 96);
    // The worked example's own text, with a blank line before the instrument.
    EXPECT_EQ (written.text, juce::String (test::exampleScore).replace ("total_bars: 2\n", "total_bars: 2\n\n"));
    EXPECT_TRUE (written.changes.isEmpty());
    EXPECT_EQ (written.instruments, 1);
    EXPECT_EQ (written.bars, 2);
}

TEST (ScoreTextWriter, ChangesItHadToMakeAreListedWithCounts)
{
    struct Case
    {
        const char* name;
        std::vector<ClipRecord> clips;
        juce::StringArray changes;
    };
    const Case cases[] = {
        { "on the grid", { { 1, 4, 1, { { 60, 0, 960, 100 } } } }, {} },
        { "a triplet and a late note",
          { { 1, 0, 3, { { 60, 0, 320, 100 }, { 62, 320, 320, 100 }, { 64, 640, 320, 100 }, { 65, 1000, 960, 100 } } } },
          { "3 notes off the 1/16 grid moved to the nearest 1/16", "3 notes lengthened or shortened to whole 1/16 cells" } },
        { "velocities",
          { { 2, 0, 2, { { 60, 0, 960, 90 }, { 62, 960, 960, 100 } } } },
          { "1 note with a velocity other than 100 written without it (a score plays 100)" } },
        { "a clip off the bar, starting at its note and ending after it", { { 1, 2, 1, { { 60, 0, 960, 100 } } } }, {} },
        { "a clip with room before its note, one after, two on one track",
          { { 1, 0, 4, { { 60, 960, 960, 100 } } },
            { 2, 0, 4, { { 60, 0, 960, 100 } } },
            { 3, 0, 1, { { 60, 0, 960, 100 } } },
            { 3, 4, 1, { { 60, 0, 960, 100 } } } },
          { "4 clips will not keep their bounds: the notes keep their places, but converted back each track is one clip from its first "
            "note's "
            "quarter" } },
        { "a clip above track 16",
          { { 1, 0, 1, { { 60, 0, 960, 100 } } }, { 17, 0, 1, { { 60, 0, 960, 100 } } } },
          { "1 clip above track 16 not written" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto written = ScoreTextWriter::write (c.clips, {}, 120);
        EXPECT_EQ (written.changes, c.changes);
        EXPECT_FALSE (convertedBack (written.text).empty());
    }
}

// For any arrangement whose notes lie on the chosen grid with the import's
// velocity, the text converted back gives the same notes at the same places.
TEST (ScoreTextWriter, RoundTripOfRandomArrangements)
{
    std::mt19937 rng (20261215);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const int cells = 1 << (rng() % 5); // 1/1 ... 1/16
        const int step = 3840 / cells;
        std::vector<ClipRecord> clips;
        const int clipCount = 1 + (int) (rng() % 6);
        for (int c = 0; c < clipCount; ++c)
        {
            ClipRecord clip { 1 + (int) (rng() % 16), 4 * (int) (rng() % 20), 8, {} };
            const int noteCount = (int) (rng() % 12);
            for (int n = 0; n < noteCount; ++n)
                clip.notes.push_back (
                    { (int) (rng() % 128), step * (int) (rng() % (8 * 960 / step)), step * (1 + (int) (rng() % 4)), 100 });
            clips.push_back (std::move (clip));
        }
        if (placed (clips).empty())
            continue;

        juce::StringArray names;
        for (int t = 0; t < 16; ++t)
            names.add ("Instrument " + juce::String (t + 1));
        const auto written = ScoreTextWriter::write (clips, names, 120);
        // Only clip bounds, and the empty clips that hold none of the notes,
        // are said to be lost.
        for (const auto& change : written.changes)
            EXPECT_TRUE (change.contains ("will not keep") || change.contains ("empty clip")) << change;
        EXPECT_EQ (placed (convertedBack (written.text)), placed (clips));
    }
}

// The other way: a score's text, converted and written again, is an
// equivalent score: it converts to the same clips.
TEST (ScoreTextWriter, ExamplesSurviveTheWayBack)
{
    const auto examples = juce::File (BREVORA_EXAMPLES_DIR).findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_FALSE (examples.isEmpty());
    for (const auto& example : examples)
    {
        SCOPED_TRACE (example.getFileName());
        const auto clips = clipsOfText (example.loadFileAsString());
        const auto written = ScoreTextWriter::write (clips, {}, 120);
        EXPECT_TRUE (written.changes.isEmpty()) << written.changes.joinIntoString ("\n");
        // The same clips with the same notes; voices that start together may
        // come in another order.
        const auto back = clipsOfText (written.text);
        EXPECT_EQ (placed (back), placed (clips));
        ASSERT_EQ (back.size(), clips.size());
        for (size_t i = 0; i < clips.size(); ++i)
            EXPECT_EQ ((std::tuple { back[i].track, back[i].startQ, back[i].lengthQ }),
                       (std::tuple { clips[i].track, clips[i].startQ, clips[i].lengthQ }));
    }
}

TEST (ScoreTextWriter, NoteNamesReadBack)
{
    for (int pitch = 0; pitch < 128; ++pitch)
        EXPECT_EQ (ScoreParser::noteNameToMidi (ScoreTextWriter::noteName (pitch)), pitch) << pitch;
}
