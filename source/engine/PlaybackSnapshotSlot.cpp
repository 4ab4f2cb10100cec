#include "engine/PlaybackSnapshotSlot.h"

#include <algorithm>
#include <utility>

namespace brevora
{
// The owner guarantees that no audio block runs any more.
PlaybackSnapshotSlot::~PlaybackSnapshotSlot() = default;

std::shared_ptr<const PlaybackSnapshot> PlaybackSnapshotSlot::getLatest() const
{
    const std::scoped_lock lock (ownerLock);
    return owner;
}

void PlaybackSnapshotSlot::publish (std::unique_ptr<PlaybackSnapshot> snapshot)
{
    const std::scoped_lock writing (writerLock);
    if (snapshot != nullptr)
        snapshot->generation = nextGeneration++;

    std::shared_ptr<const PlaybackSnapshot> previous;
    {
        std::shared_ptr<PlaybackSnapshot> next (std::move (snapshot));
        const std::scoped_lock lock (ownerLock);
        current.store (next.get(), std::memory_order_seq_cst);
        previous = std::exchange (owner, std::move (next));
    }

    if (previous != nullptr)
        retired.push_back ({ std::move (previous), epoch.load (std::memory_order_seq_cst) });

    reclaimRetired();
}

void PlaybackSnapshotSlot::reclaim()
{
    const std::scoped_lock writing (writerLock);
    reclaimRetired();
}

size_t PlaybackSnapshotSlot::numRetired() const
{
    const std::scoped_lock writing (writerLock);
    return retired.size();
}

void PlaybackSnapshotSlot::reclaimRetired()
{
    const auto now = epoch.load (std::memory_order_seq_cst);

    // Retired while no block ran (even epoch): no later block can load it.
    // Retired during a block (odd epoch): free once that block has ended.
    const auto isFree = [now] (const Retired& r) { return (r.epochWhenRetired & 1) == 0 || now != r.epochWhenRetired; };

    for (auto& r : retired)
        if (isFree (r))
            r.snapshot.reset();

    retired.erase (std::remove_if (retired.begin(), retired.end(), [] (const Retired& r) { return r.snapshot == nullptr; }), retired.end());
}
} // namespace brevora
