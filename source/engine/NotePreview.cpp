/*
 * Passes preview requests from the message thread to the audio thread and turns them into note-ons
 * and note-offs. start(), stop() and stopAll() queue requests through push(). takeRequests()
 * drains them at sample 0 of a block and fills the list of sounding previews, and advance() then
 * counts the timed ones down and ends them. The table of sounding notes is shared with playback,
 * so a key that playback holds is neither started nor ended here.
 */
#include "engine/NotePreview.h"

#include "engine/SoundingNotes.h"

#include <cmath>

namespace brevora
{
// A request is refused unless more than placesToLeave slots are free: with 64 to leave, 65 free
// slots accept a start and 64 refuse it.
bool NotePreview::push (const Request& r, int placesToLeave) noexcept
{
    // One writer (the message thread): the free space only grows between
    // this check and the write.
    if (fifo.getFreeSpace() <= placesToLeave)
        return false;
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    requests[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = r;
    return true;
}

bool NotePreview::start (int channel, int pitch, int velocity, double seconds) noexcept
{
    if (channel < 1 || channel > 16 || pitch < 0 || pitch > 127)
        return false;
    // Velocity is kept at 1 or more because a MIDI note-on with velocity 0 means note-off.
    return push ({ Kind::start, (uint8_t) channel, (uint8_t) pitch, (uint8_t) juce::jlimit (1, 127, velocity), (float) seconds },
                 StopReserve);
}

bool NotePreview::stop (int channel, int pitch) noexcept
{
    if (channel < 1 || channel > 16 || pitch < 0 || pitch > 127)
        return false;
    if (!push ({ Kind::stop, (uint8_t) channel, (uint8_t) pitch, 0, 0.0f }, 0))
        stopAllPending = true; // ending more than asked beats a key that sounds for ever
    return true;
}

bool NotePreview::stopAll() noexcept
{
    if (!push ({ Kind::stopAll, 0, 0, 0, 0.0f }, 0))
        stopAllPending = true;
    return true;
}

void NotePreview::end (int index, juce::MidiBuffer& midi, int sampleOffset, SoundingNotes& table) noexcept
{
    // Playback may have taken the key over; then its note-off is playback's.
    const auto s = sounding[(size_t) index];
    table.endPreview (s.channel, s.pitch, midi, sampleOffset);
    // The last entry fills the gap, so removal is constant-time but the list does not keep its
    // starting order.
    sounding[(size_t) index] = sounding[(size_t) --numSounding];
}

void NotePreview::takeRequests (
    juce::MidiBuffer& midi, double sampleRate, SoundingNotes& table, BeforeNoteOn beforeNoteOn, void* context) noexcept
{
    const auto ready = fifo.getNumReady();
    if (ready == 0)
    {
        if (stopAllPending.exchange (false))
            while (numSounding > 0)
                end (numSounding - 1, midi, 0, table);
        return;
    }

    const auto scope = fifo.read (ready);
    const auto handle = [&] (const Request& r)
    {
        const auto find = [&]
        {
            for (int i = 0; i < numSounding; ++i)
                if (sounding[(size_t) i].channel == r.channel && sounding[(size_t) i].pitch == r.pitch)
                    return i;
            return -1;
        };

        switch (r.kind)
        {
            case Kind::stopAll:
                while (numSounding > 0)
                    end (numSounding - 1, midi, 0, table);
                break;

            case Kind::stop:
                if (const auto i = find(); i >= 0)
                    end (i, midi, 0, table);
                break;

            case Kind::start:
            {
                // The same key again starts it anew.
                if (const auto i = find(); i >= 0)
                    end (i, midi, 0, table);
                // A key playback sounds is heard already.
                if (table.count (r.channel, r.pitch) > 0)
                    break;
                // With the list full, slot 0 gives way so that the write below stays in bounds.
                if (numSounding == MaxSounding)
                    end (0, midi, 0, table);

                // Events at one offset leave in the order they are added, so whatever the callback
                // adds at sample 0 precedes the note-on.
                if (beforeNoteOn != nullptr)
                    beforeNoteOn (context, midi, r.channel);
                const uint8_t on[] = { (uint8_t) (0x90 | (r.channel - 1)), r.pitch, r.velocity };
                midi.addEvent (on, 3, 0);
                table.beginPreview (r.channel, r.pitch);
                // Rounded up, and at least one sample for any positive time: 0.25 s at 48000 Hz
                // gives 12000. Otherwise -1 marks a held key.
                const auto samples = r.seconds > 0.0f ? (int64_t) std::ceil (r.seconds * sampleRate) : int64_t { -1 };
                sounding[(size_t) numSounding++] = { r.channel, r.pitch, std::max<int64_t> (samples, r.seconds > 0.0f ? 1 : -1) };
                break;
            }
        }
    };

    // The ready requests may wrap round the end of the array; taking the first block before the
    // second keeps a start ahead of its later stop.
    for (int i = 0; i < scope.blockSize1; ++i)
        handle (requests[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        handle (requests[(size_t) (scope.startIndex2 + i)]);
    // Taken after the queue: a stop that found no place came after every
    // start that did.
    if (stopAllPending.exchange (false))
        handle ({ Kind::stopAll, 0, 0, 0, 0.0f });
}

void NotePreview::advance (juce::MidiBuffer& midi, int numSamples, SoundingNotes& table) noexcept
{
    // Runs backwards because removal moves the last entry into slot i, and that entry has already
    // been handled in this block.
    for (int i = numSounding - 1; i >= 0; --i)
    {
        auto& s = sounding[(size_t) i];
        if (!table.isPreviewing (s.channel, s.pitch))
        {
            // Playback took the key over and ended the preview.
            sounding[(size_t) i] = sounding[(size_t) --numSounding];
            continue;
        }
        if (s.samplesLeft < 0)
            continue; // held
        // With 12000 samples and blocks of 512, 23 blocks leave 224, so the note-off falls at
        // offset 224 of the 24th. A count equal to the block's length drops to 0 and ends at the
        // next block's first sample.
        if (s.samplesLeft < numSamples)
            end (i, midi, (int) s.samplesLeft, table);
        else
            s.samplesLeft -= numSamples;
    }
}
} // namespace brevora
