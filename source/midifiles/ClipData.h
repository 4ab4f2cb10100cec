#pragma once

#include "engine/ClipRecord.h"

#include <vector>

namespace brevora
{
// One clip as the MIDI reader describes it: a file track with notes, its notes
// counted from the track's first note (track = the file's track index + 1,
// startQ always 0, lengthQ whole quarters, at least 1).
using ClipData = ClipRecord;
} // namespace brevora
