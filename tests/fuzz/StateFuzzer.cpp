// Any bytes handed in as the plug-in state: reading never crashes, the fast
// reading agrees with the general one on every text it accepts, and a state
// that is ours, written back and read again, gives the same arrangement.
#include "engine/ArrangementState.h"

#include <cstdlib>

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

    if (const auto fast = parseWrittenForm (reinterpret_cast<const char*> (data), size))
    {
        const auto general = parseText (reinterpret_cast<const char*> (data), size);
        if (!general.ours || general.ours->arrangement != fast->arrangement || general.ours->hasFolder != fast->hasFolder ||
            general.ours->midiFolderPath != fast->midiFolderPath || general.ours->hostSync != fast->hostSync)
            std::abort();
    }

    for (const auto& read : { readBlock (wrappedBlock.getData(), (int) wrappedBlock.getSize()), readBlock (data, (int) size) })
    {
        if (!read.ours)
            continue;

        const auto& first = read.ours->arrangement;
        if ((int) first.clips.size() > MaxRestoredClips)
            std::abort();

        // Everything read is written back: the clips, the folder, host sync
        // and the song's settings.
        const auto again =
            toBinary (first.numTracks, read.ours->midiFolderPath, brevora::clipViewsOf (first.clips), read.ours->hostSync, first.song);
        const auto second = readBlock (again.getData(), (int) again.getSize());
        if (!second.ours || second.ours->arrangement != first || second.ours->hostSync != read.ours->hostSync ||
            second.ours->midiFolderPath != read.ours->midiFolderPath)
            std::abort();
    }
    return 0;
}
