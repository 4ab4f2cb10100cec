#pragma once

#include "engine/MidiNote.h"

#include <vector>

namespace brevora
{
// One clip as the MIDI reader describes it: a file track with notes, its notes
// counted from the track's first note.
struct ClipData
{
    int track = 1;   // the file's track index + 1
    int startQ = 0;  // always 0 from the reader
    int lengthQ = 1; // whole quarters, at least 1
    std::vector<MidiNote> notes;

    friend bool operator== (const ClipData&, const ClipData&) = default;
};
} // namespace brevora
