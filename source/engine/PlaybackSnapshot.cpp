#include "engine/PlaybackSnapshot.h"

#include "engine/ArrangementConstants.h"
#include "engine/ScoreComponent.h"

#include <algorithm>

namespace brevora
{
PlaybackSnapshot::PlaybackSnapshot (std::vector<ClipSnapshot> clipsToUse)
    : clips (std::move (clipsToUse))
{
    size_t numNotes = 0;
    for (const auto& clip : clips)
        numNotes += clip.notes.size();

    events.reserve (numNotes * 2);

    for (size_t c = 0; c < clips.size(); ++c)
    {
        const auto& clip = clips[c];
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

            events.push_back ({ on, off, (uint32_t) c, (uint32_t) n, { (uint8_t) (0x90 | channelIndex), pitch, velocity }, false });
            events.push_back ({ off, on, (uint32_t) c, (uint32_t) n, { (uint8_t) (0x80 | channelIndex), pitch, 0 }, true });
        }
    }

    std::sort (events.begin(),
               events.end(),
               [] (const PlaybackEvent& a, const PlaybackEvent& b)
               {
                   if (a.timeQ < b.timeQ)
                       return true;
                   if (b.timeQ < a.timeQ)
                       return false;
                   return a.orderKey() < b.orderKey();
               });

    scratch.resize (events.size());
}

std::unique_ptr<PlaybackSnapshot> PlaybackSnapshot::fromClips (const std::vector<std::unique_ptr<ScoreComponent>>& source)
{
    std::vector<ClipSnapshot> copies;
    copies.reserve (source.size());

    for (const auto& clip : source)
        if (clip != nullptr)
            copies.push_back ({ clip->track, clip->startQ, clip->lengthQ, clip->notes });

    return std::make_unique<PlaybackSnapshot> (std::move (copies));
}

const PlaybackEvent* PlaybackSnapshot::firstEventAtOrAfter (double timeQ) const noexcept
{
    return std::lower_bound (
        events.data(), events.data() + events.size(), timeQ, [] (const PlaybackEvent& e, double t) { return e.timeQ < t; });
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
    const auto* end = events.data() + events.size();
    for (const auto* e = firstEventAtOrAfter (timeQ); e != end && !(timeQ < e->timeQ); ++e)
        if (e->isNoteOff && e->channel() == channel && e->pitch() == pitch)
            return true;

    return false;
}
} // namespace brevora
