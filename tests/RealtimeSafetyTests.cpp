#include "TestHelpers.h"
#include "editor/BrevoraVSTEditor.h"
#include "engine/BrevoraVSTProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

using namespace brevora;
using namespace brevora::test;

// Counts heap allocations and frees made by a thread while it is marked.
namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> heapCalls { 0 };

void noteHeapCall()
{
    if (countingThisThread)
        heapCalls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

void* operator new (std::size_t size)
{
    noteHeapCall();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    noteHeapCall();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete[] (p); }

// The non-throwing forms (std::stable_sort's buffer uses them) must pair with
// the same allocator.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapCall();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapCall();
    return std::malloc (size == 0 ? 1 : size);
}

void operator delete (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { operator delete[] (p); }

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
        editor->addClip (c + 1, c * 16, 16, denseNotes (400, c));
    editor->player->play();

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16); // hosts hand over a buffer with room reserved

    int eventsSeen = 0;
    const auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            playHead.seconds = i * 512 / 48000.0;
            countingThisThread = true;
            processor.processBlock (audio, midi);
            countingThisThread = false;
            eventsSeen += midi.getNumEvents();
        }
    };

    run (400);
    // Interruptions that release sounding notes, an edit and a closed editor.
    playHead.seconds = 1.0;
    countingThisThread = true;
    processor.processBlock (audio, midi);
    countingThisThread = false;
    editor->addClip (9, 0, 4, denseNotes (50, 99));
    run (20);
    editor.reset();
    run (5);

    EXPECT_GT (eventsSeen, 400);
    EXPECT_EQ (heapCalls.load(), 0);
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
    std::uniform_int_distribution<int> track (1, 8), start (0, 120), choice (0, 9), notes (0, 40);

    // Editor sessions for at least a second and a half of wall time.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    for (int session = 0; session < 12 || juce::Time::getMillisecondCounterHiRes() < deadline; ++session)
    {
        std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
        editor->player->play();

        for (int step = 0; step < 300; ++step)
        {
            switch (choice (rng))
            {
                case 0:
                case 1:
                case 2:
                    editor->addClip (track (rng), start (rng), 4, denseNotes (notes (rng), step));
                    break;
                case 3:
                    if (!editor->clips.empty())
                        editor->removeClip (editor->clips[(size_t) step % editor->clips.size()].get());
                    break;
                case 4:
                    if (!editor->clips.empty())
                    {
                        auto& clip = *editor->clips[(size_t) step % editor->clips.size()];
                        clip.startQ = start (rng);
                        clip.track = track (rng);
                        editor->publishPlaybackSnapshot();
                    }
                    break;
                case 5:
                    editor->clearClips();
                    for (int i = 0; i < 5; ++i)
                        editor->addClip (track (rng), start (rng), 4, denseNotes (notes (rng), i));
                    break;
                case 6:
                    editor->player->rewind();
                    break;
                case 7:
                    editor->player->setPosition (start (rng) / 4.0);
                    break;
                case 8:
                    editor->player->stop();
                    editor->player->play();
                    break;
                default:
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
