#pragma once

#include "midifiles/ClipData.h"
#include "score/ParsedScore.h"

#include <vector>

namespace brevora::ScoreClips
{
enum class Result
{
    clips,   // at least one clip came out
    noNotes, // no instrument has a note
    tooLarge // more notes, or notes later, than an arrangement keeps
};

// The clips a score gives the arrangement, read from the score itself: one
// per instrument with notes, on the instrument's track (its place in the
// score, from 1), at the whole quarter at or before its first note, every
// note kept at its place with its full length (voices may overlap, also on
// one pitch) and velocity 100. Notes are in the order of their starts, voices
// in text order where they start together. `out` receives the clips for
// `clips` and `noNotes`, and is left alone otherwise.
Result clipsOf (const ParsedScore& score, std::vector<ClipData>& out);
} // namespace brevora::ScoreClips
