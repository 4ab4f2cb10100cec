// The MIDI input on the audio thread: each event placed on the song's timeline
// at its sample (across loop jumps and seeks), handed to the take, and played
// through on the armed track's channel at the same sample.
#include "TestHelpers.h"
#include "engine/PlaybackEngine.h"
#include "engine/TakeRecorder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace brevora;
using namespace brevora::test;

namespace
{
constexpr double Rate = 48000.0; // at 120 bpm a quarter is 24,000 samples

struct Input
{
    long long at; // the sample from the first block's start
    std::array<uint8_t, 3> bytes;
};

struct Rig
{
    PlaybackEngine engine;
    juce::MidiBuffer midi;
    long long clock = 0; // samples processed
    std::vector<RecordedInput> queued;
    std::vector<Event> sent; // at samples from the first block's start

    Rig()
    {
        midi.ensureSize (1 << 16);
        engine.attachEditor();
    }

    // One block with the input that falls into it.
    void block (int size, const std::vector<Input>& input, const std::optional<HostPosition>& host = std::nullopt)
    {
        juce::MidiBuffer in;
        for (const auto& i : input)
            if (i.at >= clock && i.at < clock + size)
                in.addEvent (i.bytes.data(), 3, (int) (i.at - clock));
        engine.captureInput (in);
        midi.clear();
        engine.process (midi, size, Rate, host);
        for (const auto& e : eventsOf (midi))
            sent.push_back ({ (int) (clock + e.sample), e.bytes });
        engine.getInput().getQueue().popAll (queued);
        clock += size;
    }

    std::vector<Event> sentOnChannel (int channel) const
    {
        std::vector<Event> result;
        for (const auto& e : sent)
            if ((e.bytes[0] & 0x0f) == channel - 1)
                result.push_back (e);
        return result;
    }
};

std::array<uint8_t, 3> noteOn (int channel, int pitch, int velocity)
{
    return { (uint8_t) (0x90 | (channel - 1)), (uint8_t) pitch, (uint8_t) velocity };
}
std::array<uint8_t, 3> noteOff (int channel, int pitch) { return { (uint8_t) (0x80 | (channel - 1)), (uint8_t) pitch, 0 }; }
} // namespace

TEST (InputRecording, AnEventGoesToItsChannelsTrackWhenArmedOtherwiseToTheLowestArmed)
{
    struct Case
    {
        int channel;
        uint16_t armed;
        int track;
    };
    const Case cases[] = { { 1, 0, 0 }, { 3, 0b0100, 3 }, { 1, 0b0100, 3 }, { 5, 0b1010, 2 }, { 4, 0b1010, 4 }, { 16, 1u << 15, 16 } };
    for (const auto& c : cases)
        EXPECT_EQ (MidiInputRouter::trackFor (c.channel, c.armed), c.track) << c.channel << " " << c.armed;
}

// The own transport loops over quarters [0, 2) from quarter 1.5; blocks of
// several sizes; each input event comes back at the quarter of its sample,
// with the loop's jumps between them where they happened.
TEST (InputRecording, EventsArePlacedAtTheirSamplesAcrossLoopJumps)
{
    for (const int blockSize : { 1, 31, 512, 4096, 30000 })
    {
        SCOPED_TRACE (blockSize);
        Rig rig;
        rig.engine.getInput().setArmedTracks (0b1);
        rig.engine.getTransport().setLoop ({ 0, 2, true });
        rig.engine.getTransport().positionQ = 1.5;
        rig.engine.getTransport().playing = true;

        // Quarter 1.5 + s / 24000: samples 6000 (quarter 1.75), 12000 (the
        // loop's end, which plays its start: 0.0), 30000 (0.75), 59999 (1.99996).
        const std::vector<Input> input {
            { 6000, noteOn (1, 60, 100) }, { 12000, noteOff (1, 60) }, { 30000, noteOn (1, 62, 90) }, { 59999, noteOff (1, 62) }
        };
        for (long long at = 0; at < 60000;)
        {
            const int size = (int) std::min<long long> (blockSize, 60000 - at);
            rig.block (size, input);
            at += size;
        }
        rig.engine.getTransport().playing = false;
        rig.block (16, {});

        using K = RecordedInput::Kind;
        const std::vector<std::pair<K, double>> want { { K::start, 1.5 }, { K::event, 1.75 }, { K::jump, 2.0 },
                                                       { K::event, 0.0 }, { K::event, 0.75 }, { K::event, 47999.0 / 24000.0 },
                                                       { K::stop, 2.0 } };
        ASSERT_EQ (rig.queued.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_EQ (rig.queued[i].kind, want[i].first) << i;
            EXPECT_NEAR (rig.queued[i].positionQ, want[i].second, 1e-9) << i;
        }
        EXPECT_EQ (rig.queued[1].track, 1);
    }
}

// Through: the input leaves on the armed track's channel at its own samples,
// with the track's instrument told first, stopped or playing (merged in
// sample order with what the song plays); with nothing armed, nothing passes.
TEST (InputRecording, ArmedTracksHearTheInputOnTheirChannelAtItsSamples)
{
    Rig rig;
    TrackSettingsList tracks {};
    tracks[2].instrument = 5;
    auto snapshot = std::make_unique<PlaybackSnapshot> (
        std::vector<ClipSnapshot> { { 1, 0, 4, { { 60, 0, 240, 100 }, { 62, 60, 240, 100 } } } }, &tracks);
    snapshot->instruments[2] = 5;
    rig.engine.publish (std::move (snapshot));

    const std::vector<Input> input { { 100, noteOn (1, 64, 90) },
                                     { 200, { 0xb0, 1, 40 } },
                                     { 300, noteOff (1, 64) },
                                     { 400, { 0xc0, 7, 0 } }, // a program change never passes
                                     { 600, noteOn (2, 65, 80) } };
    rig.block (512, input); // nothing armed
    EXPECT_TRUE (rig.sent.empty());

    rig.engine.getInput().setArmedTracks (0b100);
    rig.clock = 0;
    rig.block (512, input); // stopped
    const auto selection = Instruments::selectionFor (5, 3);
    const std::vector<Event> want { { 0, selection.messages[0] },
                                    { 0, { selection.messages[1][0], selection.messages[1][1], 0 } },
                                    { 100, noteOn (3, 64, 90) },
                                    { 200, { 0xb2, 1, 40 } },
                                    { 300, noteOff (3, 64) } };
    EXPECT_EQ (rig.sent, want);

    // Playing: the song's notes (ticks 0 and 60, samples 0 and 1,500) and the
    // input's in one order.
    rig.sent.clear();
    rig.clock = 0;
    rig.engine.getTransport().positionQ = 0.0;
    rig.engine.getTransport().playing = true;
    rig.block (2048, { { 100, noteOn (1, 64, 90) }, { 1600, noteOff (1, 64) } });
    std::vector<int> samples;
    for (const auto& e : rig.sent)
        samples.push_back (e.sample);
    EXPECT_TRUE (std::is_sorted (samples.begin(), samples.end()));
    auto three = rig.sentOnChannel (3);
    std::erase_if (three, [] (const Event& e) { return (e.bytes[0] & 0xe0) != 0x80; }); // the instrument told at the start
    ASSERT_EQ (three.size(), 2u);
    EXPECT_EQ (three[0], (Event { 100, noteOn (3, 64, 90) }));
    EXPECT_EQ (three[1], (Event { 1600, noteOff (3, 64) }));

    // A note held while the track is disarmed ends at once.
    rig.sent.clear();
    rig.block (64, { { rig.clock + 10, noteOn (1, 70, 100) } });
    rig.engine.getInput().setArmedTracks (0);
    rig.block (64, {});
    const auto held = rig.sentOnChannel (3);
    ASSERT_EQ (held.size(), 2u);
    EXPECT_EQ (held[1].bytes, noteOff (3, 70));
    EXPECT_EQ (held[1].sample, rig.clock - 64);
}

// The own transport looping over a bar: two passes played into the rig go
// through the recorder into the song as one take, one undo step, on the
// armed track, each note at its tick.
TEST (InputRecording, TwoPassesOfTheOwnLoopOverdubIntoOneTake)
{
    Song song;
    song.replace (4, {}, {}, {}, false);
    TakeRecorder recorder (song);
    Rig rig;
    rig.engine.getInput().setArmedTracks (0b10);
    rig.engine.getTransport().setLoop ({ 0, 4, true });
    rig.engine.getTransport().positionQ = 0.0;
    rig.engine.getTransport().playing = true;

    // Pass one: quarter 0.5 (sample 12,000); pass two (from sample 96,000):
    // quarter 2.25 (sample 150,000). The second pass's note is held over the
    // loop's end and ends there.
    const std::vector<Input> input { { 12000, noteOn (1, 60, 100) },
                                     { 24000, noteOff (1, 60) },
                                     { 96000 + 54000, noteOn (1, 64, 70) },
                                     { 96000 + 95000, noteOn (1, 67, 50) } };
    double now = 0.0;
    while (rig.clock < 200000)
    {
        rig.block (480, input);
        recorder.take (rig.queued, now += 0.01);
        recorder.commit (now, false);
        rig.queued.clear();
    }
    rig.engine.getTransport().playing = false;
    rig.block (480, {});
    recorder.take (rig.queued, now += 0.01);

    const auto clips = song.get()->records();
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_EQ (clips[0].track, 2);
    EXPECT_EQ (clips[0].startQ, 0);
    EXPECT_EQ (clips[0].lengthQ, 4);
    const std::vector<MidiNote> want { { 60, 480, 480, 100 }, { 64, 2160, 3840 - 2160, 70 }, { 67, 3800, 40, 50 } };
    EXPECT_EQ (clips[0].notes, want);
    ASSERT_TRUE (song.undo());
    EXPECT_TRUE (song.get()->clips.empty());
    EXPECT_FALSE (song.canUndo());
}

namespace
{
// What the input left on a channel it was played through to, read from what
// went out: the pedals, the pitch wheel, the pressure and the notes still held.
struct ChannelState
{
    int sustain = 0, sostenuto = 0, soft = 0;
    int bend = 8192, pressure = 0;
    std::set<int> held;

    friend bool operator== (const ChannelState&, const ChannelState&) = default;
    friend std::ostream& operator<< (std::ostream& os, const ChannelState& s)
    {
        return os << "sustain " << s.sustain << ", sostenuto " << s.sostenuto << ", soft " << s.soft << ", bend " << s.bend << ", pressure "
                  << s.pressure << ", " << s.held.size() << " notes held";
    }
};

ChannelState stateOf (const std::vector<Event>& events)
{
    ChannelState s;
    for (const auto& e : events)
    {
        const int type = e.bytes[0] & 0xf0;
        if (type == 0x90 && e.bytes[2] > 0)
            s.held.insert (e.bytes[1]);
        else if (type == 0x80 || type == 0x90)
            s.held.erase (e.bytes[1]);
        else if (type == 0xe0)
            s.bend = e.bytes[1] | (e.bytes[2] << 7);
        else if (type == 0xd0)
            s.pressure = e.bytes[1];
        else if (type == 0xb0 && e.bytes[1] == 64)
            s.sustain = e.bytes[2];
        else if (type == 0xb0 && e.bytes[1] == 66)
            s.sostenuto = e.bytes[2];
        else if (type == 0xb0 && e.bytes[1] == 67)
            s.soft = e.bytes[2];
    }
    return s;
}
} // namespace

// Pedals pressed, the pitch wheel moved and a key held on an armed track,
// then the arming changes before they are let go: a channel the input no
// longer plays through to is put back to rest at once and stays so, through
// playback, a seek and the stop.
TEST (InputRecording, AChannelLeftByTheInputIsPutBackToRest)
{
    struct Case
    {
        const char* name;
        uint16_t armedBefore;
        int inputChannel;
        uint16_t armedAfter;
        int leftChannel; // where the input went before the change
    };
    const Case cases[] = {
        { "disarmed", 0b1, 1, 0, 1 },
        { "another track armed instead", 0b1, 1, 0b10, 1 },
        { "the input's channel gets an armed track of its own", 0b1, 3, 0b101, 1 },
        { "still armed beside another", 0b1, 1, 0b11, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto on = [&c] (uint8_t status, uint8_t a, uint8_t b) {
            return std::array<uint8_t, 3> { (uint8_t) (status | (c.inputChannel - 1)), a, b };
        };
        rig.engine.getInput().setArmedTracks (c.armedBefore);
        rig.block (512,
                   { { 10, on (0xb0, 64, 127) },
                     { 11, on (0xb0, 66, 100) },
                     { 12, on (0xb0, 67, 90) },
                     { 20, on (0xe0, 0x7f, 0x7f) },
                     { 30, on (0xd0, 100, 0) },
                     { 40, noteOn (c.inputChannel, 60, 100) } });
        ChannelState moved;
        moved.sustain = 127, moved.sostenuto = 100, moved.soft = 90;
        moved.bend = 16383, moved.pressure = 100, moved.held = { 60 };
        ASSERT_EQ (stateOf (rig.sentOnChannel (c.leftChannel)), moved);

        rig.engine.getInput().setArmedTracks (c.armedAfter);
        const auto from = rig.clock;
        rig.block (512,
                   { { from + 10, on (0xb0, 64, 0) },
                     { from + 11, on (0xb0, 66, 0) },
                     { from + 12, on (0xb0, 67, 0) },
                     { from + 20, on (0xe0, 0x00, 0x40) },
                     { from + 30, on (0xd0, 0, 0) },
                     { from + 40, noteOff (c.inputChannel, 60) } });
        EXPECT_EQ (stateOf (rig.sentOnChannel (c.leftChannel)), ChannelState {});

        // Playing, a seek and the stop leave it so.
        rig.engine.getTransport().playing = true;
        rig.block (512, {});
        rig.engine.getTransport().positionQ = 8.0;
        rig.block (512, {});
        rig.engine.getTransport().playing = false;
        rig.block (512, {});
        EXPECT_EQ (stateOf (rig.sentOnChannel (c.leftChannel)), ChannelState {});
    }

    // Two input channels hold the pedal of one armed track; one of them gets
    // a track of its own: the pedal stays down for the one still played
    // through, until it lets go.
    Rig rig;
    rig.engine.getInput().setArmedTracks (0b1);
    rig.block (512, { { 10, { 0xb0, 64, 127 } }, { 20, { 0xb2, 64, 127 } } });
    rig.engine.getInput().setArmedTracks (0b101);
    rig.block (512, {});
    EXPECT_EQ (stateOf (rig.sentOnChannel (1)).sustain, 127);
    rig.block (512, { { rig.clock + 10, { 0xb0, 64, 0 } } });
    EXPECT_EQ (stateOf (rig.sentOnChannel (1)).sustain, 0);
}

// A key held on an armed track while the take goes on, the arming changed
// before it is let go: the note ends where its track stopped being armed.
TEST (InputRecording, AHeldNoteEndsWhereItsTrackStopsBeingArmed)
{
    struct Case
    {
        const char* name;
        uint16_t armedAfter;
        int wantLengthTicks;
    };
    const Case cases[] = {
        { "disarmed", 0, TicksPerQuarter / 2 },
        { "another track armed instead", 0b10, TicksPerQuarter / 2 },
        { "still armed beside another: its note-off ends it", 0b11, TicksPerQuarter },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Song song;
        song.replace (4, {}, {}, {}, false);
        TakeRecorder recorder (song);
        Rig rig;
        rig.engine.getInput().setArmedTracks (0b1);
        rig.engine.getTransport().positionQ = 0.0;
        rig.engine.getTransport().playing = true;

        // Quarter 0.5 is sample 12,000; the arming changes at quarter 1
        // (sample 24,000), the key is let go at 1.5 and the stop is at 4.
        const std::vector<Input> input { { 12000, noteOn (1, 60, 100) }, { 36000, noteOff (1, 60) } };
        double now = 0.0;
        while (rig.clock < 96000)
        {
            if (rig.clock == 24000)
                rig.engine.getInput().setArmedTracks (c.armedAfter);
            rig.block (480, input);
            recorder.take (rig.queued, now += 0.01);
            recorder.commit (now, false);
            rig.queued.clear();
        }
        rig.engine.getTransport().playing = false;
        rig.block (480, {});
        recorder.take (rig.queued, now += 0.01);

        const auto clips = song.get()->records();
        ASSERT_EQ (clips.size(), 1u);
        EXPECT_EQ (clips[0].track, 1);
        EXPECT_EQ (clips[0].notes, (std::vector<MidiNote> { { 60, TicksPerQuarter / 2, c.wantLengthTicks, 100 } }));
    }
}
