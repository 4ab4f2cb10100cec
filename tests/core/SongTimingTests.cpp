// The song's meter and tempo: the bar arithmetic every view and file counts
// with, reading what users type, the state that stores them, and the edits
// that change them.
#include "engine/ArrangementState.h"
#include "engine/SongCommands.h"

#include <gtest/gtest.h>

#include <climits>

using namespace brevora;

namespace
{
std::vector<int> beatsOf (TimeSignature meter)
{
    std::vector<int> beats;
    meter.forEachBeat ([&] (int first) { beats.push_back (first); });
    return beats;
}

juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9);
}

SongSettings songIn (TimeSignature meter, double bpm)
{
    SongSettings s;
    s.timing = SongTiming (meter, bpm);
    return s;
}
} // namespace

// Each row: a meter, its bar in ticks, where bar 1 and bar 10 start (in
// quarters), the bar a quarter lies in, the first whole quarter of bar 1,
// the beats a bar is felt in, and the quarters 999 bars hold.
TEST (SongTiming, BarsOfEachMeter)
{
    struct Case
    {
        TimeSignature meter;
        int barTicks;
        double bar1Q, bar10Q;
        double someQ;
        int barOfSomeQ;
        int firstQuarterOfBar1;
        std::vector<int> beats;
        int maxQuarters;
    };
    const Case cases[] = {
        { { 4, 4 }, 3840, 4.0, 40.0, 7.99, 1, 4, { 0, 1, 2, 3 }, 3996 }, { { 3, 4 }, 2880, 3.0, 30.0, 6.0, 2, 3, { 0, 1, 2 }, 2997 },
        { { 2, 4 }, 1920, 2.0, 20.0, 1.99, 0, 2, { 0, 1 }, 1998 },       { { 5, 4 }, 4800, 5.0, 50.0, 10.0, 2, 5, { 0, 1, 2, 3, 4 }, 4995 },
        { { 2, 2 }, 3840, 4.0, 40.0, 4.0, 1, 4, { 0, 1 }, 3996 },        { { 6, 8 }, 2880, 3.0, 30.0, 5.5, 1, 3, { 0, 3 }, 2997 },
        { { 9, 8 }, 4320, 4.5, 45.0, 4.5, 1, 5, { 0, 3, 6 }, 4495 },     { { 12, 8 }, 5760, 6.0, 60.0, 5.99, 0, 6, { 0, 3, 6, 9 }, 5994 },
        { { 5, 8 }, 2400, 2.5, 25.0, 2.49, 0, 3, { 0, 2 }, 2497 },       { { 7, 8 }, 3360, 3.5, 35.0, 7.0, 2, 4, { 0, 2, 4 }, 3496 },
        { { 3, 8 }, 1440, 1.5, 15.0, 1.5, 1, 2, { 0 }, 1498 },           { { 7, 16 }, 1680, 1.75, 17.5, 3.5, 2, 2, { 0, 2, 4 }, 1748 },
        { { 32, 4 }, 30720, 32.0, 320.0, 33.0, 1, 32, {}, 31968 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString());
        ASSERT_TRUE (c.meter.isValid());
        const SongTiming timing (c.meter, 120.0);
        EXPECT_EQ (c.meter.barTicks(), c.barTicks);
        EXPECT_EQ (timing.barTicks (5), c.barTicks);
        EXPECT_DOUBLE_EQ (timing.barStartQuarter (1), c.bar1Q);
        EXPECT_DOUBLE_EQ (timing.barStartQuarter (10), c.bar10Q);
        EXPECT_EQ (timing.barAtQuarter (c.someQ), c.barOfSomeQ);
        EXPECT_EQ (timing.barAtTick (timing.barStartTick (10)), 10);
        EXPECT_EQ (timing.barAtTick (timing.barStartTick (10) - 1), 9);
        EXPECT_EQ (timing.firstQuarterOfBar (1), c.firstQuarterOfBar1);
        if (!c.beats.empty())
            EXPECT_EQ (beatsOf (c.meter), c.beats);
        EXPECT_EQ (timing.maxTimelineQuarters(), c.maxQuarters);
        EXPECT_EQ (c.meter.barIsWholeQuarters(), c.barTicks % 960 == 0);
    }
    EXPECT_EQ (beatsOf ({ 32, 4 }).size(), 32u);
    EXPECT_EQ (SongTiming().barAtTick (-5), 0);
}

// The timeline reaches 8 bars past the last clip, 33 to 999 bars, in the
// song's bars: the same song is more bars long in 3/4 than in 4/4.
TEST (SongTiming, TimelineRuleCountsTheSongsBars)
{
    struct Case
    {
        TimeSignature meter;
        int lastEndQ, bars, quarters;
    };
    const Case cases[] = {
        { { 4, 4 }, 0, 33, 132 },       { { 4, 4 }, 100, 33, 132 }, { { 4, 4 }, 101, 34, 136 }, { { 4, 4 }, 3996, 999, 3996 },
        { { 3, 4 }, 0, 33, 99 },        { { 3, 4 }, 75, 33, 99 },   { { 3, 4 }, 76, 34, 102 },  { { 3, 4 }, 2997, 999, 2997 },
        { { 3, 4 }, 3996, 999, 2997 },  { { 7, 8 }, 0, 33, 115 },   { { 7, 8 }, 88, 34, 119 },  { { 6, 8 }, 300, 108, 324 },
        { { 12, 8 }, 3996, 674, 4044 }, { { 2, 2 }, 101, 34, 136 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString() + ", last clip ending at " + juce::String (c.lastEndQ));
        const SongTiming timing (c.meter, 120.0);
        EXPECT_EQ (timing.timelineBarsFor (c.lastEndQ), c.bars);
        EXPECT_EQ (timing.timelineQuartersFor (c.bars), c.quarters);
    }
    // In 4/4 the rule is the one every view used before meters.
    for (int q : { 0, 1, 100, 101, 128, 129, 3960, 3996, 5000 })
        EXPECT_EQ (SongTiming().timelineBarsFor (q), timelineBarsFor (q));
}

TEST (SongTiming, ReadsMetersAndTemposAsTypedOrStored)
{
    const std::pair<const char*, std::optional<TimeSignature>> meters[] = {
        { "3/4", TimeSignature { 3, 4 } },
        { " 7 / 8 ", TimeSignature { 7, 8 } },
        { "32/16", TimeSignature { 32, 16 } },
        { "1/2", TimeSignature { 1, 2 } },
        { "0/4", std::nullopt },
        { "33/4", std::nullopt },
        { "3/5", std::nullopt },
        { "3/1", std::nullopt },
        { "3/32", std::nullopt },
        { "3/", std::nullopt },
        { "/4", std::nullopt },
        { "-3/4", std::nullopt },
        { "3/4/4", std::nullopt },
        { "3.5/4", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "03/04", TimeSignature { 3, 4 } },
        { "0000000000000000000000000002/4", TimeSignature { 2, 4 } },
        { "000/4", std::nullopt },
        { "4294967298/4", std::nullopt }, // 2 when wrapped into 32 bits
        { "3/4294967300", std::nullopt },
    };
    for (const auto& [text, want] : meters)
        EXPECT_EQ (TimeSignature::parse (text), want) << "'" << text << "'";

    const std::pair<const char*, std::optional<double>> tempos[] = {
        { "96", 96.0 },  { "97.5", 97.5 }, { " 120 ", 120.0 }, { "20", 20.0 }, { "999", 999.0 },
        { "19.99", {} }, { "1000", {} },   { "0", {} },        { "-90", {} },  { "abc", {} },
        { "", {} },      { "9.7.5", {} },  { "90bpm", {} },    { ".", {} },    { "100.004", 100.0 },
    };
    for (const auto& [text, want] : tempos)
        EXPECT_EQ (SongTiming::parseTempo (text), want) << "'" << text << "'";

    const std::pair<double, const char*> shown[] = { { 96.0, "96" }, { 97.5, "97.5" }, { 133.33, "133.33" }, { 120.1, "120.1" } };
    for (const auto& [bpm, text] : shown)
        EXPECT_EQ (SongTiming::tempoText (bpm), juce::String (text));

    // Tempos are kept to a hundredth and within range; a meter that is not
    // one is refused and the old one stays.
    SongTiming t;
    t.setTempo (1500.0);
    EXPECT_DOUBLE_EQ (t.firstTempo(), 999.0);
    t.setTempo (5.0);
    EXPECT_DOUBLE_EQ (t.firstTempo(), 20.0);
    t.setTempo (90.004);
    EXPECT_DOUBLE_EQ (t.firstTempo(), 90.0);
    EXPECT_FALSE (t.setMeter ({ 3, 5 }));
    EXPECT_EQ (t.firstMeter(), (TimeSignature { 4, 4 }));
    EXPECT_EQ (SongTiming::microsecondsPerQuarter (120.0), 500000);
    EXPECT_EQ (SongTiming::microsecondsPerQuarter (90.0), 666667);
}

// Each attribute is written only when it differs from 4/4 and 120, and
// both readings (the fast one of our own blocks and the general one) give
// back what was written.
TEST (SongTiming, StateRoundTrips)
{
    const std::vector<ClipRecord> clips { { 1, 3, 3, { { 60, 0, 960, 100 } } } };
    const auto plain = ArrangementState::toBinary (4, "/tmp/x", clipViewsOf (clips), false);
    EXPECT_FALSE (textOf (plain).contains ("timeSignature"));
    EXPECT_FALSE (textOf (plain).contains ("tempo"));

    struct Case
    {
        TimeSignature meter;
        double bpm;
        const char* meterText; // nullptr: no attribute
        const char* tempoText;
    };
    const Case cases[] = {
        { { 3, 4 }, 96.0, "3/4", "96" },   { { 7, 8 }, 120.0, "7/8", nullptr },   { { 4, 4 }, 97.5, nullptr, "97.5" },
        { { 12, 8 }, 60.0, "12/8", "60" }, { { 4, 4 }, 120.0, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString() + " " + juce::String (c.bpm));
        const auto song = songIn (c.meter, c.bpm);
        const auto block = ArrangementState::toBinary (4, "/tmp/x", clipViewsOf (clips), false, song);
        const auto xml = juce::XmlDocument::parse (textOf (block));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->hasAttribute ("timeSignature"), c.meterText != nullptr);
        EXPECT_EQ (xml->hasAttribute ("tempo"), c.tempoText != nullptr);
        if (c.meterText != nullptr)
            EXPECT_EQ (xml->getStringAttribute ("timeSignature"), juce::String (c.meterText));
        if (c.tempoText != nullptr)
            EXPECT_EQ (xml->getStringAttribute ("tempo"), juce::String (c.tempoText));
        if (song.timing.isDefault())
            EXPECT_EQ (block, plain);

        const auto read = ArrangementState::readBlock (block.getData(), (int) block.getSize());
        ASSERT_TRUE (read.ours.has_value());
        EXPECT_EQ (read.ours->arrangement.song.timing, song.timing);
        EXPECT_EQ (read.ours->arrangement.clips, clips);
        // Written again, byte for byte the same.
        EXPECT_EQ (ArrangementState::toBinary (4, "/tmp/x", clipViewsOf (read.ours->arrangement.clips), false, read.ours->arrangement.song),
                   block);
    }
}

// A host may hand in anything: values that are not a meter or a tempo leave
// the defaults, tempos beyond the range are taken into it.
TEST (SongTiming, StatesWithUnreadableValuesKeepTheDefaults)
{
    struct Case
    {
        const char* attributes;
        TimeSignature meter;
        double bpm;
    };
    const Case cases[] = {
        { R"(timeSignature="3/5")", { 4, 4 }, 120.0 },    { R"(timeSignature="abc")", { 4, 4 }, 120.0 },
        { R"(timeSignature="0/4")", { 4, 4 }, 120.0 },    { R"(timeSignature="6/8")", { 6, 8 }, 120.0 },
        { R"(tempo="5000")", { 4, 4 }, 999.0 },           { R"(tempo="3")", { 4, 4 }, 20.0 },
        { R"(tempo="fast")", { 4, 4 }, 120.0 },           { R"(tempo="-90")", { 4, 4 }, 120.0 },
        { R"(tempo="1e99999999999")", { 4, 4 }, 120.0 },  { R"(tempo="9.6e1")", { 4, 4 }, 96.0 },
        { R"(tempo="1e-99999999999")", { 4, 4 }, 120.0 }, { R"(tempo="87.25" timeSignature="5/4")", { 5, 4 }, 87.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto text = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?> <BrevoraVSTState numTracks="4" )") + c.attributes +
                          R"(><Clip track="1" startQ="0" lengthQ="4"/></BrevoraVSTState>)";
        const auto utf8 = text.toStdString();
        const auto read = ArrangementState::parseText (utf8.data(), utf8.size());
        ASSERT_TRUE (read.ours.has_value());
        EXPECT_EQ (read.ours->arrangement.song.timing.firstMeter(), c.meter);
        EXPECT_DOUBLE_EQ (read.ours->arrangement.song.timing.firstTempo(), c.bpm);
        EXPECT_EQ (read.ours->arrangement.clips.size(), 1u);
    }
}

// Meter and tempo are undoable steps of their own; a new arrangement (Load
// MIDI, a score) takes its meter and tempo in the same step as its clips.
TEST (SongTiming, EditsAreUndoableSteps)
{
    Song song;
    song.replace (4, { { 1, 0, 4, {} } }, {}, {}, false);
    const auto meterOf = [&] { return song.get()->settings.timing.firstMeter(); };
    const auto tempoOf = [&] { return song.get()->settings.timing.firstTempo(); };

    ASSERT_EQ (SongCommands (song).setMeter ({ 3, 4 }), SongCommands::MeterChange::made);
    EXPECT_EQ (song.getUndoName(), "Change meter");
    ASSERT_TRUE (SongCommands (song).setTempo (96.0));
    EXPECT_EQ (song.getUndoName(), "Change tempo");
    EXPECT_FALSE (SongCommands (song).setTempo (96.0)); // changes nothing
    EXPECT_EQ (SongCommands (song).setMeter ({ 3, 5 }), SongCommands::MeterChange::invalid);
    EXPECT_EQ (meterOf(), (TimeSignature { 3, 4 }));
    EXPECT_DOUBLE_EQ (tempoOf(), 96.0);

    ASSERT_TRUE (song.undo());
    EXPECT_DOUBLE_EQ (tempoOf(), 120.0);
    EXPECT_EQ (meterOf(), (TimeSignature { 3, 4 }));
    ASSERT_TRUE (song.undo());
    EXPECT_EQ (meterOf(), (TimeSignature { 4, 4 }));
    ASSERT_TRUE (song.redo());
    ASSERT_TRUE (song.redo());
    EXPECT_EQ (meterOf(), (TimeSignature { 3, 4 }));
    EXPECT_DOUBLE_EQ (tempoOf(), 96.0);

    // The loop, a setting outside the history, is not touched by undo.
    song.setLoop ({ 1, 3, true });
    ASSERT_TRUE (
        SongCommands (song).replaceClips ("Load MIDI", { { 1, 0, 3, {} }, { 2, 3, 3, {} } }, 2, nullptr, SongTiming ({ 6, 8 }, 72.0)));
    EXPECT_EQ (meterOf(), (TimeSignature { 6, 8 }));
    EXPECT_DOUBLE_EQ (tempoOf(), 72.0);
    EXPECT_EQ (song.get()->clips.size(), 2u);
    ASSERT_TRUE (song.undo());
    EXPECT_EQ (meterOf(), (TimeSignature { 3, 4 }));
    EXPECT_DOUBLE_EQ (tempoOf(), 96.0);
    EXPECT_EQ (song.get()->clips.size(), 1u);
    EXPECT_EQ (song.get()->settings.loop, (LoopRange { 1, 3, true }));
}

// A meter whose 999 bars cannot hold the song's clips is refused: the
// clips would lie past the end of the timeline.
TEST (SongTiming, AMeterTooShortForTheSongIsRefused)
{
    Song song;
    song.replace (4, { { 1, 3990, 6, {} } }, {}, {}, false);
    EXPECT_EQ (SongCommands (song).setMeter ({ 3, 4 }), SongCommands::MeterChange::clipsPastEnd);
    EXPECT_EQ (SongCommands (song).setMeter ({ 7, 8 }), SongCommands::MeterChange::clipsPastEnd);
    EXPECT_EQ (song.get()->settings.timing.firstMeter(), (TimeSignature { 4, 4 }));
    EXPECT_FALSE (song.canUndo());
    EXPECT_EQ (SongCommands (song).setMeter ({ 5, 4 }), SongCommands::MeterChange::made);
    EXPECT_EQ (ArrangementRules::timelineBars (*song.get()), 808); // 3996 quarters in bars of 5, plus 8

    // A clip ending past the int range (a damaged state) lies past every meter's end.
    Song damaged;
    damaged.replace (4, { { 1, INT_MAX - 1, 4, {} } }, {}, {}, false);
    EXPECT_EQ (SongCommands (damaged).setMeter ({ 5, 4 }), SongCommands::MeterChange::clipsPastEnd);
    EXPECT_EQ (damaged.get()->settings.timing.firstMeter(), (TimeSignature { 4, 4 }));
}

// A meter change refused says why: the window tells the user only of clips
// that would reach past the timeline's end. The clips are those of the song
// as shown, even when it has moved on since.
TEST (SongTiming, AMeterChangeSaysWhyItWasRefused)
{
    using enum SongCommands::MeterChange;
    struct Case
    {
        const char* name;
        TimeSignature meter;
        bool songMovedOn;
        SongCommands::MeterChange result;
    };
    const Case cases[] = {
        { "a meter the clips fit", { 3, 4 }, false, made },
        { "no meter", { 3, 5 }, false, invalid },
        { "a meter the clips reach past", { 2, 4 }, false, clipsPastEnd },
        { "the song's own", { 4, 4 }, false, unchanged },
        { "a meter the clips fit, the song moved on", { 3, 4 }, true, movedOn },
        { "the song's own, the song moved on", { 4, 4 }, true, movedOn },
        { "no meter, the song moved on", { 3, 5 }, true, invalid },
        { "a meter the clips reach past, the song moved on", { 2, 4 }, true, clipsPastEnd },
    };
    for (const auto& c : cases)
    {
        Song song;
        // Quarters 2990 to 2996: inside 999 bars of 3/4 (2997 quarters), not of 2/4.
        song.replace (4, { { 1, 2990, 6, {} } }, {}, {}, false);
        const auto shown = song.get();
        if (c.songMovedOn)
            ASSERT_TRUE (SongCommands (song).setTempo (96.0));
        const auto version = song.version();

        EXPECT_EQ (SongCommands (song, shown).setMeter (c.meter), c.result) << c.name;
        EXPECT_EQ (song.version() != version, c.result == made) << c.name;
        EXPECT_EQ (song.get()->settings.timing.firstMeter(), c.result == made ? c.meter : TimeSignature {}) << c.name;
    }
}
