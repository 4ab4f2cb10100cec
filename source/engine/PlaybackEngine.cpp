#include "engine/PlaybackEngine.h"

#include <cmath>

namespace brevora
{
std::optional<HostPosition> HostPosition::fromPlayHead (juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return std::nullopt;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return std::nullopt;

    HostPosition result;
    if (auto bpm = position->getBpm())
        result.bpm = *bpm;
    result.isPlaying = position->getIsPlaying();
    if (auto seconds = position->getTimeInSeconds())
        result.timeInSeconds = *seconds;
    if (auto ppq = position->getPpqPosition())
        result.ppqPosition = *ppq;
    result.isLooping = position->getIsLooping();
    if (auto loop = position->getLoopPoints())
        result.loopPointsQ = std::make_pair (loop->ppqStart, loop->ppqEnd);
    return result;
}

void PlaybackEngine::attachEditor() noexcept
{
    // A new editor starts stopped at quarter 0 and 120 bpm.
    transport.reset();
    editorAttached = true;
}

void PlaybackEngine::detachEditor()
{
    // After this the audio thread reaches nothing of the editor itself: the
    // snapshot holds copies. Without host sync the next block ends whatever
    // still sounds.
    editorAttached = false;
    transport.playing = false;
    // A key held down in the closing window is let go.
    preview.stopAll();
    if (!hostSync.load())
        snapshots.publish (nullptr);
}

void PlaybackEngine::forgetContinuity (juce::MidiBuffer& midi) noexcept
{
    sounding.releaseAll (midi, 0);
    hasExpectedStart = false;
}

double PlaybackEngine::continueOrJump (double startQ, double qps, juce::MidiBuffer& midi) noexcept
{
    if (!hasExpectedStart)
        return startQ;
    if (std::abs (startQ - expectedStartQ) <= qps)
        return expectedStartQ;
    sounding.releaseAll (midi, 0);
    return startQ;
}

void PlaybackEngine::endNotesOfChangedArrangement (juce::MidiBuffer& midi, const PlaybackSnapshot* snapshot) noexcept
{
    const auto generation = snapshot != nullptr ? snapshot->generation : 0;
    if (generation != lastGeneration)
    {
        // The arrangement changed: end the notes whose end has gone with it.
        sounding.releaseMissing (snapshot, midi, 0);
        lastGeneration = generation;
    }
}

void PlaybackEngine::process (juce::MidiBuffer& midi, int numSamples, double sampleRate, const std::optional<HostPosition>& host) noexcept
{
    if (sampleRate > 0.0)
        preview.takeRequests (midi, sampleRate, sounding);
    processPlayback (midi, numSamples, sampleRate, host);
    preview.advance (midi, numSamples, sounding);
}

void PlaybackEngine::processPlayback (juce::MidiBuffer& midi,
                                      int numSamples,
                                      double sampleRate,
                                      const std::optional<HostPosition>& host) noexcept
{
    PlaybackSnapshotSlot::ReadScope scope (snapshots);

    if (hostSync.load() && sampleRate > 0.0 && numSamples > 0)
    {
        if (host.has_value() && host->isPlaying)
        {
            followHost (midi, numSamples, sampleRate, *host, scope.get());
            return;
        }
        // LV2 hosts tell the position only when it changes: until they say
        // otherwise the transport rolls on from where it was.
        if (!host.has_value() && followingHost)
        {
            HostPosition rolling;
            rolling.isPlaying = true;
            followHost (midi, numSamples, sampleRate, rolling, scope.get());
            return;
        }
    }
    if (std::exchange (followingHost, false))
        forgetContinuity (midi); // the host has stopped

    if (!editorAttached.load())
    {
        forgetContinuity (midi);
        return;
    }

    std::optional<double> hostBpm;
    if (host.has_value())
    {
        hostBpm = host->bpm;
        if (hostBpm.has_value())
            transport.tempoBpm = *hostBpm;

        // While the host plays, the position follows the host's time.
        if (host->isPlaying && host->timeInSeconds.has_value())
            transport.positionQ = *host->timeInSeconds * (hostBpm.value_or (120.0) / 60.0);
    }

    if (!transport.playing.load())
    {
        forgetContinuity (midi);
        return;
    }

    if (sampleRate <= 0.0)
        return;

    const double position = transport.positionQ.load();
    const double tempo = hostBpm.value_or (120.0);
    const double qps = tempo / 60.0 / sampleRate;

    // Any start but a continuation is a seek, a rewind or a host loop: notes
    // started before it would never end.
    const double windowStart = continueOrJump (position, qps, midi);
    const double windowEnd = windowStart + numSamples * qps;

    endNotesOfChangedArrangement (midi, scope.get());
    router.routeBlock (midi, windowStart, windowEnd, numSamples, sampleRate, tempo, scope.get(), &sounding);

    // The next block starts where this one ended, unless the message thread
    // moved the position in the meantime.
    auto expected = position;
    transport.positionQ.compare_exchange_strong (expected, windowEnd);
    expectedStartQ = windowEnd;
    hasExpectedStart = true;
}

void PlaybackEngine::followHost (
    juce::MidiBuffer& midi, int numSamples, double sampleRate, const HostPosition& host, const PlaybackSnapshot* snapshot) noexcept
{
    const double bpm = host.bpm.has_value() && *host.bpm > 0.0 ? *host.bpm : transport.tempoBpm.load();
    transport.tempoBpm = bpm;
    const double qps = bpm / 60.0 / sampleRate;

    // While the host plays it alone decides: the plug-in's own transport
    // previews only while the host is stopped.
    transport.playing = false;
    if (!std::exchange (followingHost, true))
        forgetContinuity (midi); // the host has started: the preview's notes end

    // The musical position is the truth under a tempo map; seconds at the
    // current tempo only stand in for it.
    double hostStart = hasExpectedStart ? expectedStartQ : 0.0;
    if (host.ppqPosition.has_value())
        hostStart = *host.ppqPosition;
    else if (host.timeInSeconds.has_value())
        hostStart = *host.timeInSeconds * bpm / 60.0;

    endNotesOfChangedArrangement (midi, snapshot);

    const double windowStart = continueOrJump (hostStart, qps, midi);
    // The end follows the host, so that a tempo ramp's small drift never
    // adds up; the window is mapped onto the block's samples exactly.
    const double windowEnd = std::max (windowStart, hostStart + numSamples * qps);

    // Before the host reaches 0 (pre-roll) nothing plays.
    constexpr double from = 0.0;

    const bool loopEndsInside = host.isLooping && host.loopPointsQ.has_value() && host.loopPointsQ->second > host.loopPointsQ->first &&
                                windowStart < host.loopPointsQ->second && host.loopPointsQ->second < windowEnd;
    if (!loopEndsInside)
    {
        router.routeWindow (midi, { windowStart, windowEnd, 0, numSamples, from }, snapshot, &sounding);
        expectedStartQ = windowEnd;
    }
    else
    {
        // Play up to the loop's end, end what sounds there, and go on from its start.
        const auto [loopStart, loopEnd] = *host.loopPointsQ;
        const double perSample = (windowEnd - windowStart) / numSamples;
        const int split = juce::jlimit (1, numSamples, (int) std::ceil ((loopEnd - windowStart) / perSample));
        router.routeWindow (midi, { windowStart, windowStart + split * perSample, 0, split, from, loopEnd }, snapshot, &sounding);
        sounding.releaseAll (midi, std::min (split, numSamples - 1));
        const double restEnd = loopStart + (numSamples - split) * perSample;
        if (split < numSamples)
            router.routeWindow (midi, { loopStart, restEnd, split, numSamples - split, from }, snapshot, &sounding);
        expectedStartQ = restEnd;
    }

    transport.positionQ = expectedStartQ; // the playhead on the grid follows the host
    hasExpectedStart = true;
}
} // namespace brevora
