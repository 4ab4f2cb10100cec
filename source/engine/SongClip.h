#pragma once

#include "engine/ClipRecord.h"

#include <cstdint>
#include <memory>

namespace brevora
{
// One clip of the song under the id it keeps through moves, edits, undo and
// redo. Immutable once made: versions of the song, its undo history and the
// views share it, and a change makes a new one.
struct SongClip
{
    uint64_t id = 0;
    ClipRecord record;
};

using SongClipPtr = std::shared_ptr<const SongClip>;
} // namespace brevora
