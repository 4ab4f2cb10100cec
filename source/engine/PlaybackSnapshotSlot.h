#pragma once

#include "engine/PlaybackSnapshot.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace brevora
{
// Hands immutable playback snapshots from the message thread to the audio
// thread. The writer swaps in a new snapshot with one atomic exchange; the
// reader is wait-free. A replaced snapshot is freed on the message thread once
// no audio block that could have loaded it is still running: the reader bumps
// an epoch counter on entering and leaving each block (odd = inside).
// Other non-audio threads (the host asking for the plug-in state) may share
// ownership of the latest snapshot; they release it on their own thread. The
// host's thread may also publish (a restored state, with no editor open): the
// writers take turns on a lock the audio thread never touches.
class PlaybackSnapshotSlot
{
public:
    PlaybackSnapshotSlot() = default;
    ~PlaybackSnapshotSlot();

    // Any thread but the audio thread. Publishes a snapshot (or none) and
    // frees what it can.
    void publish (std::unique_ptr<PlaybackSnapshot> snapshot);

    // Any thread but the audio thread. Frees replaced snapshots that no audio
    // block can hold.
    void reclaim();

    // The snapshot most recently published (may be null), for the thread that
    // alone publishes; others share it with getLatest().
    const PlaybackSnapshot* getPublished() const noexcept { return current.load (std::memory_order_acquire); }

    // Any thread but the audio thread: shares the latest snapshot (may be null).
    std::shared_ptr<const PlaybackSnapshot> getLatest() const;

    size_t numRetired() const;

    // Audio thread: keeps the snapshot it loads alive for its own lifetime.
    class ReadScope
    {
    public:
        explicit ReadScope (PlaybackSnapshotSlot& s) noexcept
            : slot (s)
        {
            slot.epoch.fetch_add (1, std::memory_order_seq_cst);
            snapshot = slot.current.load (std::memory_order_seq_cst);
        }

        ~ReadScope() { slot.epoch.fetch_add (1, std::memory_order_seq_cst); }

        const PlaybackSnapshot* get() const noexcept { return snapshot; }

        ReadScope (const ReadScope&) = delete;
        ReadScope& operator= (const ReadScope&) = delete;

    private:
        PlaybackSnapshotSlot& slot;
        const PlaybackSnapshot* snapshot = nullptr;
    };

private:
    struct Retired
    {
        std::shared_ptr<const PlaybackSnapshot> snapshot;
        uint64_t epochWhenRetired;
    };

    void reclaimRetired();

    mutable std::mutex writerLock; // never taken by the audio thread
    std::atomic<PlaybackSnapshot*> current { nullptr };
    mutable std::mutex ownerLock;                  // never taken by the audio thread
    std::shared_ptr<const PlaybackSnapshot> owner; // owns `current`
    std::atomic<uint64_t> epoch { 0 };
    uint64_t nextGeneration = 1;
    std::vector<Retired> retired;
};
} // namespace brevora
