#pragma once

#include "engine/ClipRecord.h"

#include <vector>

namespace brevora
{
// What Ctrl+C or Ctrl+X took: the clips as laid out, kept from the group's
// first quarter and top track, so that a paste puts them anywhere alike.
class ClipClipboard
{
public:
    // Takes the clips (as placed now); an empty list leaves the clipboard as it is.
    void take (const std::vector<ClipRecord>& clips);
    bool isEmpty() const noexcept { return copied.empty(); }
    size_t size() const noexcept { return copied.size(); }
    // The track the group's top clip came from.
    int originalTopTrack() const noexcept { return topTrack; }
    // The clips with the group's top track on `top` and its first quarter at `atQ`.
    std::vector<ClipRecord> placedAt (int top, int atQ) const;

private:
    struct Copied
    {
        int trackOffset, startOffset, lengthQ;
        std::vector<MidiNote> notes;
        std::vector<ControlEvent> controls;
    };
    std::vector<Copied> copied;
    int topTrack = 1;
};
} // namespace brevora
