#include "engine/MidiRouting.h"

#include "engine/MidiOutputBuffer.h"
#include "engine/PlaybackSnapshot.h"
#include "engine/SoundingNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace brevora
{
namespace
{
    // Appends a 3-byte event in MidiBuffer's own layout. Same result as
    // addEvent when no event of the buffer lies later, without addEvent's
    // search from the buffer's start for every event.
    void appendEvent (juce::MidiBuffer& midi, const uint8_t* bytes, int sample) noexcept
    {
        const auto size = midi.data.size();
        midi.data.insertMultiple (size, 0, (int) (sizeof (int32_t) + sizeof (uint16_t) + 3));
        auto* d = midi.data.begin() + size;
        juce::writeUnaligned<int32_t> (d, sample);
        juce::writeUnaligned<uint16_t> (d + sizeof (int32_t), (uint16_t) 3);
        std::memcpy (d + sizeof (int32_t) + sizeof (uint16_t), bytes, 3);
    }
} // namespace

void MidiRouting::routeBlock (juce::MidiBuffer& midi,
                              double windowStart,
                              double windowEnd,
                              int numSamples,
                              double sampleRate,
                              double tempoBpm,
                              const PlaybackSnapshot* snapshot,
                              SoundingNotes* sounding) const noexcept
{
    route (midi,
           windowStart,
           windowEnd,
           tempoBpm / 60.0 / sampleRate,
           0,
           numSamples,
           -std::numeric_limits<double>::infinity(),
           std::numeric_limits<double>::infinity(),
           0.0,
           snapshot,
           sounding);
}

void MidiRouting::routeWindow (juce::MidiBuffer& midi,
                               const Window& w,
                               const PlaybackSnapshot* snapshot,
                               SoundingNotes* sounding) const noexcept
{
    if (w.numSamples <= 0 || !(w.endQ > w.startQ))
        return;
    // Window starts carried on block after block gather rounding noise; an
    // event a hair's breadth before a sample's start belongs to that sample.
    constexpr double roundingAllowance = 1.0e-6; // of a sample
    route (midi,
           w.startQ,
           w.endQ,
           (w.endQ - w.startQ) / w.numSamples,
           w.firstSample,
           w.numSamples,
           w.fromQ,
           w.untilQ,
           roundingAllowance,
           snapshot,
           sounding);
}

void MidiRouting::route (juce::MidiBuffer& midi,
                         double windowStart,
                         double windowEnd,
                         double qps,
                         int firstSample,
                         int numSamples,
                         double fromQ,
                         double untilQ,
                         double roundingAllowance,
                         const PlaybackSnapshot* snapshot,
                         SoundingNotes* sounding) const noexcept
{
    if (snapshot == nullptr)
        return;

    // With an allowance, the window's events are those whose offsets round
    // into it, so that consecutive windows still share none and miss none.
    const double shift = roundingAllowance * qps;
    const auto [first, last] = snapshot->eventsInRange (std::max (windowStart, fromQ) - shift, std::min (windowEnd, untilQ) - shift);
    if (first == last)
        return;

    // The snapshot's scratch has one slot per event, so any window fits.
    auto* scheduled = snapshot->getScratch();
    size_t count = 0;

    for (const auto* e = first; e != last; ++e)
    {
        // A note whose length is negative ends before it starts; it plays only
        // while both of its times are within reach of the window.
        if (e->isNoteOff ? (windowEnd < e->partnerQ) : (windowStart > e->partnerQ))
            continue;

        const auto offset = std::trunc ((e->timeQ - windowStart) / qps + roundingAllowance);
        if (!(offset >= 0.0 && offset < (double) numSamples))
            continue;

        const bool partnerHere =
            e->isNoteOff && juce::exactlyEqual (std::trunc ((e->partnerQ - windowStart) / qps + roundingAllowance), offset);
        scheduled[count++] = { firstSample + (int) offset, e, ScheduledEvent::rankOf (*e, partnerHere) };
    }

    const int lastExisting = midi.isEmpty() ? std::numeric_limits<int>::min() : midi.getLastEventTime();

    // Events are in time order, so offsets never decrease; only events that
    // share an offset need putting into arrangement order.
    for (size_t i = 0; i < count;)
    {
        const auto sample = scheduled[i].sample;
        size_t j = i + 1;
        while (j < count && scheduled[j].sample == sample)
            ++j;

        if (j - i > 1)
            std::sort (scheduled + i,
                       scheduled + j,
                       [] (const ScheduledEvent& a, const ScheduledEvent& b)
                       {
                           if (a.rank != b.rank)
                               return a.rank < b.rank;
                           return a.event->orderKey() < b.event->orderKey();
                       });

        for (size_t k = i; k < j; ++k)
        {
            const auto* e = scheduled[k].event;
            if (sounding != nullptr && e->isNoteOff && sounding->count (e->channel(), e->pitch()) == 0)
                continue; // already ended (by a jump or a loop), or never started here

            if (sounding != nullptr && !e->isNoteOff && e->bytes[2] != 0)
            {
                // A block never grows past what its buffer holds: a note-on
                // goes out only while room stays for the note-offs of all
                // that sounds, this note included.
                if (!MidiOutputBuffer::hasRoomForNoteOn (midi, sounding->total()))
                    continue;
                // A note the user is previewing ends before playback starts it.
                sounding->endPreview (e->channel(), e->pitch(), midi, sample);
            }

            if (sample >= lastExisting)
                appendEvent (midi, e->bytes, sample);
            else
                midi.addEvent (e->bytes, 3, sample);

            if (sounding != nullptr)
            {
                // A note-on of velocity 0 ends a note on the receiving side.
                if (e->isNoteOff || e->bytes[2] == 0)
                    sounding->noteOff (e->channel(), e->pitch());
                else
                    sounding->noteOn (e->channel(), e->pitch(), e->partnerQ);
            }
        }
        i = j;
    }
}
} // namespace brevora
