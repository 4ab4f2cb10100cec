#pragma once

#include "engine/ControlEvent.h"
#include "engine/MidiNote.h"

#include <vector>

namespace brevora
{
// One clip as plain data: where it lies, its notes and controller events. The same record serves
// the playback snapshot, the state read back and the clips the MIDI reader
// makes (ClipSnapshot, ArrangementState::RestoredClip and ClipData).
struct ClipRecord
{
    int track = 1;   // 1-based
    int startQ = 0;  // in quarter notes
    int lengthQ = 1; // in quarter notes
    std::vector<MidiNote> notes;
    bool muted = false; // kept, saved and drawn, but not played
    // Controller events, ordered by tick (events at one tick keep the order
    // they were given in: the last one of a lane wins).
    std::vector<ControlEvent> controls {};

    friend bool operator== (const ClipRecord&, const ClipRecord&) = default;
};
} // namespace brevora
