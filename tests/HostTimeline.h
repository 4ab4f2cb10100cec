#pragma once

// A host's transport scripted block by block (play, tempo changes, a loop,
// a seek, stop and start, pre-roll), a play head that reports it, and the MIDI
// a plug-in following it must produce, worked out from the host's musical
// timeline sample by sample. Shared by the tests of the processor itself and
// of the built plug-ins loaded through JUCE's hosting; needs only JUCE.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace brevora::test::host
{
inline constexpr double SampleRate = 48000.0;

// One block as the host plays it.
struct Block
{
    int numSamples = 512;
    bool playing = false;
    double ppq = 0.0; // at the block's first sample
    double bpm = 120.0;
    double seconds = 0.0;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

// A note of the arrangement on the timeline.
struct TimedNote
{
    int channel, pitch, velocity;
    double onQ, offQ;
};

struct MidiEvent
{
    long long sample; // from the first block
    std::array<uint8_t, 3> bytes;

    friend bool operator== (const MidiEvent&, const MidiEvent&) = default;
    friend bool operator<(const MidiEvent& a, const MidiEvent& b) { return a.sample != b.sample ? a.sample < b.sample : a.bytes < b.bytes; }
    friend std::ostream& operator<< (std::ostream& os, const MidiEvent& e)
    {
        return os << "{" << e.sample << ": " << std::hex << (int) e.bytes[0] << std::dec << " " << (int) e.bytes[1] << " "
                  << (int) e.bytes[2] << "}";
    }
};

// How a case plays: block sizes between the two bounds, and the tempos.
struct Case
{
    const char* name;
    unsigned seed;
    int minBlock, maxBlock;
    double tempo, secondTempo;
};

// The script: stopped, pre-roll from before 0 into the song, a tempo change,
// two passes through a loop, a seek, a stop, a start elsewhere, a stop.
inline std::vector<Block> scriptFor (const Case& c)
{
    std::mt19937 rng (c.seed);
    const auto nextSize = [&] { return c.minBlock + (int) (rng() % (unsigned) (c.maxBlock - c.minBlock + 1)); };

    std::vector<Block> blocks;
    double ppq = -1.0, seconds = -0.5, bpm = c.tempo;
    bool looping = false;
    const double loopStart = 4.0, loopEnd = 6.5;
    int loopPasses = 0;

    const auto play = [&] (double untilQ)
    {
        while (ppq < untilQ)
        {
            Block b { nextSize(), true, ppq, bpm, seconds, looping, loopStart, loopEnd };
            blocks.push_back (b);
            const double q = bpm / 60.0 / SampleRate;
            ppq += b.numSamples * q;
            seconds += b.numSamples / SampleRate;
            if (looping && ppq >= loopEnd)
            {
                ppq = loopStart + (ppq - loopEnd); // the host wraps, as a VST3 host does
                if (++loopPasses == 2)
                    return;
            }
        }
    };
    const auto stop = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            blocks.push_back ({ nextSize(), false, ppq, bpm, seconds, false, 0.0, 0.0 });
    };

    stop (3);
    play (2.0); // pre-roll from -1
    bpm = c.secondTempo;
    play (3.5);
    looping = true;
    play (1.0e9); // until the loop has been passed twice
    looping = false;
    ppq = 9.25; // a seek while playing
    play (11.0);
    stop (4);
    ppq = 1.5;
    play (5.0);
    stop (2);
    return blocks;
}

// How a host hands over the musical position.
enum class PositionStyle
{
    exact,           // as the script has it
    wholeTicks1920,  // rounded to 1/1920 quarter, as Ardour 7 gives VST3 plug-ins
    wholeTicks960,   // rounded to 1/960 quarter
    truncated960,    // cut to 1/960 quarter
    jittered1920,    // off by a random amount within 1/1920 quarter, every block
    lv2BarAndBarBeat // a bar and a 32-bit float beat within it, and no loop points (Ardour's LV2 position, read by JUCE's patched wrapper)
};

// Reports the block that is about to be processed.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    Block current;
    bool withLoopPoints = true;
    PositionStyle style = PositionStyle::exact;
    mutable std::mt19937 jitter { 7 };

    double reportedPpq() const
    {
        const auto roundTo = [this] (double unit) { return std::round (current.ppq * unit) / unit; };
        switch (style)
        {
            case PositionStyle::exact:
                return current.ppq;
            case PositionStyle::wholeTicks1920:
                return roundTo (1920.0);
            case PositionStyle::wholeTicks960:
                return roundTo (960.0);
            case PositionStyle::truncated960:
                return std::floor (current.ppq * 960.0) / 960.0;
            case PositionStyle::jittered1920:
                return current.ppq + std::uniform_real_distribution<double> (-1.0 / 1920.0, 1.0 / 1920.0) (jitter);
            case PositionStyle::lv2BarAndBarBeat:
            {
                const auto bar = std::floor (current.ppq / 4.0);
                return bar * 4.0 + (double) (float) (current.ppq - bar * 4.0);
            }
        }
        return current.ppq;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (current.playing);
        info.setBpm (current.bpm);
        info.setPpqPosition (reportedPpq());
        info.setTimeInSeconds (current.seconds);
        info.setTimeInSamples ((juce::int64) std::llround (current.seconds * SampleRate));
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setBarCount ((juce::int64) std::floor (current.ppq / 4.0));
        info.setPpqPositionOfLastBarStart (4.0 * std::floor (current.ppq / 4.0));
        info.setIsLooping (current.looping && style != PositionStyle::lv2BarAndBarBeat);
        if (withLoopPoints && current.looping && style != PositionStyle::lv2BarAndBarBeat)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { current.loopStart, current.loopEnd });
        return info;
    }
};

// What the output must be: every sample of every block covers a span of the
// host's timeline; a note starts at the sample whose span holds its start and
// ends at the sample whose span holds its end, if it still sounds then. A
// block that does not continue the last one (within a sample) is a jump, and
// a stop or a loop's end (where the host tells it) ends every sounding note.
// Nothing before quarter 0 plays.
inline std::vector<MidiEvent> expectedMidi (const std::vector<TimedNote>& notes, const std::vector<Block>& blocks, bool loopPointsKnown)
{
    std::vector<MidiEvent> out;
    std::map<std::pair<int, int>, int> sounding;
    long long blockStart = 0;
    std::optional<double> lastEnd;

    const auto releaseAll = [&] (long long sample)
    {
        for (auto& [key, count] : sounding)
            for (; count > 0; --count)
                out.push_back ({ sample, { (uint8_t) (0x80 | (key.first - 1)), (uint8_t) key.second, 0 } });
    };

    // The events of [max (startQ, fromQ), untilQ) over the samples [first, first + count) spanning
    // [startQ, endQ), none of them before the sample `first + notBefore`.
    const auto playSpan =
        [&] (double startQ, double endQ, long long first, int samples, double untilQ, double fromQ = -1.0e300, int notBefore = 0)
    {
        if (samples <= 0 || !(endQ > startQ))
            return;
        const double perSample = (endQ - startQ) / samples;
        struct At
        {
            long long sample;
            double time;
            bool off;
            const TimedNote* note;
        };
        std::vector<At> events;
        for (const auto& n : notes)
            for (const bool off : { false, true })
            {
                const double t = off ? n.offQ : n.onQ;
                const double shift = 1.0e-6 * perSample; // as rounding allows, see below
                if (t < std::max ({ startQ, fromQ, 0.0 }) - shift || t >= std::min (endQ, untilQ) - shift)
                    continue;
                // Times exactly on a sample's start, give or take rounding, belong to it.
                const auto s = std::max ((long long) notBefore, (long long) std::floor ((t - startQ) / perSample + 1.0e-6));
                if (s >= 0 && s < samples)
                    events.push_back ({ first + s, t, off, &n });
            }
        std::stable_sort (events.begin(), events.end(), [] (const At& a, const At& b) { return a.time < b.time; });
        for (const auto& e : events)
        {
            auto& count = sounding[{ e.note->channel, e.note->pitch }];
            if (!e.off)
            {
                ++count;
                out.push_back (
                    { e.sample, { (uint8_t) (0x90 | (e.note->channel - 1)), (uint8_t) e.note->pitch, (uint8_t) e.note->velocity } });
            }
            else if (count > 0)
            {
                --count;
                out.push_back ({ e.sample, { (uint8_t) (0x80 | (e.note->channel - 1)), (uint8_t) e.note->pitch, 0 } });
            }
        }
    };

    for (const auto& b : blocks)
    {
        const double q = b.bpm / 60.0 / SampleRate;
        if (!b.playing)
        {
            releaseAll (blockStart);
            lastEnd.reset();
            blockStart += b.numSamples;
            continue;
        }

        double start = b.ppq;
        if (lastEnd.has_value())
        {
            if (std::abs (b.ppq - *lastEnd) <= q)
                start = *lastEnd;
            else
                releaseAll (blockStart);
        }
        const double end = start + b.numSamples * q;

        if (loopPointsKnown && b.looping && b.loopEnd > b.loopStart && start < b.loopEnd && b.loopEnd < end - 1.0e-6 * q)
        {
            // The loop's end lies `toEnd` samples into the block (a millionth
            // of a sample either way is rounding: past a sample's start it is
            // that sample's, short of the block's end the next block's): the
            // samples before the first one at or after it play up to it, and
            // every note sounding then ends at that sample (at the block's
            // last one at the latest).
            const double perSample = (end - start) / b.numSamples;
            const double toEnd = (b.loopEnd - start) / perSample;
            const int split = std::clamp ((int) std::ceil (toEnd - 1.0e-6), 0, b.numSamples);
            playSpan (start, start + split * perSample, blockStart, split, b.loopEnd);
            const int jump = std::min (split, b.numSamples - 1);
            releaseAll (blockStart + jump);
            // The host wraps at the loop's end itself: from there on its
            // timeline goes on from the loop's start, sample by sample, up
            // to where the next block begins. What falls before the jump's
            // sample (the part of a sample after the loop's end) plays there.
            const double next = b.loopStart + (end - b.loopEnd);
            playSpan (b.loopStart - toEnd * perSample, next, blockStart, b.numSamples, 1.0e300, b.loopStart, jump);
            lastEnd = next;
        }
        else
        {
            playSpan (start, end, blockStart, b.numSamples, 1.0e300);
            lastEnd = end;
        }
        blockStart += b.numSamples;
    }
    std::sort (out.begin(), out.end());
    return out;
}

// The arrangement the tests play: notes on three channels, one across the
// loop's end, one held over the seek, chords, and notes that share a pitch.
struct TestClip
{
    int track, startQ, lengthQ;
    std::vector<std::array<int, 4>> notes; // pitch, start tick, length ticks, velocity
};

inline std::vector<TestClip> testArrangement()
{
    return {
        { 1,
          0,
          8,
          { { 60, 0, 480, 100 },
            { 64, 0, 960, 90 },
            { 67, 480, 240, 80 },
            { 60, 960, 480, 70 },
            { 72, 2400, 2880, 100 },
            { 62, 5760, 960, 60 } } },
        { 2, 4, 4, { { 48, 0, 3360, 110 }, { 50, 1920, 240, 100 }, { 52, 2160, 120, 90 }, { 53, 2280, 1000, 80 } } },
        { 3, 8, 8, { { 36, 0, 240, 127 }, { 38, 960, 240, 127 }, { 36, 1800, 4000, 127 }, { 41, 3000, 10, 1 } } },
    };
}

inline std::vector<TimedNote> timedNotesOf (const std::vector<TestClip>& clips)
{
    std::vector<TimedNote> result;
    for (const auto& c : clips)
        for (const auto& n : c.notes)
        {
            const double on = c.startQ + n[1] / 960.0;
            result.push_back ({ ((c.track - 1) % 16) + 1, n[0], n[3], on, on + n[2] / 960.0 });
        }
    return result;
}

// The state block for it, as the plug-in writes it, with host sync on.
inline juce::MemoryBlock syncedStateOf (const std::vector<TestClip>& clips)
{
    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", 4);
    root.setAttribute ("hostSync", 1);
    for (const auto& c : clips)
    {
        auto* clip = root.createNewChildElement ("Clip");
        clip->setAttribute ("track", c.track);
        clip->setAttribute ("startQ", c.startQ);
        clip->setAttribute ("lengthQ", c.lengthQ);
        for (const auto& n : c.notes)
        {
            auto* note = clip->createNewChildElement ("Note");
            note->setAttribute ("pitch", n[0]);
            note->setAttribute ("startTick", n[1]);
            note->setAttribute ("lengthTicks", n[2]);
            note->setAttribute ("velocity", n[3]);
        }
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// The cases: block sizes from 1 to 4096 samples, tempos from 20 to 999 bpm.
inline const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "blocks_of_512_at_120_then_97", 1, 512, 512, 120.0, 97.0 }, { "random_blocks_at_140_then_60", 2, 1, 4096, 140.0, 60.0 },
        { "single_samples_at_999", 3, 1, 1, 999.0, 999.0 },           { "blocks_of_4096_at_20_then_999", 4, 4096, 4096, 20.0, 999.0 },
        { "odd_blocks_at_999_then_20", 5, 31, 441, 999.0, 20.0 },     { "random_blocks_at_20", 6, 64, 2048, 20.0, 33.25 },
    };
    return all;
}
} // namespace brevora::test::host
