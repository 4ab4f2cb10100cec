#include "EditorTestSupport.h"
#include "HeapCounter.h"
#include "TestHelpers.h"
#include "engine/SongCommands.h"
#include "plugin/BrevoraVSTProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

using namespace brevora;
using namespace brevora::test;

namespace
{
std::vector<MidiNote> denseNotes (int count, int seed)
{
    std::mt19937 rng ((unsigned) seed);
    std::uniform_int_distribution<int> tick (0, 16 * 960 - 1), length (0, 960), pitch (0, 127);
    std::vector<MidiNote> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back ({ pitch (rng), tick (rng), length (rng), 100 });
    return notes;
}

// Controller events of every kind on many lanes, ordered by tick.
std::vector<ControlEvent> denseControls (int count, int seed, int lengthQ = 16)
{
    std::mt19937 rng ((unsigned) seed);
    std::uniform_int_distribution<int> tick (0, lengthQ * 960 - 1), kind (0, 9), number (0, ControlEvent::MaxControllerNumber),
        value (0, 127), bend (ControlEvent::MinPitchBend, ControlEvent::MaxPitchBend);
    std::vector<ControlEvent> controls;
    for (int i = 0; i < count; ++i)
    {
        const auto k = kind (rng);
        if (k == 0)
            controls.push_back ({ tick (rng), ControlType::pitchBend, 0, bend (rng) });
        else if (k == 1)
            controls.push_back ({ tick (rng), ControlType::channelPressure, 0, value (rng) });
        else if (k == 2)
            controls.push_back ({ tick (rng), ControlType::controlChange, ControlEvent::SustainController, value (rng) < 64 ? 0 : 127 });
        else
            controls.push_back ({ tick (rng), ControlType::controlChange, number (rng), value (rng) });
    }
    std::stable_sort (controls.begin(), controls.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
    return controls;
}

bool isControllerMessage (const juce::MidiMessageMetadata& m)
{
    const auto type = m.data[0] & 0xf0;
    return type == 0xb0 || type == 0xd0 || type == 0xe0;
}
} // namespace

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    BrevoraVSTProcessor processor;
    FakePlayHead playHead;
    playHead.bpm = 133.0;
    playHead.playing = true;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.setPlayHead (&playHead);

    std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    for (int c = 0; c < 8; ++c)
        arrangementOf (*editor).addClip (c + 1, c * 16, 16, denseNotes (400, c));
    parts (*editor).player->play();

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16); // hosts hand over a buffer with room reserved

    int eventsSeen = 0;
    const auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            playHead.seconds = i * 512 / 48000.0;
            countHeapCallsOnThisThread (true);
            processor.processBlock (audio, midi);
            countHeapCallsOnThisThread (false);
            eventsSeen += midi.getNumEvents();
        }
    };

    run (400);
    // Interruptions that release sounding notes, an edit and a closed editor.
    playHead.seconds = 1.0;
    countHeapCallsOnThisThread (true);
    processor.processBlock (audio, midi);
    countHeapCallsOnThisThread (false);
    arrangementOf (*editor).addClip (9, 0, 4, denseNotes (50, 99));
    run (20);
    // Previews of what the user draws: timed ones, a flood, held ones that
    // the closing window lets go.
    auto& preview = processor.getPlaybackEngine().getPreview();
    for (int i = 0; i < 300; ++i)
        preview.start (1 + i % 16, 20 + i % 100, 100, i % 3 == 0 ? 0.0 : 0.05);
    run (20);
    preview.start (3, 61, 100, 0.0);
    run (2);
    // Instruments told on changes and jumps, tracks silenced while they
    // sound, and the loop jumping within blocks.
    headersOf (*editor).setTrackInstrument (2, 2);
    headersOf (*editor).setTrackInstrument (5, 19);
    headersOf (*editor).toggleTrackMute (3);
    headersOf (*editor).toggleTrackSolo (1);
    arrangementOf (*editor).setLoop ({ 0, 1, true });
    parts (*editor).player->setPosition (3.9);
    run (200);
    headersOf (*editor).toggleTrackSolo (1);
    run (20);
    editor.reset();
    run (5);

    EXPECT_GT (eventsSeen, 400);
    EXPECT_EQ (heapCalls.load(), 0);
}

// Controller events on every lane of 16 channels: played densely, chased at
// seeks and loop jumps, chased and put to rest as tracks are muted, soloed
// and given new clips while playing, put to rest at stops and when the
// window closes, with nothing allocated on the audio thread.
TEST (RealtimeSafety, ControllerChaseAndRestNeverAllocate)
{
    BrevoraVSTProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    while (parts (*editor).tracks.size() < (size_t) MaxTracks)
        headersOf (*editor).addTrack();
    // Each edit is made on the song as it is then.
    const auto addClip = [&] (ClipRecord clip) { return SongCommands (processor.getSong()).addClip (std::move (clip)).has_value(); };
    for (int t = 1; t <= MaxTracks; ++t)
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (addClip ({ t, c * 16, 16, denseNotes (50, t * 7 + c), false, denseControls (3000, t * 11 + c) }));
    parts (*editor).player->play();

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    ReceivingInstrument instrument;
    int controllersSeen = 0;
    const auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            midi.clear();
            countHeapCallsOnThisThread (true);
            processor.processBlock (audio, midi);
            countHeapCallsOnThisThread (false);
            instrument.receive (midi);
            for (const auto m : midi)
                controllersSeen += isControllerMessage (m) ? 1 : 0;
        }
    };

    heapCalls = 0;
    run (200);
    const int played = controllersSeen;
    for (int seek = 0; seek < 20; ++seek) // each seek chases every lane in use
    {
        parts (*editor).player->setPosition (seek * 1.55);
        run (3);
    }
    arrangementOf (*editor).setLoop ({ 1, 2, true }); // a loop jump every 48 blocks
    parts (*editor).player->setPosition (7.9);
    run (100);
    headersOf (*editor).toggleTrackMute (3);
    run (2);
    headersOf (*editor).toggleTrackSolo (5);
    run (2);
    headersOf (*editor).toggleTrackSolo (5);
    headersOf (*editor).toggleTrackMute (3);
    run (2);
    ASSERT_TRUE (addClip ({ 1, 100, 4, {}, false, denseControls (500, 1, 4) }));
    parts (*editor).player->setPosition (101.0);
    run (20);
    parts (*editor).player->stop();
    run (3);
    parts (*editor).player->play();
    run (20);
    editor.reset(); // the window closes while playing
    run (5);

    EXPECT_EQ (heapCalls.load(), 0);
    EXPECT_GT (played, 1000);
    EXPECT_GT (controllersSeen - played, 20 * 16 * 10); // chases sent what the lanes held
    EXPECT_EQ (instrument.totalSounding(), 0);
}

// A start, and each loop jump, with 16 instruments and large chords writes
// more than a host's buffer may hold (JUCE's VST3 wrapper reserves 2 KiB):
// the block is written where it cannot grow, and reaches the host whole.
namespace
{
// A block's worth of keyboard input: notes on and off, controllers, bends
// and pressure on several channels, `count` events spread over the block.
void floodInput (juce::MidiBuffer& midi, int numSamples, int count, std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind (0, 5), channel (1, 16), data (0, 127);
    for (int i = 0; i < count; ++i)
    {
        const int sample = numSamples > 0 ? (int) ((int64_t) i * numSamples / count) : 0;
        const int c = channel (rng);
        switch (kind (rng))
        {
            case 0:
            case 1:
                midi.addEvent (juce::MidiMessage::noteOn (c, data (rng), (juce::uint8) (1 + data (rng) % 127)), sample);
                break;
            case 2:
                midi.addEvent (juce::MidiMessage::noteOff (c, data (rng)), sample);
                break;
            case 3:
                midi.addEvent (juce::MidiMessage::controllerEvent (c, data (rng), data (rng)), sample);
                break;
            case 4:
                midi.addEvent (juce::MidiMessage::pitchWheel (c, data (rng) * 128), sample);
                break;
            default:
                midi.addEvent (juce::MidiMessage::channelPressureChange (c, data (rng)), sample);
                break;
        }
    }
}
} // namespace

// Recording and playing through a flood of input, with the host playing,
// seeking and stopping, tracks armed and disarmed, the take committed on the
// message thread between blocks, and the queue left to overflow: nothing is
// allocated on the audio thread, and what overflowed is counted.
TEST (RealtimeSafety, RecordingAFloodOfInputNeverAllocates)
{
    BrevoraVSTProcessor processor;
    processor.getSong().setHostSync (true);
    processor.getSong().setTrackArmed (1, true);
    processor.getSong().setTrackArmed (3, true);
    FakePlayHead playHead;
    playHead.bpm = 120.0;
    playHead.playing = true;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    std::mt19937 rng (7);
    double seconds = 0.0;
    int eventsOut = 0;
    const auto run = [&] (int blocks, int inputPerBlock, bool pump)
    {
        for (int i = 0; i < blocks; ++i)
        {
            midi.clear();
            floodInput (midi, 512, inputPerBlock, rng);
            playHead.seconds = seconds;
            countHeapCallsOnThisThread (true);
            processor.processBlock (audio, midi);
            countHeapCallsOnThisThread (false);
            eventsOut += midi.getNumEvents();
            seconds += 512 / 48000.0;
            if (pump)
                processor.pumpRecording (false);
        }
    };

    run (200, 100, true); // about 10,000 events a second
    seconds = 0.5;        // a seek
    run (50, 100, true);
    playHead.playing = false; // a stop: held notes end, the take is committed
    run (5, 100, true);
    EXPECT_GT (processor.getSong().get()->noteCount(), 1000u);
    playHead.playing = true;
    processor.getSong().setTrackArmed (1, false);
    run (50, 100, true);
    // Nobody takes from the queue: it fills, and the rest is counted.
    const auto lostBefore = processor.getLostInputEvents();
    run (200, 400, false);
    EXPECT_GT (processor.getLostInputEvents(), lostBefore);
    processor.pumpRecording (true);
    processor.getSong().setTrackArmed (3, false); // disarmed while keys are held: they end
    run (5, 0, true);

    EXPECT_GT (eventsOut, 10000);
    EXPECT_EQ (heapCalls.load(), 0);
}

// Input flooding in while the host plays and stops, the host saving (which
// commits the take) and restoring the state from its own thread, and the
// message thread committing takes, arming and disarming, undoing and editing:
// ThreadSanitizer's ground. Every state saved stays readable.
TEST (RealtimeSafety, StressRecordingAgainstStatesAndEdits)
{
    BrevoraVSTProcessor processor;
    processor.getSong().setHostSync (true);
    processor.getSong().setTrackArmed (2, true);
    processor.setRateAndBufferSizeDetails (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audioThread (
        [&]
        {
            FakePlayHead playHead;
            playHead.bpm = 120.0;
            processor.setPlayHead (&playHead);
            juce::AudioBuffer<float> audio (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (1 << 16);
            std::mt19937 rng (3);
            std::uniform_int_distribution<int> size (1, 256), input (0, 60);
            double seconds = 0.0;
            for (int i = 0; running.load(); ++i)
            {
                const int n = size (rng);
                audio.setSize (2, n, false, false, true);
                midi.clear();
                floodInput (midi, n, input (rng), rng);
                playHead.playing = (i / 400) % 4 != 3; // stops now and then
                playHead.seconds = seconds;
                processor.processBlock (audio, midi);
                seconds = i % 997 == 0 ? 0.25 : seconds + n / 48000.0; // and seeks
                blocks.fetch_add (1);
            }
            processor.setPlayHead (nullptr);
        });

    std::atomic<int> unreadableSaves { 0 };
    std::thread hostThread (
        [&]
        {
            juce::MemoryBlock incoming;
            juce::AudioProcessor::copyXmlToBinary (
                *juce::parseXML (
                    "<BrevoraVSTState numTracks='4' hostSync='1'><Track number='1' arm='1'/><Clip track='1'/></BrevoraVSTState>"),
                incoming);
            for (int i = 0; running.load(); ++i)
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                if (block.getSize() > 0)
                    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
                        xml == nullptr || !xml->hasTagName ("BrevoraVSTState"))
                        unreadableSaves.fetch_add (1);
                if (i % 40 == 0)
                    processor.setStateInformation (incoming.getData(), (int) incoming.getSize());
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    std::mt19937 rng (4);
    std::uniform_int_distribution<int> choice (0, 9), track (1, 4);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline || blocks.load() < 2000)
    {
        processor.pumpRecording (false);
        switch (choice (rng))
        {
            case 0:
                processor.getSong().setTrackArmed (track (rng), choice (rng) < 7);
                break;
            case 1:
                processor.getSong().undo();
                break;
            case 2:
                SongCommands (processor.getSong()).addClip ({ track (rng), 200 + choice (rng) * 8, 4, denseNotes (5, choice (rng)) });
                break;
            default:
                break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    running = false;
    audioThread.join();
    hostThread.join();
    processor.pumpRecording (true);

    EXPECT_EQ (unreadableSaves.load(), 0);
    EXPECT_GT (blocks.load(), 2000);
}

TEST (RealtimeSafety, ABlockLargerThanTheHostsBufferAllocatesNothing)
{
    BrevoraVSTProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    while (parts (*editor).tracks.size() < (size_t) MaxTracks)
        headersOf (*editor).addTrack();
    std::vector<MidiNote> chord;
    for (int p = 0; p < 20; ++p)
        chord.push_back ({ 40 + p * 3, 0, 3000, 100 });
    for (int t = 1; t <= MaxTracks; ++t)
    {
        arrangementOf (*editor).addClip (t, 0, 4, chord);
        headersOf (*editor).setTrackInstrument (t, 2 + t % 20);
    }
    arrangementOf (*editor).setLoop ({ 0, 1, true });
    parts (*editor).player->play();

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);

    std::vector<int> blockSizes;
    blockSizes.reserve (1000);
    ReceivingInstrument instrument;
    heapCalls = 0;
    countHeapCallsOnThisThread (true);
    for (int i = 0; i < 937; ++i) // the start and four jumps of a one-bar loop
    {
        midi.clear();
        processor.processBlock (audio, midi);
        blockSizes.push_back (midi.data.size());
        instrument.receive (midi);
    }
    countHeapCallsOnThisThread (false);

    EXPECT_EQ (heapCalls.load(), 0);
    // The start carried every chord and every instrument whole.
    ASSERT_FALSE (blockSizes.empty());
    EXPECT_GT (blockSizes.front(), 3000);
    EXPECT_EQ (instrument.noteOns, 5 * 16 * 20);
    EXPECT_EQ (instrument.orphanNoteOffs, 0);
    editor.reset();
}

TEST (RealtimeSafety, StressAudioThreadAgainstEditing)
{
    BrevoraVSTProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    ReceivingInstrument instrument;

    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> audio (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (1 << 16);
            std::mt19937 rng (1);
            std::uniform_int_distribution<int> size (1, 256);
            while (running.load())
            {
                audio.setSize (2, size (rng), false, false, true);
                processor.processBlock (audio, midi);
                instrument.receive (midi);
                blocks.fetch_add (1);
            }
            // Blocks with no editor end whatever still sounds.
            for (int i = 0; i < 3; ++i)
            {
                processor.processBlock (audio, midi);
                instrument.receive (midi);
            }
        });

    // The host saves and restores the state from a thread of its own meanwhile.
    std::atomic<int> hostSaves { 0 }, unreadableSaves { 0 };
    std::thread hostThread (
        [&]
        {
            juce::MemoryBlock incoming;
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<BrevoraVSTState numTracks='6'><Clip track='2'/></BrevoraVSTState>"),
                                                   incoming);
            for (int i = 0; running.load(); ++i)
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                if (block.getSize() > 0)
                {
                    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
                    if (xml == nullptr || !xml->hasTagName ("BrevoraVSTState"))
                        unreadableSaves.fetch_add (1);
                }
                hostSaves.fetch_add (1);
                if (i % 50 == 0)
                    processor.setStateInformation (incoming.getData(), (int) incoming.getSize());
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    std::mt19937 rng (2);
    std::uniform_int_distribution<int> track (1, 8), start (0, 120), choice (0, 12), notes (0, 40);

    // Editor sessions for at least a second and a half of wall time.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    for (int session = 0; session < 12 || juce::Time::getMillisecondCounterHiRes() < deadline; ++session)
    {
        std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
        parts (*editor).player->play();

        for (int step = 0; step < 300; ++step)
        {
            switch (choice (rng))
            {
                case 0:
                case 1:
                    arrangementOf (*editor).addClip (track (rng), start (rng), 4, denseNotes (notes (rng), step));
                    break;
                case 2: // a clip with controller events: chased where it lands under the playhead
                    SongCommands (processor.getSong())
                        .addClip ({ track (rng),
                                    start (rng),
                                    4,
                                    denseNotes (notes (rng), step),
                                    false,
                                    denseControls (notes (rng) * 5, step, 4) });
                    break;
                case 3:
                    if (!parts (*editor).clips.empty())
                        arrangementOf (*editor).removeClip (parts (*editor).clips[(size_t) step % parts (*editor).clips.size()].get());
                    break;
                case 4:
                    if (!parts (*editor).clips.empty())
                    {
                        const auto& clip = *parts (*editor).clips[(size_t) step % parts (*editor).clips.size()];
                        const int t = track (rng);
                        moveClip (*editor, clip, t, start (rng));
                    }
                    break;
                case 5:
                    arrangementOf (*editor).clearClips();
                    for (int i = 0; i < 5; ++i)
                        arrangementOf (*editor).addClip (track (rng), start (rng), 4, denseNotes (notes (rng), i));
                    break;
                case 6:
                    parts (*editor).player->rewind();
                    break;
                case 7:
                    parts (*editor).player->setPosition (start (rng) / 4.0);
                    break;
                case 8:
                    parts (*editor).player->stop();
                    parts (*editor).player->play();
                    break;
                case 9:
                    headersOf (*editor).toggleTrackMute (track (rng));
                    break;
                case 10:
                    headersOf (*editor).setTrackInstrument (track (rng), 1 + step % Instruments::Count);
                    break;
                case 11:
                    arrangementOf (*editor).setLoop ({ start (rng) / 4, start (rng) / 4 + 1 + step % 3, step % 2 == 0 });
                    break;
                default:
                    // What a user hears while drawing: a short preview, or a
                    // key held until the window closes.
                    processor.getPlaybackEngine().getPreview().start (track (rng), 40 + step % 40, 100, step % 5 == 0 ? 0.0 : 0.01);
                    std::this_thread::yield();
                    break;
            }
        }
        editor.reset();
    }

    // Let the audio thread run a little with no editor before stopping it.
    const auto target = blocks.load() + 20;
    while (blocks.load() < target)
        std::this_thread::yield();
    running = false;
    audioThread.join();
    hostThread.join();
    EXPECT_GT (hostSaves.load(), 0);
    EXPECT_EQ (unreadableSaves.load(), 0);

    processor.getPlaybackEngine().reclaimSnapshots();
    EXPECT_EQ (processor.getPlaybackEngine().getSnapshots().numRetired(), 0u);
    EXPECT_GT (instrument.noteOns, 0);
    EXPECT_EQ (instrument.totalSounding(), 0);
}

namespace
{
juce::MemoryBlock syncedState (int clipCount)
{
    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", 8);
    root.setAttribute ("hostSync", 1);
    for (int c = 0; c < clipCount; ++c)
    {
        auto* clip = root.createNewChildElement ("Clip");
        clip->setAttribute ("track", c % 8 + 1);
        clip->setAttribute ("startQ", c * 4);
        clip->setAttribute ("lengthQ", 16);
        for (const auto& n : denseNotes (200, c))
        {
            auto* note = clip->createNewChildElement ("Note");
            note->setAttribute ("pitch", n.pitch);
            note->setAttribute ("startTick", n.startTick);
            note->setAttribute ("lengthTicks", n.lengthTicks);
        }
        // Controller events too: the host's transport chases them at its
        // seeks and loop passes.
        for (const auto& e : denseControls (100, c))
        {
            auto* control = clip->createNewChildElement ("Control");
            control->setAttribute ("tick", e.tick);
            control->setAttribute ("type", juce::String (ControlEvent::typeName (e.type).data()));
            if (e.type == ControlType::controlChange)
                control->setAttribute ("number", e.number);
            control->setAttribute ("value", e.value);
        }
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// A host's transport for the audio thread: its position moves on block by
// block, with tempo changes, loop passes (loop points given), seeks and stops.
struct WanderingHost : juce::AudioPlayHead
{
    PositionInfo info;
    std::mt19937 rng { 5 };
    double ppq = -0.5;

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void advance (int numSamples)
    {
        const auto roll = rng() % 100;
        info.setBpm (roll < 3 ? 20.0 + (double) (rng() % 980) : info.getBpm().orFallback (120.0));
        if (roll >= 3 && roll < 5)
            ppq = (double) (rng() % 64); // a seek
        info.setIsPlaying (roll < 97 || !info.getIsPlaying());
        info.setPpqPosition (ppq);
        info.setIsLooping (true);
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 8.0, 12.0 });
        if (info.getIsPlaying())
        {
            ppq += numSamples * *info.getBpm() / 60.0 / 48000.0;
            if (ppq >= 12.0 && ppq < 13.0)
                ppq -= 4.0;
        }
    }
};
} // namespace

// Following the host (tempo changes, loop passes split inside blocks, seeks,
// stops, with and without an editor) allocates nothing on the audio thread.
TEST (RealtimeSafety, FollowingTheHostNeverAllocates)
{
    BrevoraVSTProcessor processor;
    WanderingHost host;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.setPlayHead (&host);
    const auto state = syncedState (16);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    int eventsSeen = 0;
    const auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            host.advance (512);
            countHeapCallsOnThisThread (true);
            processor.processBlock (audio, midi);
            countHeapCallsOnThisThread (false);
            eventsSeen += midi.getNumEvents();
        }
    };

    run (1500);
    std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    run (300);
    arrangementOf (*editor).addClip (9, 0, 4, denseNotes (50, 99));
    run (300);
    editor.reset();
    run (300);
    processor.setPlayHead (nullptr);

    EXPECT_GT (eventsSeen, 1000);
    EXPECT_EQ (heapCalls.load(), 0);
}

// The audio thread follows a host while the host's own thread hands in synced
// states (published from that thread) and saves, and the message thread opens
// and closes editors that switch Sync on and off.
TEST (RealtimeSafety, StressFollowingTheHostAgainstStatesAndEditors)
{
    BrevoraVSTProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    WanderingHost host;
    processor.setPlayHead (&host);
    const auto stateA = syncedState (4), stateB = syncedState (9);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    ReceivingInstrument instrument;
    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> audio (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (1 << 16);
            std::mt19937 rng (3);
            while (running.load())
            {
                const int n = 1 + (int) (rng() % 256);
                audio.setSize (2, n, false, false, true);
                host.advance (n);
                processor.processBlock (audio, midi);
                instrument.receive (midi);
                blocks.fetch_add (1);
            }
        });

    std::atomic<int> saves { 0 };
    std::thread hostThread (
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                const auto& state = i % 2 == 0 ? stateA : stateB;
                processor.setStateInformation (state.getData(), (int) state.getSize());
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                saves.fetch_add (block.getSize() > 0 ? 1 : 0);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    for (int session = 0; session < 10 || juce::Time::getMillisecondCounterHiRes() < deadline; ++session)
    {
        std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
        for (int step = 0; step < 50; ++step)
        {
            if (step % 10 == 0)
                toolbarOf (*editor).setHostSync (step % 20 == 0);
            arrangementOf (*editor).addClip (step % 8 + 1, 64 + step, 1, denseNotes (20, step));
            pumpMessages (0);
        }
        editor.reset();
    }

    running = false;
    audioThread.join();
    hostThread.join();
    processor.setPlayHead (nullptr);

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (instrument.noteOns, 0);
    EXPECT_EQ (instrument.orphanNoteOffs, 0);
}
