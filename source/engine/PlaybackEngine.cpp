#include "engine/PlaybackEngine.h"

#include <cmath>
#include <limits>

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
    if (auto samples = position->getTimeInSamples())
        result.timeInSamples = *samples;
    if (auto ppq = position->getPpqPosition())
        result.ppqPosition = *ppq;
    result.isLooping = position->getIsLooping();
    if (auto loop = position->getLoopPoints())
        result.loopPointsQ = std::make_pair (loop->ppqStart, loop->ppqEnd);
    if (auto sig = position->getTimeSignature())
        if (const TimeSignature meter { sig->numerator, sig->denominator }; meter.isValid())
            result.meter = meter;
    return result;
}

std::optional<TimeSignature> PlaybackEngine::getHostMeter() const noexcept
{
    const auto v = hostMeter.load (std::memory_order_relaxed);
    if (v == 0)
        return std::nullopt;
    return TimeSignature { (int) (v >> 8), (int) (v & 0xffu) };
}

void PlaybackEngine::attachEditor() noexcept
{
    // A new editor starts stopped at quarter 0 at the song's tempo.
    transport.reset();
    editorAttached = true;
}

void PlaybackEngine::detachEditor()
{
    // Without host sync the next block ends whatever still sounds; the song's
    // snapshot stays published for the next window and for host sync.
    editorAttached = false;
    transport.playing = false;
    // A key held down in the closing window is let go.
    preview.stopAll();
}

void PlaybackEngine::forgetContinuity (juce::MidiBuffer& midi) noexcept
{
    sounding.releaseAll (midi, 0);
    controllers.rest (midi, 0);
    channelsToChase = 0;
    hasExpectedStart = false;
    jumpAtNextBlock = false;
    expectedSample.reset();
}

double PlaybackEngine::continueOrJump (double startQ, double qps, juce::MidiBuffer& midi, const PlaybackSnapshot* snapshot) noexcept
{
    if (hasExpectedStart && std::abs (startQ - expectedStartQ) <= qps)
    {
        if (std::exchange (jumpAtNextBlock, false))
            jumpTo (midi, 0, expectedStartQ, snapshot);
        else
            chaseChangedChannels (midi, expectedStartQ, snapshot);
        return expectedStartQ;
    }
    // A start, a seek, a rewind or a host loop.
    jumpAtNextBlock = false;
    jumpTo (midi, 0, startQ, snapshot);
    return startQ;
}

void PlaybackEngine::playWindow (juce::MidiBuffer& midi, const MidiRouting::Window& window, const PlaybackSnapshot* snapshot) noexcept
{
    timeline.add (window.firstSample, window.numSamples, window.startQ, (window.endQ - window.startQ) / std::max (1, window.numSamples));
    router.routeWindow (midi, window, snapshot, &sounding, &controllers);
}

void PlaybackEngine::jumpTo (juce::MidiBuffer& midi, int sample, double positionQ, const PlaybackSnapshot* snapshot) noexcept
{
    timeline.markJump();
    sounding.releaseAll (midi, sample);
    selectInstruments (midi, sample, snapshot, false);
    controllers.chase (snapshot != nullptr ? snapshot->getChaseTable() : nullptr, positionQ, midi, sample, sounding.total());
    channelsToChase = 0;
}

void PlaybackEngine::chaseChangedChannels (juce::MidiBuffer& midi, double positionQ, const PlaybackSnapshot* snapshot) noexcept
{
    if (const auto channels = std::exchange (channelsToChase, 0); channels != 0)
        controllers.chase (snapshot != nullptr ? snapshot->getChaseTable() : nullptr, positionQ, midi, 0, sounding.total(), channels);
}

void PlaybackEngine::selectInstruments (juce::MidiBuffer& midi, int sample, const PlaybackSnapshot* snapshot, bool onlyChanged) noexcept
{
    for (size_t c = 0; c < sentInstruments.size(); ++c)
    {
        const auto id = snapshot != nullptr ? snapshot->instruments[c] : (uint8_t) Instruments::Piano;
        const bool send = onlyChanged ? id != sentInstruments[c] : (id != Instruments::Piano || sentInstruments[c] != Instruments::Piano);
        if (send)
            sendInstrument (midi, sample, c, id);
    }
}

void PlaybackEngine::sendInstrument (juce::MidiBuffer& midi, int sample, size_t c, uint8_t id) noexcept
{
    const auto selection = Instruments::selectionFor (id, (int) c + 1);
    for (size_t m = 0; m < selection.messages.size(); ++m)
        midi.addEvent (selection.messages[m].data(), Instruments::Selection::sizes[m], sample);
    sentInstruments[c] = id;
    toldInstrument[c] = true;
}

void PlaybackEngine::selectInstrumentForPreview (juce::MidiBuffer& midi, int channel, const PlaybackSnapshot* snapshot) noexcept
{
    const auto c = (size_t) (channel - 1);
    if (c >= sentInstruments.size())
        return;
    const auto id = snapshot != nullptr ? snapshot->instruments[c] : (uint8_t) Instruments::Piano;
    if (!toldInstrument[c] || sentInstruments[c] != id)
        sendInstrument (midi, 0, c, id);
}

void PlaybackEngine::endNotesOfChangedArrangement (juce::MidiBuffer& midi, const PlaybackSnapshot* snapshot) noexcept
{
    const auto generation = snapshot != nullptr ? snapshot->generation : 0;
    if (generation != lastGeneration)
    {
        // The arrangement changed: end the notes whose end has gone with it
        // (muted ones too), and give changed instruments to their channels.
        sounding.releaseMissing (snapshot, midi, 0);
        if (hasExpectedStart)
            selectInstruments (midi, 0, snapshot, true);
        lastGeneration = generation;

        // A channel whose audible controller events changed takes the values
        // in effect where the window starts; one with none left goes to rest.
        for (int c = 0; c < MidiChannels; ++c)
        {
            const auto signature = snapshot != nullptr ? snapshot->chaseSignatureOf (c + 1) : ChaseTable::EmptySignature;
            if (std::exchange (chaseSignatures[(size_t) c], signature) != signature)
                channelsToChase |= (uint16_t) (1u << c);
        }
    }
}

double PlaybackEngine::routeLooping (
    juce::MidiBuffer& midi, double startQ, double qps, int numSamples, TransportState::Loop loop, const PlaybackSnapshot* snapshot) noexcept
{
    const double loopStart = loop.startQ(), loopEnd = loop.endQ();
    double t = startQ;
    int sample = 0;
    while (sample < numSamples)
    {
        const int remaining = numSamples - sample;
        const double end = t + remaining * qps;
        if (!loop.isActive() || !(t < loopEnd && end >= loopEnd))
        {
            playWindow (midi, { t, end, sample, remaining }, snapshot);
            return end;
        }

        // The first sample at or after the loop's end plays its start. A
        // millionth of a sample is rounding, not a sample of its own: a
        // window that ended a hair short of the end jumps at its first sample.
        const int split = juce::jlimit (0, remaining, (int) std::ceil ((loopEnd - t) / qps - 1.0e-6));
        if (split > 0)
            playWindow (midi, { t, t + split * qps, sample, split, -std::numeric_limits<double>::infinity(), loopEnd }, snapshot);
        sample += split;
        t = loopStart;
        if (sample < numSamples)
            jumpTo (midi, sample, loopStart, snapshot);
        else
            jumpAtNextBlock = true;
    }
    return t;
}

void PlaybackEngine::process (juce::MidiBuffer& midi, int numSamples, double sampleRate, const std::optional<HostPosition>& host) noexcept
{
    PlaybackSnapshotSlot::ReadScope scope (snapshots);
    const auto* snapshot = scope.get();
    // Before the first note of a preview or of the input played through on a
    // channel, the channel is told its track's instrument.
    struct InstrumentContext
    {
        PlaybackEngine& engine;
        const PlaybackSnapshot* snapshot;
    } context { *this, snapshot };
    const auto tellInstrument = [] (void* c, juce::MidiBuffer& m, int channel)
    {
        auto* ctx = static_cast<InstrumentContext*> (c);
        ctx->engine.selectInstrumentForPreview (m, channel, ctx->snapshot);
    };
    if (sampleRate > 0.0)
        preview.takeRequests (midi, sampleRate, sounding, tellInstrument, &context);
    timeline.clear();
    if (host.has_value() && host->meter.has_value())
        hostMeter.store ((uint32_t) host->meter->numerator << 8 | (uint32_t) host->meter->denominator, std::memory_order_relaxed);
    processPlayback (midi, numSamples, sampleRate, host, snapshot);
    hostPlaying.store (followingHost, std::memory_order_relaxed);
    preview.advance (midi, numSamples, sounding);
    input.process (midi, timeline, numSamples, sampleRate, tellInstrument, &context);
}

void PlaybackEngine::processPlayback (juce::MidiBuffer& midi,
                                      int numSamples,
                                      double sampleRate,
                                      const std::optional<HostPosition>& host,
                                      const PlaybackSnapshot* snapshot) noexcept
{
    if (controllersLost.exchange (false, std::memory_order_relaxed))
        channelsToChase = ControllerChase::AllChannels;

    if (hostSync.load() && sampleRate > 0.0 && numSamples > 0)
    {
        if (host.has_value() && host->isPlaying)
        {
            followHost (midi, numSamples, sampleRate, *host, snapshot);
            return;
        }
        // LV2 hosts tell the position only when it changes: until they say
        // otherwise the transport rolls on from where it was.
        if (!host.has_value() && followingHost)
        {
            HostPosition rolling;
            rolling.isPlaying = true;
            followHost (midi, numSamples, sampleRate, rolling, snapshot);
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

        // While the host plays, the position follows the host's time; but
        // while the own transport loops, its loop decides where it is.
        if (host->isPlaying && host->timeInSeconds.has_value() && !transport.getLoop().isActive())
            transport.positionQ = *host->timeInSeconds * (hostBpm.value_or (transport.songTempoBpm.load()) / 60.0);
    }

    if (!transport.playing.load())
    {
        forgetContinuity (midi);
        return;
    }

    if (sampleRate <= 0.0)
        return;

    const double position = transport.positionQ.load();
    const double tempo = hostBpm.value_or (transport.songTempoBpm.load());
    const double qps = tempo / 60.0 / sampleRate;

    // Any start but a continuation is a seek, a rewind or a host loop: notes
    // started before it would never end.
    endNotesOfChangedArrangement (midi, snapshot);
    const double windowStart = continueOrJump (position, qps, midi, snapshot);
    const double windowEnd = windowStart + numSamples * qps;
    const auto loop = transport.getLoop();
    double next = windowEnd;
    if (loop.isActive() && windowStart < loop.endQ() && windowEnd >= loop.endQ())
        next = routeLooping (midi, windowStart, qps, numSamples, loop, snapshot);
    else // an event a millionth of a sample short of a sample is rounding: it plays there
        playWindow (midi, { windowStart, windowEnd, 0, numSamples }, snapshot);

    // The next block starts where this one ended, unless the message thread
    // moved the position in the meantime.
    auto expected = position;
    transport.positionQ.compare_exchange_strong (expected, next);
    expectedStartQ = next;
    hasExpectedStart = true;
}

HostContinuity PlaybackEngine::classifyHostBlock (double hostStartQ, double qps, const std::optional<int64_t>& hostSample) const noexcept
{
    if (!hasExpectedStart)
        return HostContinuity::jump;
    const double difference = std::abs (hostStartQ - expectedStartQ);
    // Within what the host rounds a position to: the block continues the
    // last one exactly (its events neither doubled nor skipped), and the
    // window keeps our own exact count of the song, not the rounded one.
    if (difference <= HostRoundingQ + qps)
        return HostContinuity::exact;
    // The host's sample clock continues: no seek, no loop. The musical
    // position moved on differently only because the tempo changed inside
    // the last block (hosts give the tempo at a block's start), or because a
    // host's tempo drifts a little from its position; the window follows the
    // host from here without ending a note.
    const bool samplesContinue = hostSample.has_value() && expectedSample.has_value() && std::llabs (*hostSample - *expectedSample) <= 1;
    const double tempoChange = (double) lastBlockSamples * std::abs (qps - lastQps);
    if (samplesContinue && difference <= tempoChange + HostRoundingQ + HostDriftQ)
        return HostContinuity::reanchored;
    return HostContinuity::jump;
}

bool PlaybackEngine::isRoundedPosition (double positionQ) noexcept
{
    const double ticks = positionQ * 1920.0;
    return std::abs (ticks - std::round (ticks)) <= 0.01;
}

void PlaybackEngine::followHost (
    juce::MidiBuffer& midi, int numSamples, double sampleRate, const HostPosition& host, const PlaybackSnapshot* snapshot) noexcept
{
    const double bpm = host.bpm.has_value() && *host.bpm > 0.0 ? *host.bpm : transport.songTempoBpm.load();
    transport.tempoBpm = bpm;
    const double qps = bpm / 60.0 / sampleRate;

    // While the host plays it alone decides: the plug-in's own transport
    // previews only while the host is stopped.
    transport.playing = false;
    if (!std::exchange (followingHost, true))
        forgetContinuity (midi); // the host has started: the preview's notes end

    // The musical position is the truth under a tempo map. Without it, the
    // song moves on from the last block by the samples since, at the last
    // tempo; seconds at the current tempo stand in only before any block.
    double hostStart = hasExpectedStart ? expectedStartQ : 0.0;
    if (host.ppqPosition.has_value())
        hostStart = *host.ppqPosition;
    else if (hasExpectedStart && host.timeInSamples.has_value() && expectedSample.has_value())
        hostStart = expectedStartQ + (double) (*host.timeInSamples - *expectedSample) * lastQps;
    else if (!hasExpectedStart && host.timeInSeconds.has_value())
        hostStart = *host.timeInSeconds * bpm / 60.0;

    endNotesOfChangedArrangement (midi, snapshot);

    const bool positionTold = host.ppqPosition.has_value();
    const bool exactPosition = positionTold && !isRoundedPosition (hostStart);
    double windowStart = hostStart, windowEnd = hostStart + numSamples * qps;
    switch (classifyHostBlock (hostStart, qps, host.timeInSamples))
    {
        case HostContinuity::exact:
            windowStart = expectedStartQ;
            windowEnd = expectedStartQ + numSamples * qps;
            if (exactPosition && !juce::exactlyEqual (qps, lastQps))
            {
                // The tempo changed, maybe inside the last block, and the host
                // tells exactly where it is: the end follows it, so that a
                // difference too small to tell from rounding (a change just
                // before the last block's end) is made up too.
                windowEnd = std::max (windowStart, hostStart + numSamples * qps);
                refiningAnchor = false;
            }
            else if (refiningAnchor && positionTold && juce::exactlyEqual (qps, lastQps))
            {
                // The host's rounding errs either way alike: where it is lies
                // halfway between the extremes of its offsets, which close in
                // on it block by block.
                const double offset = hostStart - (expectedStartQ - anchorCorrection);
                anchorOffsetLow = std::min (anchorOffsetLow, offset);
                anchorOffsetHigh = std::max (anchorOffsetHigh, offset);
                const double end = std::max (windowStart, windowEnd + (anchorOffsetLow + anchorOffsetHigh) / 2.0 - anchorCorrection);
                anchorCorrection += end - windowEnd;
                windowEnd = end;
            }
            else if (positionTold && !juce::exactlyEqual (qps, lastQps))
            {
                refiningAnchor = false;
            }
            chaseChangedChannels (midi, windowStart, snapshot);
            break;
        case HostContinuity::reanchored:
            // The end follows the host, so that the difference is made up
            // within this block and never adds up. A host that rounds its
            // positions tells where it is only within its rounding: the next
            // positions it tells refine that.
            windowStart = expectedStartQ;
            windowEnd = std::max (windowStart, hostStart + numSamples * qps);
            refiningAnchor = positionTold && !exactPosition;
            anchorOffsetLow = anchorOffsetHigh = anchorCorrection = 0.0;
            chaseChangedChannels (midi, windowStart, snapshot);
            break;
        case HostContinuity::jump:
            // A start, a seek or a loop: what sounds ends, the channels are
            // told their instruments and controllers again.
            refiningAnchor = false;
            jumpTo (midi, 0, windowStart, snapshot);
            break;
    }
    jumpAtNextBlock = false;

    // Before the host reaches 0 (pre-roll) nothing plays.
    constexpr double from = 0.0;

    // A loop's end a millionth of a sample short of the block's end is
    // rounding: the host wraps at the next block, which then jumps.
    const bool loopEndsInside = host.isLooping && host.loopPointsQ.has_value() && host.loopPointsQ->second > host.loopPointsQ->first &&
                                windowStart < host.loopPointsQ->second &&
                                host.loopPointsQ->second < windowEnd - 1.0e-6 * (windowEnd - windowStart) / numSamples;
    if (!loopEndsInside)
    {
        playWindow (midi, { windowStart, windowEnd, 0, numSamples, from }, snapshot);
        expectedStartQ = windowEnd;
    }
    else
    {
        // Play up to the loop's end, end what sounds at the first sample at
        // or after it (a millionth of a sample past a sample's start is
        // rounding), and go on from the loop's start.
        const auto [loopStart, loopEnd] = *host.loopPointsQ;
        const double perSample = (windowEnd - windowStart) / numSamples;
        const double toEnd = (loopEnd - windowStart) / perSample;
        const int split = juce::jlimit (0, numSamples, (int) std::ceil (toEnd - 1.0e-6));
        playWindow (midi, { windowStart, windowStart + split * perSample, 0, split, from, loopEnd }, snapshot);
        const int jumpSample = std::min (split, numSamples - 1);
        jumpTo (midi, jumpSample, loopStart, snapshot);
        // The host wrapped at the loop's end itself, part of a sample before
        // the jump's sample: its timeline goes on from the loop's start there,
        // and its next block starts where this one's samples take it. The
        // jump's sample also plays what lies between the loop's start and the
        // end of that sample, so that nothing before the next block is lost.
        expectedStartQ = loopStart + (windowEnd - loopEnd);
        const double jumpSampleEnd = std::min (expectedStartQ, loopStart + (jumpSample + 1 - toEnd) * perSample);
        playWindow (midi, { loopStart, jumpSampleEnd, jumpSample, 1, from }, snapshot);
        if (jumpSample + 1 < numSamples)
            playWindow (midi, { jumpSampleEnd, expectedStartQ, jumpSample + 1, numSamples - jumpSample - 1, from }, snapshot);
    }

    if (host.timeInSamples.has_value())
        expectedSample = *host.timeInSamples + numSamples;
    else if (expectedSample.has_value())
        *expectedSample += numSamples;
    lastQps = qps;
    lastBlockSamples = numSamples;
    transport.positionQ = expectedStartQ; // the playhead on the grid follows the host
    hasExpectedStart = true;
}
} // namespace brevora
