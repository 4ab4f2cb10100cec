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
    // After this the audio thread reaches nothing of the editor's arrangement;
    // its next block ends whatever still sounds.
    editorAttached = false;
    transport.playing = false;
    snapshots.publish (nullptr);
}

void PlaybackEngine::process (juce::MidiBuffer& midi, int numSamples, double sampleRate, const std::optional<HostPosition>& host) noexcept
{
    PlaybackSnapshotSlot::ReadScope scope (snapshots);

    if (!editorAttached.load())
    {
        sounding.releaseAll (midi, 0);
        hasExpectedStart = false;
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
        sounding.releaseAll (midi, 0);
        hasExpectedStart = false;
        return;
    }

    if (sampleRate <= 0.0)
        return;

    const double windowStart = transport.positionQ.load();
    const double tempo = hostBpm.value_or (120.0);
    const double qps = tempo / 60.0 / sampleRate;
    const double windowEnd = windowStart + numSamples * qps;

    // A window that does not start where the previous one ended means a seek,
    // a rewind or a host loop: notes started before it would never end.
    if (hasExpectedStart && !(std::abs (windowStart - expectedStartQ) <= qps))
        sounding.releaseAll (midi, 0);

    const auto* snapshot = scope.get();
    const auto generation = snapshot != nullptr ? snapshot->generation : 0;
    if (generation != lastGeneration)
    {
        // The arrangement changed: end the notes whose end has gone with it.
        sounding.releaseMissing (snapshot, midi, 0);
        lastGeneration = generation;
    }

    router.routeBlock (midi, windowStart, windowEnd, numSamples, sampleRate, tempo, snapshot, &sounding);

    // The next block starts where this one ended, unless the message thread
    // moved the position in the meantime.
    auto expected = windowStart;
    transport.positionQ.compare_exchange_strong (expected, windowEnd);
    expectedStartQ = windowEnd;
    hasExpectedStart = true;
}
} // namespace brevora
