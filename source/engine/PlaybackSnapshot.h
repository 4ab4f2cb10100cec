#pragma once

#include "engine/MidiNote.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brevora
{
class ScoreComponent;

// A copy of one clip as the audio thread and the state writer see it.
struct ClipSnapshot
{
    int track = 1;
    int startQ = 0;
    int lengthQ = 1;
    std::vector<MidiNote> notes;

    friend bool operator== (const ClipSnapshot&, const ClipSnapshot&) = default;
};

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
};

// An event of one block at its sample offset; the audio thread's working item.
struct ScheduledEvent
{
    int sample;
    const PlaybackEvent* event;
};

// An immutable picture of the arrangement, published by the message thread
// after every change and read by the audio thread. Events are indexed by time,
// so a block looks up only the events inside its window.
class PlaybackSnapshot
{
public:
    explicit PlaybackSnapshot (std::vector<ClipSnapshot> clips);

    static std::unique_ptr<PlaybackSnapshot> fromClips (const std::vector<std::unique_ptr<ScoreComponent>>& clips);

    const std::vector<ClipSnapshot>& getClips() const noexcept { return clips; }

    // All events, ordered by time.
    const std::vector<PlaybackEvent>& getEvents() const noexcept { return events; }

    // The events whose time lies in [startQ, endQ), ordered by time.
    std::pair<const PlaybackEvent*, const PlaybackEvent*> eventsInRange (double startQ, double endQ) const noexcept;

    // Whether a note-off on this channel and pitch lies exactly at timeQ.
    bool hasNoteOffAt (int channel, int pitch, double timeQ) const noexcept;

    // Set once when the snapshot is published; tells snapshots apart even when
    // one is allocated where an older one was.
    uint64_t generation = 0;

    // Working space for the audio thread's per-block ordering; sized here, on
    // the message thread, so that the audio thread never allocates.
    mutable std::vector<ScheduledEvent> scratch;

private:
    const PlaybackEvent* firstEventAtOrAfter (double timeQ) const noexcept;

    std::vector<ClipSnapshot> clips;
    std::vector<PlaybackEvent> events;
};
} // namespace brevora
