#include "EditorTestSupport.h"
#include "HostTimeline.h"
#include "engine/ArrangementState.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace brevora;
using namespace brevora::test;

namespace
{
// The processor as a host drives it: a play head, blocks of any size, and
// everything it sends with its absolute sample position.
struct SyncedHost
{
    BrevoraVSTProcessor processor;
    host::ScriptedPlayHead playHead;
    ReceivingInstrument instrument;
    std::vector<host::MidiEvent> sent;
    long long samplesSoFar = 0;
    juce::AudioBuffer<float> audio { 2, 4096 };

    SyncedHost()
    {
        processor.setRateAndBufferSizeDetails (host::SampleRate, 4096);
        processor.prepareToPlay (host::SampleRate, 4096);
        processor.setPlayHead (&playHead);
    }
    ~SyncedHost() { processor.setPlayHead (nullptr); }

    void setState (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

    void play (const host::Block& b)
    {
        playHead.current = b;
        audio.setSize (2, b.numSamples, false, false, true);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        instrument.receive (midi);
        for (const auto m : midi)
            sent.push_back ({ samplesSoFar + m.samplePosition, { m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : (uint8_t) 0 } });
        samplesSoFar += b.numSamples;
    }

    void play (const std::vector<host::Block>& blocks)
    {
        for (const auto& b : blocks)
            play (b);
    }
};

std::vector<host::MidiEvent> sorted (std::vector<host::MidiEvent> events)
{
    std::sort (events.begin(), events.end());
    return events;
}

// The first differing event, for a readable failure.
std::string firstDifference (const std::vector<host::MidiEvent>& got, const std::vector<host::MidiEvent>& want)
{
    std::ostringstream os;
    for (size_t i = 0; i < std::max (got.size(), want.size()); ++i)
        if (i >= got.size() || i >= want.size() || !(got[i] == want[i]))
        {
            os << "event " << i << ": got ";
            if (i < got.size())
                os << got[i];
            os << ", expected ";
            if (i < want.size())
                os << want[i];
            break;
        }
    os << " (" << got.size() << " sent, " << want.size() << " expected)";
    return os.str();
}

juce::String textOf (const juce::MemoryBlock& block)
{
    return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
                               : juce::String();
}

host::Block playing (double ppq, double bpm, int size = 512)
{
    host::Block b;
    b.numSamples = size;
    b.playing = true;
    b.ppq = ppq;
    b.bpm = bpm;
    b.seconds = ppq * 60.0 / bpm;
    return b;
}
} // namespace

// With host sync on and no editor ever opened, the host's transport plays the
// arrangement a state handed in holds: through pre-roll, tempo changes, loops,
// seeks, stops and starts, at every block size and tempo, exactly as the host's
// musical timeline says, with no note left sounding after a stop or a loop.
// Where the host gives no loop points, a loop shows as a jump at the next
// block: the notes end there, and nothing is ended twice.
TEST (HostSync, FollowsTheHostsTimelineWithNoEditor)
{
    const auto clips = host::testArrangement();
    for (const bool loopPoints : { true, false })
        for (const auto& c : host::cases())
        {
            SCOPED_TRACE (std::string (c.name) + (loopPoints ? ", with loop points" : ", without loop points"));
            SyncedHost h;
            h.playHead.withLoopPoints = loopPoints;
            h.setState (host::syncedStateOf (clips));
            ASSERT_TRUE (h.processor.getPlaybackEngine().isHostSync());

            const auto blocks = host::scriptFor (c);
            h.play (blocks);
            const auto want = host::expectedMidi (host::timedNotesOf (clips), blocks, loopPoints);
            const auto got = sorted (h.sent);
            EXPECT_TRUE (got == want) << firstDifference (got, want);
            EXPECT_EQ (h.instrument.totalSounding(), 0);
            EXPECT_EQ (h.instrument.orphanNoteOffs, 0);
            EXPECT_GE (h.instrument.noteOns, 14); // every note at least once
        }
}

namespace
{
// The test arrangement with an instrument on each of its tracks, so that every
// time the channels are told their sounds shows in the output.
juce::MemoryBlock syncedStateWithInstruments()
{
    const auto block = host::syncedStateOf (host::testArrangement());
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    for (int t = 3; t >= 1; --t)
    {
        auto* track = new juce::XmlElement ("Track");
        track->setAttribute ("number", t);
        track->setAttribute ("instrument", juce::StringArray { "Violino", "Flauto", "Tamburi" }[t - 1]);
        xml->prependChildElement (track);
    }
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

int programChangesIn (const std::vector<host::MidiEvent>& events)
{
    return (int) std::count_if (events.begin(), events.end(), [] (const host::MidiEvent& e) { return (e.bytes[0] & 0xf0) == 0xc0; });
}
} // namespace

// Hosts round the musical position they hand over: Ardour 7 gives VST3
// plug-ins whole 1/1920 quarters (15 samples at 100 bpm), others whole ticks
// of their own, or a float beat within a bar (Ardour's LV2 position). Within
// that rounding a block continues the last one exactly: the output is the
// very output of exact positions, with no note ended early, none doubled and
// no instrument told again; seeks, loops and stops are still seen at once.
TEST (HostSync, RoundedPositionsPlayAsExactOnes)
{
    const auto state = syncedStateWithInstruments();
    const std::pair<host::PositionStyle, const char*> styles[] = {
        { host::PositionStyle::wholeTicks1920, "1/1920 quarter" },
        { host::PositionStyle::wholeTicks960, "1/960 quarter" },
        { host::PositionStyle::truncated960, "cut to 1/960 quarter" },
        { host::PositionStyle::jittered1920, "random within 1/1920 quarter" },
        { host::PositionStyle::lv2BarAndBarBeat, "LV2 bar and float beat" },
    };
    for (const auto& c : host::cases())
        for (const auto& [style, styleName] : styles)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + styleName);
            const auto blocks = host::scriptFor (c);
            const bool loopPoints = style != host::PositionStyle::lv2BarAndBarBeat;

            SyncedHost exact, rounded;
            exact.playHead.withLoopPoints = loopPoints;
            exact.setState (state);
            exact.play (blocks);
            rounded.playHead.style = style;
            rounded.setState (state);
            rounded.play (blocks);

            // The same events in the same order, each within a sample. Only
            // where the host jumps to a position it rounds at random (a seek
            // lands where it says) may the events after the jump sit off by
            // that rounding.
            const bool randomRounding = style == host::PositionStyle::jittered1920;
            const auto slack =
                randomRounding ? (long long) std::ceil (60.0 / std::min (c.tempo, c.secondTempo) * host::SampleRate / 1920.0) + 1 : 1;
            ASSERT_EQ (rounded.sent.size(), exact.sent.size()) << firstDifference (rounded.sent, exact.sent);
            for (size_t i = 0; i < exact.sent.size(); ++i)
            {
                EXPECT_EQ (rounded.sent[i].bytes, exact.sent[i].bytes) << i << ": " << firstDifference (rounded.sent, exact.sent);
                EXPECT_LE (std::llabs (rounded.sent[i].sample - exact.sent[i].sample), slack) << i;
            }
            EXPECT_EQ (programChangesIn (rounded.sent), programChangesIn (exact.sent));
            EXPECT_EQ (rounded.instrument.totalSounding(), 0);
            EXPECT_EQ (rounded.instrument.orphanNoteOffs, 0);

            // And the exact play is what the host's timeline says.
            const auto want = host::expectedMidi (host::timedNotesOf (host::testArrangement()), blocks, loopPoints);
            std::vector<host::MidiEvent> notes;
            std::copy_if (exact.sent.begin(),
                          exact.sent.end(),
                          std::back_inserter (notes),
                          [] (const auto& e) { return (e.bytes[0] & 0xe0) == 0x80; });
            EXPECT_TRUE (sorted (notes) == want) << firstDifference (sorted (notes), want);
        }
}

// A tempo change inside a block: hosts give the tempo at a block's start, so
// the next block's position is further on than the last block's tempo says.
// The host's sample clock goes on, so it is no seek: the window makes up the
// difference, and no note is ended early, doubled or lost, nor an instrument
// told again. The block after the change follows the host's position however
// small the difference (a change a few samples before a block's end): every
// later note plays where the host's timeline has it, within the host's own
// rounding of the position, and exactly where the host tells it exactly.
TEST (HostSync, ATempoChangeInsideABlockNeitherEndsNorDoublesANote)
{
    struct Case
    {
        const char* name;
        double from, to, changeQ;
        int blockSize;
        host::PositionStyle style;
        // From a quarter after the change on, when the host rounds to the
        // nearest: what its positions since have told of where it is.
        double settledSlack = 0.0;
    };
    const Case cases[] = {
        { "100 to 150 bpm at quarter 4, blocks of 1024, 1/1920 quarters", 100.0, 150.0, 4.0, 1024, host::PositionStyle::wholeTicks1920 },
        { "100 to 150 bpm, exact positions", 100.0, 150.0, 4.0, 1024, host::PositionStyle::exact },
        { "150 to 60 bpm, blocks of 4096, LV2 bars and beats", 150.0, 60.0, 4.0, 4096, host::PositionStyle::lv2BarAndBarBeat },
        { "20 to 999 bpm, blocks of 333", 20.0, 999.0, 4.0, 333, host::PositionStyle::wholeTicks960 },
        // Quarters of no whole number of samples; changes that fall a few
        // samples before a block's end, so that the block after it is off
        // by less than the host's rounding. (A host that rounds tells no
        // more there than a change at the block's end would.)
        { "97 to 133 bpm at quarter 6, 31.7 samples before a block's end, exact positions",
          97.0,
          133.0,
          6.0,
          1024,
          host::PositionStyle::exact },
        { "140.5 to 97 bpm at quarter 6, 49.7 samples before a block's end, LV2 bars and beats",
          140.5,
          97.0,
          6.0,
          441,
          host::PositionStyle::lv2BarAndBarBeat },
        { "60 to 61.7 bpm at quarter 5, blocks of 2048, exact positions", 60.0, 61.7, 5.0, 2048, host::PositionStyle::exact },
        { "90 to 133 bpm at quarter 6 in the middle of a block, exact positions", 90.0, 133.0, 6.0, 1024, host::PositionStyle::exact },
        { "90 to 133 bpm at quarter 6 in the middle of a block, 1/1920 quarters (Ardour 7)",
          90.0,
          133.0,
          6.0,
          1024,
          host::PositionStyle::wholeTicks1920,
          1.5 },
        { "100 to 150 bpm at quarter 4, 1/1920 quarters, settled", 100.0, 150.0, 4.0, 1024, host::PositionStyle::wholeTicks1920, 1.5 },
    };
    // How far from the host's true position each style hands it over, in quarters.
    const auto roundingOf = [] (host::PositionStyle style)
    {
        switch (style)
        {
            case host::PositionStyle::exact:
                return 0.0;
            case host::PositionStyle::wholeTicks1920:
                return 1.0 / 3840.0;
            case host::PositionStyle::wholeTicks960:
            case host::PositionStyle::jittered1920:
                return 1.0 / 1920.0;
            case host::PositionStyle::truncated960:
                return 1.0 / 960.0;
            case host::PositionStyle::lv2BarAndBarBeat:
                return 1.0e-6; // a float beat within a bar
        }
        return 1.0;
    };
    // A note of its own pitch at every quarter, half a quarter long.
    std::vector<host::TestClip> clip { { 1, 0, 16, {} } };
    for (int q = 0; q < 16; ++q)
        clip[0].notes.push_back ({ 60 + q, q * 960, 480, 100 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SyncedHost h;
        h.playHead.style = c.style;
        h.setState (host::syncedStateOf (clip));

        // The host's true timeline: c.from up to c.changeQ, c.to after.
        const double changeSample = c.changeQ * 60.0 / c.from * host::SampleRate;
        const auto quarterAt = [&] (double sample)
        {
            return sample < changeSample ? sample * c.from / 60.0 / host::SampleRate
                                         : c.changeQ + (sample - changeSample) * c.to / 60.0 / host::SampleRate;
        };
        const auto sampleOf = [&] (double q)
        { return q < c.changeQ ? q * 60.0 / c.from * host::SampleRate : changeSample + (q - c.changeQ) * 60.0 / c.to * host::SampleRate; };

        long long at = 0;
        const long long end = (long long) std::ceil (sampleOf (14.0));
        while (at < end)
        {
            host::Block b;
            b.numSamples = c.blockSize;
            b.playing = true;
            b.ppq = quarterAt ((double) at);
            b.bpm = (double) at < changeSample ? c.from : c.to;
            b.seconds = (double) at / host::SampleRate;
            h.play (b);
            at += c.blockSize;
        }
        host::Block stopped;
        stopped.playing = false;
        h.play (stopped);

        // Every note of quarters 0..13 once, its note-off once.
        std::map<int, std::vector<long long>> ons, offs;
        for (const auto& e : h.sent)
        {
            if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
                ons[e.bytes[1]].push_back (e.sample);
            else if ((e.bytes[0] & 0xf0) == 0x80)
                offs[e.bytes[1]].push_back (e.sample);
        }
        EXPECT_EQ (programChangesIn (h.sent), 0);
        EXPECT_EQ (h.instrument.orphanNoteOffs, 0);
        EXPECT_EQ (h.instrument.totalSounding(), 0);
        // An event plays on the sample its time falls in; past the change,
        // within the host's rounding of the position it follows from there.
        const double slack = 1.0 + roundingOf (c.style) * 60.0 / c.to * host::SampleRate;
        const auto allowed = [&] (double q) {
            return q <= c.changeQ ? 1.0 : q >= c.changeQ + 1.0 && c.settledSlack > 0.0 ? std::min (slack, c.settledSlack) : slack;
        };
        for (int q = 0; q < 14; ++q)
        {
            SCOPED_TRACE ("quarter " + std::to_string (q));
            ASSERT_EQ (ons[60 + q].size(), 1u);
            ASSERT_EQ (offs[60 + q].size(), 1u);
            EXPECT_NEAR ((double) ons[60 + q][0], sampleOf (q), allowed (q));
            EXPECT_NEAR ((double) offs[60 + q][0], sampleOf (q + 0.5), allowed (q + 0.5));
        }
    }
}

// A host loop that wraps inside a block: the host goes on from the loop's
// start at the very point of the loop's end, part of a sample before the
// first sample at or after it, and its next block starts that part of a
// sample into the loop. Whatever the phase of the loop's end within its block
// (every quarter of a sample of a 512-sample block), the notes at the loop's
// start and just after it play once each, on the samples the host's timeline
// puts them, and the sustain pedal that goes down at the loop's start goes
// down with them.
TEST (HostSync, ALoopWrappingInsideABlockPlaysItsStartAtEveryPhase)
{
    // The host loops quarters 0-4 at 120 bpm: a quarter is 24,000 samples, a tick 25.
    constexpr double Bpm = 120.0;
    constexpr int BlockSize = 512, Blocks = 6;
    constexpr long long SubSamples = 4;                   // phases a sample
    constexpr long long LoopEnd = 4 * 24000 * SubSamples; // positions are counted in quarter samples, exactly
    constexpr double SubSamplesPerQuarter = 24000.0 * SubSamples;
    // Notes at ticks 0 and 20 (sample 500) of the loop, and one that sounds
    // over its end; the pedal down at tick 0, up at quarter 2.
    const std::vector<host::TestClip> clip { { 1, 0, 4, { { 60, 0, 40, 100 }, { 62, 20, 20, 90 }, { 64, 3800, 100, 80 } } } };
    const auto notesOnly = host::syncedStateOf (clip);
    auto xml = juce::AudioProcessor::getXmlFromBinary (notesOnly.getData(), (int) notesOnly.getSize());
    auto* clipElement = xml->getChildByName ("Clip");
    for (const auto& [tick, value] : { std::pair { 0, 127 }, std::pair { 1920, 0 } })
    {
        auto* control = clipElement->createNewChildElement ("Control");
        control->setAttribute ("tick", tick);
        control->setAttribute ("type", "cc");
        control->setAttribute ("number", 64);
        control->setAttribute ("value", value);
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    SyncedHost h;
    h.setState (state);
    std::vector<std::string> failedPhases;
    for (long long phase = 0; phase < BlockSize * SubSamples; ++phase)
    {
        // The host starts two blocks and `phase` quarter samples before the
        // loop's end, wraps in the third block, plays on and stops.
        const double loopEndAt = 2 * BlockSize + (double) phase / SubSamples; // samples after the start
        std::vector<host::Block> blocks;
        long long position = LoopEnd - (2 * BlockSize * SubSamples + phase);
        for (int b = 0; b < Blocks; ++b)
        {
            auto block = playing ((double) position / SubSamplesPerQuarter, Bpm, BlockSize);
            block.seconds = b * BlockSize / host::SampleRate; // the host's clock runs on through the wrap
            block.looping = true;
            block.loopStart = 0.0;
            block.loopEnd = (double) LoopEnd / SubSamplesPerQuarter;
            blocks.push_back (block);
            position += BlockSize * SubSamples;
            if (position >= LoopEnd)
                position -= LoopEnd; // the host wraps
        }
        host::Block stopped;
        stopped.playing = false;
        blocks.push_back (stopped);

        h.sent.clear();
        h.samplesSoFar = 0;
        h.play (blocks);

        std::vector<host::MidiEvent> notes, others;
        for (const auto& e : h.sent)
            ((e.bytes[0] & 0xe0) == 0x80 ? notes : others).push_back (e);
        std::ostringstream problems;
        if (const auto want = host::expectedMidi (host::timedNotesOf (clip), blocks, true); sorted (notes) != want)
            problems << "notes: " << firstDifference (sorted (notes), want) << "; ";

        // Directly: the notes end and the loop's start plays at the first
        // sample at or after the loop's end (the block's last at the latest),
        // the note at tick 20 at the sample its time falls in.
        const auto wrapSample = std::min ((long long) std::ceil (loopEndAt), 3LL * BlockSize - 1);
        const auto tick20Sample = (long long) std::floor (loopEndAt + 500.0);
        for (const auto& [pitch, at] : { std::pair { 60, wrapSample }, std::pair { 62, tick20Sample } })
        {
            std::vector<long long> ons;
            for (const auto& e : notes)
                if (e.bytes[0] == 0x90 && e.bytes[1] == pitch)
                    ons.push_back (e.sample);
            if (ons != std::vector<long long> { at })
                problems << "pitch " << pitch << ": " << ons.size() << " note-ons, expected one at " << at << "; ";
        }
        if (h.instrument.totalSounding() != 0 || h.instrument.orphanNoteOffs != 0)
            problems << "notes left sounding or ended twice; ";

        // The pedal: up where the host starts (the pedal went up at quarter
        // 2), down at the loop's start before its note, up at the stop.
        const std::vector<host::MidiEvent> wantPedal { { 0, { 0xb0, 64, 0 } },
                                                       { wrapSample, { 0xb0, 64, 127 } },
                                                       { Blocks * BlockSize, { 0xb0, 64, 0 } } };
        const auto pedalDown = std::find (h.sent.begin(), h.sent.end(), wantPedal[1]);
        const auto loopStartNote =
            std::find_if (h.sent.begin(), h.sent.end(), [] (const host::MidiEvent& e) { return e.bytes[0] == 0x90 && e.bytes[1] == 60; });
        if (others != wantPedal || pedalDown > loopStartNote)
            problems << "pedal: " << firstDifference (others, wantPedal) << "; ";

        if (!problems.str().empty())
            failedPhases.push_back ("the loop's end " + juce::String (loopEndAt - 2 * BlockSize).toStdString() +
                                    " samples into its block: " + problems.str());
    }
    EXPECT_TRUE (failedPhases.empty()) << failedPhases.size() << " of " << BlockSize * SubSamples << " phases fail, first "
                                       << failedPhases.front() << (failedPhases.size() > 1 ? "\n" + failedPhases[1] : "")
                                       << (failedPhases.size() > 2 ? "\n" + failedPhases.back() : "");
}

// LV2 hosts send the position only when it changes; between, the transport
// rolls on at the last tempo. Without a musical position, seconds at the
// tempo stand in for it.
TEST (HostSync, RollsOnBetweenPositionsAndFallsBackToSeconds)
{
    const auto clips = host::testArrangement();
    SyncedHost withUpdates, withoutPpq;
    withUpdates.setState (host::syncedStateOf (clips));
    withoutPpq.setState (host::syncedStateOf (clips));

    std::vector<host::Block> blocks;
    for (int i = 0; i < 400; ++i)
        blocks.push_back (playing (i * 512 * 2.0 / host::SampleRate, 120.0));
    withUpdates.play (blocks);

    // The same roll told once, as a position in seconds only.
    withoutPpq.processor.setPlayHead (nullptr);
    struct SecondsOnce : juce::AudioPlayHead
    {
        bool told = false;
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (told)
                return {};
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSeconds (0.0);
            return info;
        }
    } once;
    withoutPpq.processor.setPlayHead (&once);
    for (const auto& b : blocks)
    {
        withoutPpq.play (b);
        once.told = true;
    }
    // The same events, within the rounding of summing block lengths.
    ASSERT_EQ (withoutPpq.sent.size(), withUpdates.sent.size());
    for (size_t i = 0; i < withUpdates.sent.size(); ++i)
    {
        EXPECT_TRUE (withoutPpq.sent[i].bytes == withUpdates.sent[i].bytes) << i;
        EXPECT_LE (std::abs (withoutPpq.sent[i].sample - withUpdates.sent[i].sample), 1) << i;
    }
    EXPECT_GE (withUpdates.instrument.noteOns, 10);
    withoutPpq.processor.setPlayHead (nullptr);
}

// The state keeps the setting: hostSync="1" on the root only when on, so a
// state saved with Sync off is the same as before; a state without it is off.
TEST (HostSync, TheSettingIsPartOfTheState)
{
    EditorHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    h.editor.reset();
    juce::MemoryBlock off;
    h.processor.getStateInformation (off);
    EXPECT_FALSE (textOf (off).contains ("hostSync"));

    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    EXPECT_FALSE (parts (*h.editor).syncButton.getToggleState());
    parts (*h.editor).syncButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (h.processor.getPlaybackEngine().isHostSync());

    // Saved with the window open and after it closes: the attribute is in.
    juce::MemoryBlock open;
    h.processor.getStateInformation (open);
    EXPECT_TRUE (textOf (open).contains ("numTracks=\"4\" midiFolderPath=") && textOf (open).contains ("\" hostSync=\"1\">"))
        << textOf (open);
    h.editor.reset();
    juce::MemoryBlock on;
    h.processor.getStateInformation (on);
    EXPECT_TRUE (on == open);

    // Both readings take it; a new processor given the block follows the host.
    const auto read = ArrangementState::readBlock (on.getData(), (int) on.getSize());
    ASSERT_TRUE (read.ours.has_value());
    EXPECT_TRUE (read.ours->hostSync);
    const auto general = ArrangementState::parseText (static_cast<const char*> (on.getData()) + 8, on.getSize() - 9);
    ASSERT_TRUE (general.ours.has_value());
    EXPECT_TRUE (general.ours->hostSync);

    BrevoraVSTProcessor other;
    other.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (other.getPlaybackEngine().isHostSync());
    other.setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_FALSE (other.getPlaybackEngine().isHostSync());

    // Switching it off again gives the old bytes back.
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    EXPECT_TRUE (parts (*h.editor).syncButton.getToggleState());
    parts (*h.editor).syncButton.triggerClick();
    pumpMessages (20);
    h.editor.reset();
    juce::MemoryBlock offAgain;
    h.processor.getStateInformation (offAgain);
    EXPECT_TRUE (offAgain == off) << textOf (offAgain) << "\n" << textOf (off);
}

// With Sync on, the plug-in's own transport is a preview while the host is
// stopped; once the host plays, it alone decides, and the window can close.
TEST (HostSync, OwnTransportPreviewsOnlyWhileTheHostIsStopped)
{
    SyncedHost h;
    h.setState (host::syncedStateOf (host::testArrangement()));
    std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    auto& transport = h.processor.getPlaybackEngine().getTransport();

    host::Block stopped;
    stopped.playing = false;
    transport.playing = true; // "|>" while the host is stopped: a preview
    for (int i = 0; i < 10; ++i)
        h.play (stopped);
    EXPECT_GT (h.instrument.noteOns, 0);
    EXPECT_GT (transport.positionQ.load(), 0.0);

    // The host starts at quarter 8: the preview's notes end, the host's window plays.
    h.play (playing (8.0, 120.0));
    EXPECT_FALSE (transport.playing.load());
    EXPECT_EQ (h.instrument.totalSounding(), 1); // the drum at quarter 8
    transport.playing = true;                    // "|>" while the host plays changes nothing
    double ppq = 8.0 + 512 * 2.0 / host::SampleRate;
    h.play (playing (ppq, 120.0));
    EXPECT_FALSE (transport.playing.load());
    EXPECT_NEAR (transport.positionQ.load(), ppq + 512 * 2.0 / host::SampleRate, 1e-9); // the playhead follows the host

    // Closing the window while the host plays: playback goes on.
    editor.reset();
    const int before = h.instrument.noteOns;
    for (int i = 0; i < 200; ++i)
        h.play (playing (ppq += 512 * 2.0 / host::SampleRate, 120.0));
    EXPECT_GT (h.instrument.noteOns, before);
    h.play (stopped);
    EXPECT_EQ (h.instrument.totalSounding(), 0);
    EXPECT_EQ (h.instrument.orphanNoteOffs, 0);
}

// Sync off, as seen in a real host: the plug-in's own transport plays from 0
// while the host's transport is still starting, then the host rolls from 0
// and the position follows the host's time. That is a jump back: the notes
// started are ended there, once, and their written ends send nothing more.
TEST (HostSync, SyncOffJumpToTheHostsTimeEndsNotesOnce)
{
    EditorHarness h;
    arrangementOf (*h.editor).addClip (1, 0, 4, { { 60, 0, 960, 100 }, { 64, 0, 960, 100 } });
    FakePlayHead head;
    head.bpm = 120.0;
    h.processor.setPlayHead (&head);
    h.processor.getPlaybackEngine().getTransport().playing = true;

    ReceivingInstrument instrument;
    std::vector<host::MidiEvent> sent;
    long long at = 0;
    juce::AudioBuffer<float> audio (2, 512);
    const auto block = [&]
    {
        juce::MidiBuffer midi;
        h.processor.processBlock (audio, midi);
        instrument.receive (midi);
        for (const auto m : midi)
            sent.push_back ({ at + m.samplePosition, { m.data[0], m.data[1], m.data[2] } });
        at += 512;
    };

    for (int i = 0; i < 7; ++i)
        block(); // the host is not rolling yet
    head.playing = true;
    for (int i = 0; i < 60; ++i)
    {
        head.seconds = (i + 1) * 512 / 48000.0; // rolling, a block in
        block();
    }
    h.processor.setPlayHead (nullptr);

    ASSERT_EQ (instrument.noteOns, 2);
    EXPECT_EQ (instrument.noteOffs, 2);
    EXPECT_EQ (instrument.orphanNoteOffs, 0);
    EXPECT_EQ (instrument.totalSounding(), 0);
    // Both ended at the jump, at the first block the host rolled.
    for (const auto& e : sent)
        EXPECT_TRUE ((e.bytes[0] & 0xf0) != 0x80 || e.sample == 7 * 512) << e;
}

// Windows that touch never overlap: while the host plays (its time computed
// afresh every block), each block continues the last one exactly, so no event
// on a boundary is sent twice or lost. Seen in a real host at 44.1 kHz,
// 441-sample blocks and 97 bpm.
TEST (HostSync, ConsecutiveWindowsNeitherOverlapNorLeaveGaps)
{
    for (const bool sync : { false, true })
    {
        SCOPED_TRACE (sync ? "Sync on" : "Sync off");
        EditorHarness h;
        h.processor.setRateAndBufferSizeDetails (44100.0, 441);
        std::vector<MidiNote> notes;
        for (int i = 0; i < 200; ++i)
            notes.push_back ({ 40 + i % 50, i * 97, 37 + (i * 13) % 400, 100 });
        arrangementOf (*h.editor).addClip (1, 0, 32, notes);
        toolbarOf (*h.editor).setHostSync (sync);
        FakePlayHead head;
        head.bpm = 97.0;
        head.playing = true;
        h.processor.setPlayHead (&head);
        h.processor.getPlaybackEngine().getTransport().playing = true;

        ReceivingInstrument instrument;
        juce::AudioBuffer<float> audio (2, 441);
        for (int i = 0; i < 2000; ++i)
        {
            head.seconds = i * 441 / 44100.0;
            juce::MidiBuffer midi;
            h.processor.processBlock (audio, midi);
            instrument.receive (midi);
        }
        h.processor.setPlayHead (nullptr);
        EXPECT_EQ (instrument.noteOns, (int) notes.size());
        EXPECT_EQ (instrument.noteOffs, (int) notes.size());
        EXPECT_EQ (instrument.orphanNoteOffs, 0);
    }
}

// The standalone application has no host transport to follow: no Sync button.
TEST (HostSync, OnlyThePlugInFormatsShowSync)
{
    for (const auto wrapper :
         { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2 })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper); // as each format's wrapper does
        BrevoraVSTProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (processor.wrapperType, wrapper);
        std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
        EXPECT_EQ (parts (*editor).syncButton.isVisible(), wrapper != juce::AudioProcessor::wrapperType_Standalone) << (int) wrapper;
    }
}
