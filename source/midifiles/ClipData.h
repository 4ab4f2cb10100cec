#pragma once

#include "engine/ClipRecord.h"

#include <vector>

namespace brevora
{
// One clip as the MIDI reader describes it: a file track with notes (track =
// the file's track index + 1), starting at the whole quarter at or before the
// track's first note, its notes counted from there, lengthQ whole quarters
// covering them, at least 1.
using ClipData = ClipRecord;
} // namespace brevora
