#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/ChaseTable.h"
#include "engine/ClipRecord.h"
#include "engine/Instruments.h"
#include "engine/MidiNote.h"
#include "engine/PlaybackControl.h"
#include "engine/TrackSettings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brevora
{
// A copy of one clip as the audio thread and the state writer see it.
using ClipSnapshot = ClipRecord;

// One note-on or note-off of the arrangement at its absolute time.
struct PlaybackEvent
{
    double timeQ;       // absolute time in quarter notes
    double partnerQ;    // the time of the same note's other event
    uint32_t clipIndex; // order of the clip in the arrangement
    uint32_t noteIndex; // order of the note in its clip
    uint8_t bytes[3];   // the complete MIDI message
    bool isNoteOff;

    uint8_t channel() const noexcept { return (uint8_t) ((bytes[0] & 0x0f) + 1); }
    uint8_t pitch() const noexcept { return bytes[1]; }

    // The order in which events at one sample offset leave: clips in
    // arrangement order, notes in clip order, a note's note-on first.
    uint64_t orderKey() const noexcept { return ((uint64_t) clipIndex << 33) | ((uint64_t) noteIndex << 1) | (isNoteOff ? 1u : 0u); }

    // The snapshot's order: by time, then by orderKey.
    static bool comesBefore (const PlaybackEvent& a, const PlaybackEvent& b) noexcept
    {
        if (a.timeQ < b.timeQ)
            return true;
        if (b.timeQ < a.timeQ)
            return false;
        return a.orderKey() < b.orderKey();
    }
};

// One clip with its events (in note order, clipIndex 0; a snapshot sorts them
// into its index). Immutable once made, so that snapshots in which the clip is
// unchanged share it.
struct SnapshotClip : ClipSnapshot
{
    std::vector<PlaybackEvent> events;          // none when the clip is silenced
    std::vector<PlaybackControl> controlEvents; // likewise, in the clip's order
    bool audible = true;

    static std::shared_ptr<const SnapshotClip> make (ClipSnapshot clip, bool audible = true);
};

using SharedClip = std::shared_ptr<const SnapshotClip>;

// An event of one block at its sample offset; the audio thread's working item.
struct ScheduledEvent
{
    int sample;
    const PlaybackEvent* event;
    // Events at one sample leave by rank, then in arrangement order: the
    // note-offs of notes that began earlier (0), the note-ons (1), then the
    // note-offs of notes that began at this very sample (2). So a note that
    // takes over a key where another of its pitch ends is never cut by that
    // end, whatever order the two are listed in.
    uint8_t rank = 1;

    static uint8_t rankOf (const PlaybackEvent& e, bool partnerAtSameSample) noexcept
    {
        return e.isNoteOff ? (partnerAtSameSample ? 2 : 0) : 1;
    }
};

// An immutable picture of the arrangement, published by the message thread
// after every change and read by the audio thread. Events are indexed by time,
// so a block looks up only the events inside its window.
//
// Clips are shared between snapshots. Like the snapshot, they are never
// released on the audio thread: it reads through raw pointers.
class PlaybackSnapshot
{
public:
    // With the tracks' settings, clips that are muted or not soloed play
    // nothing and the channels take their tracks' instruments.
    explicit PlaybackSnapshot (std::vector<ClipSnapshot> clips, const TrackSettingsList* tracks = nullptr);

    // Builds the index from the clips' own ordered events. When `previous` is
    // given, its index is reused for the clips both snapshots share (same
    // SharedClip, in the same relative order), so an edit of a few clips costs
    // one pass over the events instead of a sort. The result is the same as
    // built from scratch.
    PlaybackSnapshot (std::vector<SharedClip> clips, const PlaybackSnapshot* previous);

    size_t numClips() const noexcept { return clips.size(); }
    const ClipSnapshot& getClip (size_t index) const noexcept { return *clips[index]; }
    const std::vector<SharedClip>& getSharedClips() const noexcept { return clips; }

    // Copies of all clips in arrangement order (getSharedClips() copies nothing).
    std::vector<ClipSnapshot> getClips() const;

    // All events, ordered by time.
    std::span<const PlaybackEvent> getEvents() const noexcept { return { events.get(), numEvents }; }

    // The events whose time lies in [startQ, endQ), ordered by time.
    std::pair<const PlaybackEvent*, const PlaybackEvent*> eventsInRange (double startQ, double endQ) const noexcept;

    // The controller events, ordered as they play (by time, then in
    // arrangement order), and those whose time lies in [startQ, endQ).
    std::span<const PlaybackControl> getControls() const noexcept { return { controls.get(), numControls }; }
    std::pair<const PlaybackControl*, const PlaybackControl*> controlsInRange (double startQ, double endQ) const noexcept;

    // Each channel's controller values by lane, for chasing at a jump (null
    // when no audible clip has any).
    const ChaseTable* getChaseTable() const noexcept { return chase.get(); }
    uint64_t chaseSignatureOf (int channel) const noexcept
    {
        return chase != nullptr ? chase->signatureOf (channel) : ChaseTable::EmptySignature;
    }

    // Whether a note-off on this channel and pitch lies exactly at timeQ.
    bool hasNoteOffAt (int channel, int pitch, double timeQ) const noexcept;

    // The instrument menu id of each channel's track (index channel - 1), set
    // before the snapshot is published.
    std::array<uint8_t, MidiChannels> instruments = pianoOnEveryChannel();
    static constexpr std::array<uint8_t, MidiChannels> pianoOnEveryChannel()
    {
        std::array<uint8_t, MidiChannels> all {};
        all.fill ((uint8_t) Instruments::Piano);
        return all;
    }

    // Set once when the snapshot is published; tells snapshots apart even when
    // one is allocated where an older one was.
    uint64_t generation = 0;

    // Working space for the audio thread's per-block ordering, one slot per
    // event; sized on the message thread, so that the audio thread never
    // allocates. A snapshot built from a previous one takes over its space
    // when it is large enough: blocks of one slot run one at a time.
    ScheduledEvent* getScratch() const noexcept { return scratch->data(); }

private:
    const PlaybackEvent* firstEventAtOrAfter (double timeQ) const noexcept;
    void indexAll();
    void indexFrom (const PlaybackSnapshot& previous);
    void allocateEvents (size_t count);
    void allocateControls (size_t count);
    void buildChaseTable();
    void buildCoarseIndexes();
    void provideScratch (const PlaybackSnapshot* previous);

    std::vector<SharedClip> clips;
    // Not a vector: every slot is written once, so zeroing them first is waste.
    std::unique_ptr<PlaybackEvent[]> events;
    size_t numEvents = 0;
    std::unique_ptr<PlaybackControl[]> controls;
    size_t numControls = 0;
    std::shared_ptr<const ChaseTable> chase;
    // The time of every CoarseStride-th event (and controller event): small
    // enough to stay in the cache, so that a block's search touches the large
    // arrays only within one stride.
    static constexpr size_t CoarseStride = 32;
    std::vector<double> coarseEventTimes, coarseControlTimes;
    std::shared_ptr<std::vector<ScheduledEvent>> scratch;
};
} // namespace brevora
