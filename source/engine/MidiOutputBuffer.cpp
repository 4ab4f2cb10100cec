#include "engine/MidiOutputBuffer.h"

#include <algorithm>

namespace brevora
{
MidiOutputBuffer::MidiOutputBuffer() { reserve(); }

bool MidiOutputBuffer::isReserved (const juce::MidiBuffer& b) const noexcept
{
    const auto* storage = b.data.begin();
    return storage != nullptr && std::find (reservedStorage.begin(), reservedStorage.end(), storage) != reservedStorage.end();
}

void MidiOutputBuffer::reserve()
{
    for (auto& spare : spares)
    {
        if (isReserved (spare))
            continue;
        // Fresh storage; the host's that a swap left here goes with the old one.
        juce::MidiBuffer fresh;
        fresh.ensureSize ((size_t) MaxBlockBytes);
        spare.swapWith (fresh);
        // Forget the oldest storage this class made; a host still holding it
        // only loses the shortcut and gets a spare again.
        std::rotate (reservedStorage.rbegin(), reservedStorage.rbegin() + 1, reservedStorage.rend());
        reservedStorage[0] = spare.data.begin();
    }
}

juce::MidiBuffer& MidiOutputBuffer::begin (juce::MidiBuffer& host) noexcept
{
    if (isReserved (host))
        return host;
    for (auto& spare : spares)
        if (isReserved (spare))
        {
            spare.clear();
            return spare;
        }
    return host; // no storage left to swap in: the host's buffer grows as it must
}

void MidiOutputBuffer::finish (juce::MidiBuffer& host, juce::MidiBuffer& written) noexcept
{
    if (&written == &host)
        return;
    host.swapWith (written);
    written.clear();
}
} // namespace brevora
