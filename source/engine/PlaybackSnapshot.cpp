#include "engine/PlaybackSnapshot.h"

#include "engine/ArrangementConstants.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace brevora
{
namespace
{
    // A lambda rather than the function's address, so that sorts inline it.
    constexpr auto inOrder = [] (const PlaybackEvent& a, const PlaybackEvent& b) noexcept { return PlaybackEvent::comesBefore (a, b); };
} // namespace

std::shared_ptr<const SnapshotClip> SnapshotClip::make (ClipSnapshot clipToUse, bool audible)
{
    auto result = std::make_shared<SnapshotClip>();
    static_cast<ClipSnapshot&> (*result) = std::move (clipToUse);
    result->audible = audible;
    if (!audible)
        return result;

    const ClipSnapshot& clip = *result;
    auto& events = result->events;
    events.reserve (clip.notes.size() * 2);

    const auto channelIndex = (uint8_t) (channelForTrack (clip.track) - 1);
    const auto clipStart = (double) clip.startQ;

    for (size_t n = 0; n < clip.notes.size(); ++n)
    {
        const auto& note = clip.notes[n];
        // Same expressions as the playback rule, so times compare exactly.
        const double on = clipStart + note.startTick / 960.0;
        const double off = on + note.lengthTicks / 960.0;
        const auto pitch = (uint8_t) (note.pitch & 0x7f);
        const auto velocity = (uint8_t) std::min (127, (int) (uint8_t) note.velocity);

        events.push_back ({ on, off, 0, (uint32_t) n, { (uint8_t) (0x90 | channelIndex), pitch, velocity }, false });
        events.push_back ({ off, on, 0, (uint32_t) n, { (uint8_t) (0x80 | channelIndex), pitch, 0 }, true });
    }

    return result;
}

PlaybackSnapshot::PlaybackSnapshot (std::vector<ClipSnapshot> clipsToUse, const TrackSettingsList* tracks)
{
    clips.reserve (clipsToUse.size());
    for (auto& clip : clipsToUse)
    {
        const bool audible = tracks != nullptr ? isAudible (*tracks, clip.track, clip.muted) : !clip.muted;
        clips.push_back (SnapshotClip::make (std::move (clip), audible));
    }
    if (tracks != nullptr)
        for (size_t c = 0; c < instruments.size(); ++c)
            instruments[c] = (uint8_t) (*tracks)[c].instrument;

    indexAll();
    provideScratch (nullptr);
}

PlaybackSnapshot::PlaybackSnapshot (std::vector<SharedClip> clipsToUse, const PlaybackSnapshot* previous)
    : clips (std::move (clipsToUse))
{
    if (previous != nullptr)
        indexFrom (*previous);
    else
        indexAll();
    provideScratch (previous);
}

void PlaybackSnapshot::allocateEvents (size_t count)
{
    numEvents = count;
    events.reset (new PlaybackEvent[std::max<size_t> (1, count)]);
}

void PlaybackSnapshot::provideScratch (const PlaybackSnapshot* previous)
{
    if (previous != nullptr && previous->scratch != nullptr && previous->scratch->size() >= numEvents)
        scratch = previous->scratch;
    else // with room to grow, so that a growing arrangement rarely needs new space
        scratch = std::make_shared<std::vector<ScheduledEvent>> (std::max<size_t> (1, numEvents + numEvents / 4));
}

void PlaybackSnapshot::indexAll()
{
    size_t count = 0;
    for (const auto& clip : clips)
        count += clip->events.size();
    allocateEvents (count);

    auto* out = events.get();
    for (size_t c = 0; c < clips.size(); ++c)
        for (auto e : clips[c]->events)
        {
            e.clipIndex = (uint32_t) c;
            *out++ = e;
        }

    std::sort (events.get(), events.get() + numEvents, inOrder);
}

void PlaybackSnapshot::indexFrom (const PlaybackSnapshot& previous)
{
    constexpr auto gone = std::numeric_limits<uint32_t>::max();

    // Where each clip of `previous` sits now, or gone when it changed or left.
    // Clips are matched in order, so kept clips keep their relative order and
    // equal times order the same after renumbering. An edit changes, adds or
    // removes a few clips: most clips match the next or the one after it, and
    // only other cases look further.
    std::vector<uint32_t> newIndexOf (previous.clips.size(), gone);
    std::vector<uint32_t> changed;
    std::unordered_map<const SnapshotClip*, uint32_t> previousIndex;
    size_t count = 0;
    size_t next = 0;

    for (size_t c = 0; c < clips.size(); ++c)
    {
        count += clips[c]->events.size();
        const auto* clip = clips[c].get();

        auto match = previous.clips.size();
        if (next < previous.clips.size() && previous.clips[next].get() == clip)
            match = next;
        else if (next + 1 < previous.clips.size() && previous.clips[next + 1].get() == clip)
            match = next + 1;
        else
        {
            if (previousIndex.empty())
                for (size_t p = 0; p < previous.clips.size(); ++p)
                    previousIndex.emplace (previous.clips[p].get(), (uint32_t) p);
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
        }
    }

    // Nothing kept (a new song, a load): one sort of everything, with no
    // merge against events that all left.
    if (changed.size() == clips.size())
    {
        indexAll();
        return;
    }

    std::vector<PlaybackEvent> fresh;
    for (const auto c : changed)
        for (auto e : clips[c]->events)
        {
            e.clipIndex = c;
            fresh.push_back (e);
        }
    std::sort (fresh.begin(), fresh.end(), inOrder);

    allocateEvents (count);

    // One merge of the kept events, renumbered, with the changed clips' events:
    // runs of kept events between two changed ones are copied without compares.
    auto* out = events.get();
    const auto copyKept = [&] (const PlaybackEvent* from, const PlaybackEvent* to)
    {
        for (; from != to; ++from)
            if (const auto index = newIndexOf[from->clipIndex]; index != gone)
            {
                *out = *from;
                out->clipIndex = index;
                ++out;
            }
    };

    const auto* p = previous.events.get();
    const auto* const previousEnd = p + previous.numEvents;
    for (const auto& f : fresh)
    {
        const auto* runEnd = std::lower_bound (p, previousEnd, f.timeQ, [] (const PlaybackEvent& e, double t) { return e.timeQ < t; });
        copyKept (p, runEnd);
        p = runEnd;

        // Kept events at the same time go first while their order key is lower.
        for (; p != previousEnd && !(f.timeQ < p->timeQ); ++p)
        {
            const auto index = newIndexOf[p->clipIndex];
            if (index == gone)
                continue;
            auto e = *p;
            e.clipIndex = index;
            if (PlaybackEvent::comesBefore (f, e))
                break;
            *out++ = e;
        }
        *out++ = f;
    }
    copyKept (p, previousEnd);

    jassert (out == events.get() + numEvents);
}

std::vector<ClipSnapshot> PlaybackSnapshot::getClips() const
{
    std::vector<ClipSnapshot> result;
    result.reserve (clips.size());
    for (const auto& clip : clips)
        result.push_back (*clip);
    return result;
}

const PlaybackEvent* PlaybackSnapshot::firstEventAtOrAfter (double timeQ) const noexcept
{
    return std::lower_bound (events.get(), events.get() + numEvents, timeQ, [] (const PlaybackEvent& e, double t) { return e.timeQ < t; });
}

std::pair<const PlaybackEvent*, const PlaybackEvent*> PlaybackSnapshot::eventsInRange (double startQ, double endQ) const noexcept
{
    const auto* first = firstEventAtOrAfter (startQ);
    if (!(endQ > startQ))
        return { first, first };
    return { first, firstEventAtOrAfter (endQ) };
}

bool PlaybackSnapshot::hasNoteOffAt (int channel, int pitch, double timeQ) const noexcept
{
    const auto* end = events.get() + numEvents;
    for (const auto* e = firstEventAtOrAfter (timeQ); e != end && !(timeQ < e->timeQ); ++e)
        if (e->isNoteOff && e->channel() == channel && e->pitch() == pitch)
            return true;

    return false;
}
} // namespace brevora
