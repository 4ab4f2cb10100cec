#include "engine/PlaybackSnapshotSlot.h"

#include <algorithm>

namespace brevora
{
PlaybackSnapshotSlot::~PlaybackSnapshotSlot()
{
    // The owner guarantees that no audio block runs any more.
    delete current.exchange (nullptr);
    for (auto& r : retired)
        delete r.snapshot;
}

void PlaybackSnapshotSlot::publish (std::unique_ptr<PlaybackSnapshot> snapshot)
{
    if (snapshot != nullptr)
        snapshot->generation = nextGeneration++;

    auto* previous = current.exchange (snapshot.release(), std::memory_order_seq_cst);

    if (previous != nullptr)
        retired.push_back ({ previous, epoch.load (std::memory_order_seq_cst) });

    reclaim();
}

void PlaybackSnapshotSlot::reclaim()
{
    const auto now = epoch.load (std::memory_order_seq_cst);

    // Retired while no block ran (even epoch): no later block can load it.
    // Retired during a block (odd epoch): free once that block has ended.
    const auto isFree = [now] (const Retired& r) { return (r.epochWhenRetired & 1) == 0 || now != r.epochWhenRetired; };

    for (auto& r : retired)
        if (isFree (r))
        {
            delete r.snapshot;
            r.snapshot = nullptr;
        }

    retired.erase (std::remove_if (retired.begin(), retired.end(), [] (const Retired& r) { return r.snapshot == nullptr; }), retired.end());
}
} // namespace brevora
