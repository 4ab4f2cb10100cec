// Any bytes handed in as the plug-in state: reading never crashes, and a state
// that is ours, written back and read again, gives the same arrangement.
#include "engine/ArrangementState.h"

#include <cstdlib>

namespace
{
std::vector<brevora::ClipView> viewsOf (const brevora::ArrangementState::Restored& r)
{
    std::vector<brevora::ClipView> views;
    for (const auto& c : r.clips)
        views.push_back ({ c.track, c.startQ, c.lengthQ, &c.notes });
    return views;
}

bool same (const brevora::ArrangementState::Restored& a, const brevora::ArrangementState::Restored& b)
{
    if (a.numTracks != b.numTracks || a.clips.size() != b.clips.size())
        return false;
    for (size_t i = 0; i < a.clips.size(); ++i)
        if (a.clips[i].track != b.clips[i].track || a.clips[i].startQ != b.clips[i].startQ || a.clips[i].lengthQ != b.clips[i].lengthQ ||
            a.clips[i].notes != b.clips[i].notes)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace brevora::ArrangementState;

    // Raw bytes as the block, and the same bytes as the text of a well-formed block.
    juce::MemoryOutputStream wrapped;
    wrapped.writeInt (0x21324356);
    wrapped.writeInt ((int) size);
    wrapped.write (data, size);
    wrapped.writeByte (0);

    const auto wrappedBlock = wrapped.getMemoryBlock();

    for (const auto& read : { readBlock (wrappedBlock.getData(), (int) wrappedBlock.getSize()), readBlock (data, (int) size) })
    {
        if (!read.ours)
            continue;

        const auto& first = read.ours->arrangement;
        if ((int) first.clips.size() > MaxRestoredClips)
            std::abort();

        const auto again = toBinary (first.numTracks, read.ours->midiFolderPath, viewsOf (first));
        const auto second = readBlock (again.getData(), (int) again.getSize());
        if (!second.ours || !same (second.ours->arrangement, first))
            std::abort();
    }
    return 0;
}
