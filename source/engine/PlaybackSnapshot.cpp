/*
 * Turns a list of clips into time-sorted arrays of note and controller events that a block can
 * search without locking or allocating. Each clip first becomes a shared, finished set of events;
 * a snapshot then copies those events into its own arrays, numbers them by clip and orders them.
 * An edit can start from the previous snapshot: clips are matched by pointer, the events of kept
 * clips are copied in the order they already have, and only the changed clips' events are sorted.
 * The coarse time lists and the scratch space depend on the finished arrays, so both constructors
 * build them last.
 */
#include "engine/PlaybackSnapshot.h"

#include "engine/ArrangementConstants.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace brevora
{
namespace
{
    // A lambda rather than the function's address, so that sorts inline it.
    constexpr auto inOrder = [] (const auto& a, const auto& b) noexcept { return std::decay_t<decltype (a)>::comesBefore (a, b); };

    // Marks a previous clip that has no place in the new arrangement; no clip index may reach this
    // value.
    constexpr auto gone = std::numeric_limits<uint32_t>::max();

    template <typename Event>
    std::vector<double> coarseTimesOf (const Event* events, size_t count, size_t stride)
    {
        // Holds the times of events 0, stride, 2 * stride and so on: 70 events at a stride of 32
        // give those of events 0, 32 and 64.
        std::vector<double> times;
        times.reserve (count / stride + 1);
        for (size_t i = 0; i < count; i += stride)
            times.push_back (events[i].timeQ);
        return times;
    }

    // The first event at or after t: the coarse times tell the stride it
    // lies in.
    template <typename Event>
    const Event* firstAtOrAfter (const Event* events, size_t count, const std::vector<double>& coarse, size_t stride, double t) noexcept
    {
        // k counts the coarse times before t. With a stride of 32 and k = 2, event 32 lies before
        // t and event 64, if there is one, does not, so only events 33 to 63 are searched, and
        // finding none yields 64. With k = 0 both bounds are 0 and the first event is the answer.
        const auto k = (size_t) (std::lower_bound (coarse.begin(), coarse.end(), t) - coarse.begin());
        const auto from = k == 0 ? 0 : (k - 1) * stride + 1;
        const auto to = std::min (count, k * stride);
        return std::lower_bound (events + from, events + to, t, [] (const Event& e, double time) { return e.timeQ < time; });
    }

    // The first event at or after t from `from` on, found by doubling steps:
    // a window's end lies a few events past its start.
    template <typename Event>
    const Event* gallopTo (const Event* from, const Event* end, double t) noexcept
    {
        // After the first step lo is always an event before t, so the answer lies behind it. For
        // an answer 5 events on, lo moves to 1, then 3; the event at 7 is not before t, so the
        // search covers 3 to 7.
        size_t step = 1;
        const auto* lo = from;
        while (step < (size_t) (end - lo) && lo[step].timeQ < t)
        {
            lo += step;
            step *= 2;
        }
        // The event at lo + step is already known to be at or after t and may itself be the
        // answer, hence the + 1.
        const auto* hi = step < (size_t) (end - lo) ? lo + step + 1 : end;
        return std::lower_bound (lo, hi, t, [] (const Event& e, double time) { return e.timeQ < time; });
    }

    // A pointer to one of the clip's two event lists, so that notes and controllers share the same
    // gathering and merging code.
    template <typename Event>
    using EventsOfClip = std::vector<Event> SnapshotClip::*;

    // Every event of the clips, numbered by clip, sorted.
    template <typename Event>
    void gatherAll (const std::vector<SharedClip>& clips, EventsOfClip<Event> eventsOf, Event* out, size_t count)
    {
        // The loop moves `out` along, so the start is kept for the sort. `count` must be the exact
        // number of events in all clips.
        auto* const begin = out;
        for (size_t c = 0; c < clips.size(); ++c)
            for (auto e : (*clips[c]).*eventsOf)
            {
                // The clip is shared with other snapshots and keeps index 0; only this copy is
                // numbered. It has to be numbered before the sort, which breaks ties by clip.
                e.clipIndex = (uint32_t) c;
                *out++ = e;
            }
        std::sort (begin, begin + count, inOrder);
    }

    // One merge of the kept events of `previous`, renumbered, with the
    // changed clips' events: runs of kept events between two changed ones are
    // copied without compares.
    template <typename Event>
    Event* mergeKept (const std::vector<SharedClip>& clips,
                      const std::vector<uint32_t>& changed,
                      const std::vector<uint32_t>& newIndexOf,
                      EventsOfClip<Event> eventsOf,
                      const Event* p,
                      const Event* const previousEnd,
                      Event* out)
    {
        // The changed clips' events, numbered by their new place and sorted, so that the merge
        // below can walk both sequences forward once.
        std::vector<Event> fresh;
        for (const auto c : changed)
            for (auto e : (*clips[c]).*eventsOf)
            {
                e.clipIndex = c;
                fresh.push_back (e);
            }
        std::sort (fresh.begin(), fresh.end(), inOrder);

        const auto copyKept = [&] (const Event* from, const Event* to)
        {
            for (; from != to; ++from)
                if (const auto index = newIndexOf[from->clipIndex]; index != gone)
                {
                    *out = *from;
                    out->clipIndex = index;
                    ++out;
                }
        };

        for (const auto& f : fresh)
        {
            // Starts at p rather than at the beginning: `fresh` is sorted, so no later event can
            // belong before the run already copied.
            const auto* runEnd = std::lower_bound (p, previousEnd, f.timeQ, [] (const Event& e, double t) { return e.timeQ < t; });
            copyKept (p, runEnd);
            p = runEnd;

            // Kept events at the same time go first while their order key is lower.
            for (; p != previousEnd && !(f.timeQ < p->timeQ); ++p)
            {
                const auto index = newIndexOf[p->clipIndex];
                if (index == gone)
                    continue;
                // The tie is decided with the new clip index. The old one belongs to the previous
                // arrangement and could put the two events the wrong way round.
                auto e = *p;
                e.clipIndex = index;
                // p stays on this kept event, so the next changed event or the final copy still
                // takes it.
                if (Event::comesBefore (f, e))
                    break;
                *out++ = e;
            }
            *out++ = f;
        }
        // What follows the last changed event; with no changed clips, this is the whole copy.
        copyKept (p, previousEnd);
        return out;
    }
} // namespace

std::shared_ptr<const SnapshotClip> SnapshotClip::make (ClipSnapshot clipToUse, bool audible)
{
    auto result = std::make_shared<SnapshotClip>();
    static_cast<ClipSnapshot&> (*result) = std::move (clipToUse);
    result->audible = audible;
    // A silenced clip keeps its notes but has no events, so muting or unmuting takes a new
    // SnapshotClip, which the merge then sees as a changed clip.
    if (!audible)
        return result;

    // Read from the result from here on, because `clipToUse` has been moved from.
    const ClipSnapshot& clip = *result;
    auto& events = result->events;
    events.reserve (clip.notes.size() * 2);

    // Zero-based for the low four bits of the status byte: channel 1 gives 0x90 and 0x80.
    const auto channelIndex = (uint8_t) (channelForTrack (clip.track) - 1);
    const auto clipStart = (double) clip.startQ;

    for (size_t n = 0; n < clip.notes.size(); ++n)
    {
        const auto& note = clip.notes[n];
        // Same expressions as the playback rule, so times compare exactly.
        const double on = clipStart + note.startTick / (double) TicksPerQuarter;
        // Built on `on`, not on the clip's start. In a clip at quarter 4, a note starting half a
        // quarter in and lasting one quarter gets 4.5 and 5.5.
        const double off = on + note.lengthTicks / (double) TicksPerQuarter;
        // A pitch outside 0 to 127 wraps (130 becomes 2), while a velocity above 127 is capped, so
        // neither data byte can have its top bit set.
        const auto pitch = (uint8_t) (note.pitch & 0x7f);
        const auto velocity = (uint8_t) std::min (127, (int) (uint8_t) note.velocity);

        // The two events carry each other's time as partnerQ and share a note index, so either one
        // tells when the other falls.
        events.push_back ({ on, off, 0, (uint32_t) n, { (uint8_t) (0x90 | channelIndex), pitch, velocity }, false });
        events.push_back ({ off, on, 0, (uint32_t) n, { (uint8_t) (0x80 | channelIndex), pitch, 0 }, true });
    }

    auto& controls = result->controlEvents;
    controls.reserve (clip.controls.size());
    for (size_t i = 0; i < clip.controls.size(); ++i)
    {
        // The time, bytes, lane and value below all come from the clamped copy, so they agree with
        // each other.
        const auto e = clip.controls[i].clamped();
        PlaybackControl c;
        c.timeQ = clipStart + e.tick / (double) TicksPerQuarter; // as a note's start
        c.controlIndex = (uint32_t) i;
        int size = 0;
        e.toBytes (channelIndex + 1, c.bytes, size);
        c.size = (uint8_t) size;
        c.lane = (uint8_t) e.lane();
        c.value = (int16_t) e.value;
        controls.push_back (c);
    }

    return result;
}

PlaybackSnapshot::PlaybackSnapshot (std::vector<ClipSnapshot> clipsToUse, const TrackSettingsList* tracks)
{
    clips.reserve (clipsToUse.size());
    for (auto& clip : clipsToUse)
    {
        // Has to be worked out before the clip is moved away on the next line. Without track
        // settings only the clip's own mute counts.
        const bool audible = tracks != nullptr ? isAudible (*tracks, clip.track, clip.muted) : !clip.muted;
        clips.push_back (SnapshotClip::make (std::move (clip), audible));
    }
    if (tracks != nullptr)
        for (size_t c = 0; c < instruments.size(); ++c)
            instruments[c] = (uint8_t) (*tracks)[c].instrument;

    indexAll();
    buildCoarseIndexes();
    provideScratch (nullptr);
}

// Instruments are not taken from `previous`: they start as Piano on every channel until the caller
// sets them.
PlaybackSnapshot::PlaybackSnapshot (std::vector<SharedClip> clipsToUse, const PlaybackSnapshot* previous)
    : clips (std::move (clipsToUse))
{
    if (previous != nullptr)
        indexFrom (*previous);
    else
        indexAll();
    buildCoarseIndexes();
    provideScratch (previous);
}

void PlaybackSnapshot::allocateEvents (size_t count)
{
    numEvents = count;
    // The slots start uninitialised, so each must be written before it is read. At least one is
    // allocated, which keeps the pointer non-null for an empty arrangement.
    events.reset (new PlaybackEvent[std::max<size_t> (1, count)]);
}

void PlaybackSnapshot::allocateControls (size_t count)
{
    numControls = count;
    controls.reset (count > 0 ? new PlaybackControl[count] : nullptr);
}

void PlaybackSnapshot::buildCoarseIndexes()
{
    coarseEventTimes = coarseTimesOf (events.get(), numEvents, CoarseStride);
    coarseControlTimes = coarseTimesOf (controls.get(), numControls, CoarseStride);
}

void PlaybackSnapshot::buildChaseTable() { chase = numControls > 0 ? std::make_shared<const ChaseTable> (getControls()) : nullptr; }

void PlaybackSnapshot::provideScratch (const PlaybackSnapshot* previous)
{
    // 100 events get 125 slots; later snapshots share that space up to 125 events, and one with
    // 126 allocates 157. Shared ownership keeps the space alive as long as any snapshot uses it.
    if (previous != nullptr && previous->scratch != nullptr && previous->scratch->size() >= numEvents)
        scratch = previous->scratch;
    else // with room to grow, so that a growing arrangement rarely needs new space
        scratch = std::make_shared<std::vector<ScheduledEvent>> (std::max<size_t> (1, numEvents + numEvents / 4));
}

void PlaybackSnapshot::indexAll()
{
    size_t count = 0, controlCount = 0;
    for (const auto& clip : clips)
    {
        count += clip->events.size();
        controlCount += clip->controlEvents.size();
    }
    allocateEvents (count);
    gatherAll (clips, &SnapshotClip::events, events.get(), numEvents);
    allocateControls (controlCount);
    gatherAll (clips, &SnapshotClip::controlEvents, controls.get(), numControls);
    buildChaseTable();
}

void PlaybackSnapshot::indexFrom (const PlaybackSnapshot& previous)
{
    // Where each clip of `previous` sits now, or gone when it changed or left.
    // Clips are matched in order, so kept clips keep their relative order and
    // equal times order the same after renumbering. An edit changes, adds or
    // removes a few clips: most clips match the next or the one after it, and
    // only other cases look further.
    std::vector<uint32_t> newIndexOf (previous.clips.size(), gone);
    std::vector<uint32_t> changed;
    std::unordered_map<const SnapshotClip*, uint32_t> previousIndex;
    size_t count = 0, controlCount = 0;
    size_t next = 0;
    bool controlsChanged = false;

    for (size_t c = 0; c < clips.size(); ++c)
    {
        count += clips[c]->events.size();
        controlCount += clips[c]->controlEvents.size();
        const auto* clip = clips[c].get();

        // The previous clip count stands for "no match".
        auto match = previous.clips.size();
        // Example: A B C D becomes A X C D. A matches at once, X matches nothing and is changed, C
        // is found one past `next`, which skips B and leaves it gone, and D matches at once.
        if (next < previous.clips.size() && previous.clips[next].get() == clip)
            match = next;
        else if (next + 1 < previous.clips.size() && previous.clips[next + 1].get() == clip)
            match = next + 1;
        else
        {
            // Built only when the two quick checks first fail, so an edit that just removes single
            // clips never pays for it.
            if (previousIndex.empty())
                for (size_t p = 0; p < previous.clips.size(); ++p)
                    previousIndex.emplace (previous.clips[p].get(), (uint32_t) p);
            // A match before `next` would break the order of the kept clips. When A B C becomes C
            // A B, C is kept and `next` becomes 3, so A and B count as changed and are sorted in
            // again.
            if (const auto it = previousIndex.find (clip); it != previousIndex.end() && it->second >= next)
                match = it->second;
        }

        if (match < previous.clips.size())
        {
            newIndexOf[match] = (uint32_t) c;
            next = match + 1;
        }
        else
        {
            changed.push_back ((uint32_t) c);
            controlsChanged = controlsChanged || !clip->controlEvents.empty();
        }
    }

    // Nothing kept (a new song, a load): one sort of everything, with no
    // merge against events that all left.
    if (changed.size() == clips.size())
    {
        indexAll();
        return;
    }

    // The count covers kept and changed clips alike, so the merge fills the array exactly.
    allocateEvents (count);
    [[maybe_unused]] const auto* eventsEnd = mergeKept (
        clips, changed, newIndexOf, &SnapshotClip::events, previous.events.get(), previous.events.get() + previous.numEvents, events.get());
    jassert (eventsEnd == events.get() + numEvents);

    // Controllers that left with a removed or replaced clip change what is chased just as new ones
    // do.
    for (size_t p = 0; p < previous.clips.size() && !controlsChanged; ++p)
        controlsChanged = newIndexOf[p] == gone && !previous.clips[p]->controlEvents.empty();

    // The array is rebuilt even when the chase table is kept, since the clip indexes in it may
    // have shifted.
    allocateControls (controlCount);
    [[maybe_unused]] const auto* controlsEnd = mergeKept (clips,
                                                          changed,
                                                          newIndexOf,
                                                          &SnapshotClip::controlEvents,
                                                          previous.controls.get(),
                                                          previous.controls.get() + previous.numControls,
                                                          controls.get());
    jassert (controlsEnd == controls.get() + numControls);

    // The chase table holds what plays when, alone: an edit that leaves every
    // controller event's time and message as it was (notes edited, clips
    // without controllers added or moved) keeps it.
    const auto playsTheSame = [] (const PlaybackControl& x, const PlaybackControl& y)
    { return juce::exactlyEqual (x.timeQ, y.timeQ) && x.size == y.size && std::memcmp (x.bytes, y.bytes, sizeof (x.bytes)) == 0; };
    // The counts are compared first because std::equal reads as many events from the previous
    // array as this one holds.
    if (!controlsChanged || (numControls == previous.numControls &&
                             std::equal (controls.get(), controls.get() + numControls, previous.controls.get(), playsTheSame)))
        chase = previous.chase;
    else
        buildChaseTable();
}

std::vector<ClipSnapshot> PlaybackSnapshot::getClips() const
{
    // Copies only the ClipSnapshot part of each clip, without its events.
    std::vector<ClipSnapshot> result;
    result.reserve (clips.size());
    for (const auto& clip : clips)
        result.push_back (*clip);
    return result;
}

const PlaybackEvent* PlaybackSnapshot::firstEventAtOrAfter (double timeQ) const noexcept
{
    return firstAtOrAfter (events.get(), numEvents, coarseEventTimes, CoarseStride, timeQ);
}

std::pair<const PlaybackEvent*, const PlaybackEvent*> PlaybackSnapshot::eventsInRange (double startQ, double endQ) const noexcept
{
    const auto* first = firstEventAtOrAfter (startQ);
    // Written as a negation so that a NaN bound gives an empty range too, as does an end at or
    // before the start.
    if (!(endQ > startQ))
        return { first, first };
    return { first, gallopTo (first, events.get() + numEvents, endQ) };
}

std::pair<const PlaybackControl*, const PlaybackControl*> PlaybackSnapshot::controlsInRange (double startQ, double endQ) const noexcept
{
    const auto* first = firstAtOrAfter (controls.get(), numControls, coarseControlTimes, CoarseStride, startQ);
    if (!(endQ > startQ))
        return { first, first };
    return { first, gallopTo (first, controls.get() + numControls, endQ) };
}

bool PlaybackSnapshot::hasNoteOffAt (int channel, int pitch, double timeQ) const noexcept
{
    const auto* end = events.get() + numEvents;
    // Compares times exactly, with no tolerance, so timeQ has to come from the same arithmetic as
    // the events' times. The walk covers every event at that time and stops at the first later
    // one.
    for (const auto* e = firstEventAtOrAfter (timeQ); e != end && !(timeQ < e->timeQ); ++e)
        if (e->isNoteOff && e->channel() == channel && e->pitch() == pitch)
            return true;

    return false;
}
} // namespace brevora
