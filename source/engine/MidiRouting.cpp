#include "engine/MidiRouting.h"

#include "engine/ControllerChase.h"
#include "engine/MidiAppend.h"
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
void MidiRouting::routeBlock (juce::MidiBuffer& midi,
                              double windowStart,
                              double windowEnd,
                              int numSamples,
                              double sampleRate,
                              double tempoBpm,
                              const PlaybackSnapshot* snapshot,
                              SoundingNotes* sounding,
                              ControllerChase* controllers) const noexcept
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
           sounding,
           controllers);
}

void MidiRouting::routeWindow (juce::MidiBuffer& midi,
                               const Window& w,
                               const PlaybackSnapshot* snapshot,
                               SoundingNotes* sounding,
                               ControllerChase* controllers) const noexcept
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
           sounding,
           controllers);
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
                         SoundingNotes* sounding,
                         ControllerChase* controllers) const noexcept
{
    if (snapshot == nullptr)
        return;

    // With an allowance, the window's events are those whose offsets round
    // into it, so that consecutive windows still share none and miss none.
    const double shift = roundingAllowance * qps;
    const double rangeStart = std::max (windowStart, fromQ) - shift, rangeEnd = std::min (windowEnd, untilQ) - shift;
    const auto [first, last] = snapshot->eventsInRange (rangeStart, rangeEnd);
    const auto controlRange = snapshot->controlsInRange (rangeStart, rangeEnd);
    const auto* control = controlRange.first;
    const auto* const controlsEnd = controlRange.second;
    if (first == last && control == controlsEnd)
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

    // Controller events are in time order too, so their samples never
    // decrease either: they are merged in as the notes' samples pass them.
    // The sample of the next one, or past every sample when none is left.
    constexpr int noMore = std::numeric_limits<int>::max();
    const auto nextControlSample = [&]() noexcept
    {
        for (; control != controlsEnd; ++control)
        {
            const auto offset = std::trunc ((control->timeQ - windowStart) / qps + roundingAllowance);
            if (offset >= 0.0 && offset < (double) numSamples)
                return firstSample + (int) offset;
        }
        return noMore;
    };
    int controlSample = nextControlSample();
    // Sends the controller events of the samples before `limit`.
    const auto sendControlsBefore = [&] (int limit) noexcept
    {
        for (; controlSample < limit; ++control, controlSample = nextControlSample())
        {
            // Like a note-on: only while the note-offs of what sounds still fit.
            if (sounding != nullptr && !MidiOutputBuffer::hasRoomForNoteOn (midi, sounding->total()))
                continue;
            if (controlSample >= lastExisting)
                appendMidiEvent (midi, control->bytes, control->size, controlSample);
            else
                midi.addEvent (control->bytes, control->size, controlSample);
            if (controllers != nullptr)
                controllers->sent (control->channel(), control->lane, control->value);
        }
    };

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

        sendControlsBefore (sample);
        for (size_t k = i; k < j; ++k)
        {
            // A sample's controller events go after the note-offs of earlier
            // notes and before its note-ons: a pitch bend applies to the note
            // it starts with.
            if (scheduled[k].rank > 0)
                sendControlsBefore (sample + 1);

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
                appendMidiEvent (midi, e->bytes, 3, sample);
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
    sendControlsBefore (noMore);
}
} // namespace brevora
