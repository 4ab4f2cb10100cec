#pragma once

// The threads of a host for the host call sequences: the second host
// thread, the audio thread, and a watchdog that ends a run that hangs.

#include "HostOrderModel.h"
#include "core/ReceivingInstrument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace brevora::hostorder
{
using namespace std::chrono_literals;

// Ends the program when a step hangs: a deadlock shows as the step it hung in.
class Watchdog
{
public:
    Watchdog()
        : thread ([this] { run(); })
    {
    }
    ~Watchdog()
    {
        {
            const std::scoped_lock l (lock);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void arm (std::string what, std::chrono::seconds limit)
    {
        const std::scoped_lock l (lock);
        text = std::move (what);
        deadline = std::chrono::steady_clock::now() + limit;
        armed = true;
    }
    void disarm()
    {
        const std::scoped_lock l (lock);
        armed = false;
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    std::string text;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false, quit = false;
    std::thread thread;

    void run()
    {
        std::unique_lock l (lock);
        while (!quit)
        {
            wake.wait_for (l, 200ms);
            if (armed && std::chrono::steady_clock::now() > deadline)
            {
                std::cerr << "\nA host call sequence hung (a deadlock?) in:\n" << text << std::endl;
                std::abort();
            }
        }
    }
};

// The host's second thread: runs one call at a time, posted by the test.
class HostThread
{
public:
    HostThread()
        : thread ([this] { run(); })
    {
    }
    ~HostThread()
    {
        {
            const std::scoped_lock l (lock);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void post (std::function<void()> call)
    {
        {
            const std::scoped_lock l (lock);
            job = std::move (call);
            pending = true;
        }
        wake.notify_all();
    }

    bool finished()
    {
        const std::scoped_lock l (lock);
        return !pending;
    }

    void wait()
    {
        std::unique_lock l (lock);
        done.wait (l, [this] { return !pending; });
    }

private:
    std::mutex lock;
    std::condition_variable wake, done;
    std::function<void()> job;
    bool pending = false, quit = false;
    std::thread thread;

    void run()
    {
        std::unique_lock l (lock);
        for (;;)
        {
            wake.wait (l, [this] { return pending || quit; });
            if (quit)
                return;
            auto call = std::move (job);
            l.unlock();
            call();
            l.lock();
            pending = false;
            done.notify_all();
        }
    }
};

// Marks nothing around a block.
struct NoMarker
{
    static void begin() {}
    static void end() {}
};

// The host's audio thread: blocks one after another on a transport the test
// steers while the thread is held between blocks. `Marker` marks the thread
// around each block (to count its heap calls).
template <typename Marker = NoMarker>
class AudioThread
{
public:
    struct Head : juce::AudioPlayHead
    {
        double ppq = 0;
        bool playing = false, looping = false;
        double loopStart = 0, loopEnd = 0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            info.setTimeInSeconds (ppq * 0.5);
            info.setIsLooping (looping);
            if (looping)
                info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });
            return info;
        }
    };

    explicit AudioThread (juce::AudioProcessor& p)
        : processor (p)
    {
        buffer.setSize (2, 4096);
        midi.ensureSize (1 << 16);
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        quit = true;
        thread.join();
        processor.setPlayHead (nullptr);
    }

    // Parks the thread between two blocks; what follows may change the
    // transport and read what played.
    void hold()
    {
        holdRequested = true;
        while (!parked)
            std::this_thread::sleep_for (20us);
    }
    void resume()
    {
        holdRequested = false;
        while (parked)
            std::this_thread::sleep_for (20us);
    }

    // The host's transport steps: releaseResources and prepareToPlay at a
    // block size of the table, or playing, seeking and looping.
    void prepare (const Step& s)
    {
        static constexpr int sizes[] = { 1, 32, 64, 256, 441, 512, 1024, 4096 };
        hold();
        processor.releaseResources();
        blockSize = sizes[s.a % std::size (sizes)];
        processor.prepareToPlay (48000.0, blockSize);
        resume();
    }

    void play (const Step& s)
    {
        hold();
        head.playing = true;
        if (s.op == Op::seek)
            head.ppq = (double) (s.a % 64) + (s.b % 4) * 0.25;
        if (s.op == Op::hostLoop)
        {
            head.looping = (s.c % 4) != 0;
            head.loopStart = (double) (s.a % 32);
            head.loopEnd = head.loopStart + 1 + s.b % 16;
            head.ppq = head.loopStart;
        }
        resume();
        runBlocks (2);
    }

    // Nothing sounds once the host has stopped and a block or two have passed.
    std::optional<std::string> stopAndListen()
    {
        hold();
        head.playing = false;
        resume();
        runBlocks (3);
        hold();
        const int sounding = instrument.totalSounding();
        const int orphans = instrument.orphanNoteOffs;
        resume();
        if (sounding != 0)
            return std::to_string (sounding) + " notes still sound after the host stopped";
        if (orphans != 0)
            return std::to_string (orphans) + " note-offs came for notes that never began";
        return std::nullopt;
    }

    // Lets the thread run `count` more blocks.
    void runBlocks (uint64_t count)
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::sleep_for (50us);
    }

    // While held:
    Head head;
    int blockSize = 512;
    brevora::test::ReceivingInstrument instrument;
    juce::AudioProcessor& processor;

private:
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<bool> holdRequested { false }, parked { false }, quit { false };
    std::atomic<uint64_t> blocks { 0 };
    std::thread thread;

    void run()
    {
        while (!quit)
        {
            if (holdRequested)
            {
                // Parked until the test lets go, and says so each time round.
                while (holdRequested && !quit)
                {
                    parked = true;
                    std::this_thread::sleep_for (20us);
                }
                parked = false;
                continue;
            }
            buffer.setSize (2, blockSize, false, false, true);
            midi.clear();
            Marker::begin();
            processor.processBlock (buffer, midi);
            Marker::end();
            instrument.receive (midi);
            if (head.playing)
            {
                head.ppq += blockSize / 48000.0 * 2.0;
                if (head.looping && head.ppq >= head.loopEnd)
                    head.ppq = head.loopStart + std::fmod (head.ppq - head.loopStart, head.loopEnd - head.loopStart);
            }
            blocks.fetch_add (1);
            std::this_thread::sleep_for (100us);
        }
    }
};

} // namespace brevora::hostorder
