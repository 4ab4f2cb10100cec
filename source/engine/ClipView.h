#pragma once

#include "engine/ControlEvent.h"
#include "engine/Instruments.h"
#include "engine/MidiNote.h"

#include <cstdint>
#include <vector>

namespace brevora
{
// A read-only look at one clip, whether it lives in the editor or in a
// published snapshot, so that the file writers and the state writer serve both.
struct ClipView
{
    int track = 1;
    int startQ = 0;
    int lengthQ = 1;
    const std::vector<MidiNote>* notes = nullptr;
    uint64_t id = 0; // the clip's stable id where it has one (the editor's clips)
    bool muted = false;
    bool audible = true;                                 // plays: neither it nor its track is silenced
    int instrument = Instruments::Piano;                 // its track's, for the files written from it
    const std::vector<ControlEvent>* controls = nullptr; // none when null
};

// Views of every clip of a list, in order. Works for any container of clips or
// of pointers to clips with the fields track, startQ, lengthQ and notes (and
// clipId and muted, when they have them).
template <typename Clips>
std::vector<ClipView> clipViewsOf (const Clips& clips)
{
    std::vector<ClipView> views;
    views.reserve (clips.size());
    for (const auto& c : clips)
    {
        if constexpr (requires { c->track; })
        {
            if (c != nullptr)
            {
                uint64_t id = 0;
                if constexpr (requires { c->clipId; })
                    id = c->clipId;
                bool muted = false;
                if constexpr (requires { c->muted; })
                    muted = c->muted;
                views.push_back ({ c->track, c->startQ, c->lengthQ, &c->notes, id, muted });
                if constexpr (requires { c->controls; })
                    views.back().controls = &c->controls;
            }
        }
        else
        {
            bool muted = false;
            if constexpr (requires { c.muted; })
                muted = c.muted;
            views.push_back ({ c.track, c.startQ, c.lengthQ, &c.notes, 0, muted });
            if constexpr (requires { c.controls; })
                views.back().controls = &c.controls;
        }
    }
    return views;
}
} // namespace brevora
