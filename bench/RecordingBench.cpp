// Recording from the MIDI input at 10,000 events a second (about 107 in each
// 512-sample block at 48 kHz): what it adds to the audio thread's block, our
// lock-free hand-off against a plain one that locks and appends, and how soon
// a take is in the song after the transport stops.
#include "BenchSupport.h"
#include "engine/PlaybackEngine.h"
#include "engine/TakeRecorder.h"
#include "plugin/BrevoraVSTProcessor.h"

#include <mutex>
#include <random>

using namespace brevora;

namespace
{
constexpr double SampleRate = 48000.0;
constexpr int BlockSize = 512;
constexpr int EventsPerBlock = 107; // 10,000 a second

// 64 blocks of keyboard input: notes (on and off), controllers, bends.
const std::vector<juce::MidiBuffer>& inputBlocks()
{
    static const auto blocks = []
    {
        std::vector<juce::MidiBuffer> result (64);
        std::mt19937 rng (11);
        std::uniform_int_distribution<int> kind (0, 9), pitch (36, 96), value (0, 127);
        for (auto& b : result)
            for (int i = 0; i < EventsPerBlock; ++i)
            {
                const int sample = i * BlockSize / EventsPerBlock;
                const int k = kind (rng);
                if (k < 3)
                    b.addEvent (juce::MidiMessage::noteOn (1, pitch (rng), (juce::uint8) (1 + value (rng) % 127)), sample);
                else if (k < 6)
                    b.addEvent (juce::MidiMessage::noteOff (1, pitch (rng)), sample);
                else if (k < 9)
                    b.addEvent (juce::MidiMessage::controllerEvent (1, 1 + value (rng) % 100, value (rng)), sample);
                else
                    b.addEvent (juce::MidiMessage::pitchWheel (1, value (rng) * 128), sample);
            }
        return result;
    }();
    return blocks;
}

// The own transport playing an empty song: a block with nothing armed and
// no input (Idle), and the same blocks with track 1 armed and the input
// recorded and played through (Recording). The queue is emptied between
// measured stretches, as the message thread would.
void recordingBlocks (benchmark::State& state, bool recording)
{
    PlaybackEngine engine;
    engine.attachEditor();
    engine.getTransport().playing = true;
    engine.getInput().setArmedTracks (recording ? 1 : 0);
    juce::MidiBuffer midi, none;
    midi.ensureSize (1 << 16);
    std::vector<RecordedInput> drained;
    drained.reserve (1 << 16);
    const auto& input = inputBlocks();
    size_t i = 0;
    for (auto _ : state)
    {
        engine.captureInput (recording ? input[i % input.size()] : none);
        midi.clear();
        engine.process (midi, BlockSize, SampleRate, std::nullopt);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        if (++i % 128 == 0)
        {
            state.PauseTiming();
            drained.clear();
            engine.getInput().getQueue().popAll (drained);
            state.ResumeTiming();
        }
    }
}
void BM_Block_Idle (benchmark::State& state) { recordingBlocks (state, false); }
void BM_Block_Recording (benchmark::State& state) { recordingBlocks (state, true); }

// Only the input's share of a block: the plain way copies each event with its
// position into a vector under a mutex and plays it through with addEvent.
void BM_Input_Reference (benchmark::State& state)
{
    std::mutex lock;
    std::vector<RecordedInput> queue;
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    const auto& input = inputBlocks();
    size_t i = 0;
    double positionQ = 0.0;
    for (auto _ : state)
    {
        midi.clear();
        for (const auto m : input[i % input.size()])
        {
            RecordedInput r;
            r.kind = RecordedInput::Kind::event;
            r.track = 1;
            r.size = (uint8_t) m.numBytes;
            std::memcpy (r.bytes.data(), m.data, (size_t) std::min (3, m.numBytes));
            r.positionQ = positionQ + m.samplePosition * (2.0 / SampleRate);
            {
                const std::scoped_lock guard (lock);
                queue.push_back (r);
            }
            midi.addEvent (m.data, m.numBytes, m.samplePosition);
        }
        positionQ += BlockSize * (2.0 / SampleRate);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        if (++i % 128 == 0)
        {
            state.PauseTiming();
            queue.clear();
            state.ResumeTiming();
        }
    }
}

void BM_Input_Ours (benchmark::State& state)
{
    MidiInputRouter router;
    router.setArmedTracks (1);
    BlockTimeline timeline;
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    std::vector<RecordedInput> drained;
    drained.reserve (1 << 16);
    const auto& input = inputBlocks();
    size_t i = 0;
    double positionQ = 0.0;
    for (auto _ : state)
    {
        timeline.clear();
        timeline.add (0, BlockSize, positionQ, 2.0 / SampleRate);
        router.capture (input[i % input.size()]);
        midi.clear();
        router.process (midi, timeline, BlockSize, SampleRate, nullptr, nullptr);
        positionQ += BlockSize * (2.0 / SampleRate);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        if (++i % 128 == 0)
        {
            state.PauseTiming();
            drained.clear();
            router.getQueue().popAll (drained);
            state.ResumeTiming();
        }
    }
}

// Sixty seconds of song at 10,000 input events a second into the processor
// (host sync, track 1 armed), the message thread's tick run every other
// block as its 20 ms timer would; then the stop, and one tick. Reported: the
// notes recorded, those in the song after that one tick, and the tick's time.
void BM_TakeCommittedAfterStop (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        BrevoraVSTProcessor processor;
        processor.getSong().setHostSync (true);
        processor.getSong().setTrackArmed (1, true);
        struct Head : juce::AudioPlayHead
        {
            bool playing = true;
            double seconds = 0.0;
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                info.setBpm (120.0);
                info.setIsPlaying (playing);
                info.setTimeInSeconds (seconds);
                return info;
            }
        } head;
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (SampleRate, BlockSize);
        juce::AudioBuffer<float> audio (2, BlockSize);
        juce::MidiBuffer midi;
        const auto& input = inputBlocks();
        const int blocks = (int) (60.0 * SampleRate / BlockSize);
        for (int b = 0; b < blocks; ++b)
        {
            midi = input[(size_t) b % input.size()];
            head.seconds = b * BlockSize / SampleRate;
            processor.processBlock (audio, midi);
            if (b % 2 == 1)
                processor.pumpRecording (false);
        }
        head.playing = false;
        midi.clear();
        processor.processBlock (audio, midi);
        state.ResumeTiming();

        processor.pumpRecording (false); // the first tick after the stop
        state.PauseTiming();
        state.counters["notesInSong"] = (double) processor.getSong().get()->noteCount();
        state.counters["eventsInSong"] = (double) processor.getSong().get()->controlCount();
        state.counters["lost"] = (double) processor.getLostInputEvents();
        processor.setPlayHead (nullptr);
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (BM_Block_Idle)->Name ("RecordingBlock/Idle")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Block_Recording)->Name ("RecordingBlock/Recording")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Input_Reference)->Name ("RecordingInput/Reference")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Input_Ours)->Name ("RecordingInput/Ours")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TakeCommittedAfterStop)->Name ("TakeCommittedAfterStop")->Iterations (1)->Unit (benchmark::kMillisecond);
