/*
 * Carries recorded input through a ring buffer: push() copies in what fits and counts the rest,
 * popAll() drains it.
 */
#include "engine/RecordQueue.h"

#include <algorithm>

namespace brevora
{
RecordQueue::RecordQueue (int capacity)
    : fifo (capacity)
    , items ((size_t) capacity)
{
}

int RecordQueue::push (const RecordedInput* first, int count) noexcept
{
    if (count <= 0)
        return 0;
    // The items become readable when `scope` ends, after the copies. With capacity 8, four items
    // from index 6 split into 6, 7 and 0, 1.
    const auto scope = fifo.write (count);
    if (scope.blockSize1 > 0)
        std::copy (first, first + scope.blockSize1, items.begin() + scope.startIndex1);
    if (scope.blockSize2 > 0)
        std::copy (first + scope.blockSize1, first + scope.blockSize1 + scope.blockSize2, items.begin() + scope.startIndex2);
    const int written = scope.blockSize1 + scope.blockSize2;
    if (written < count)
        countLost ((uint32_t) (count - written));
    return written;
}

void RecordQueue::popAll (std::vector<RecordedInput>& into)
{
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([&] (int index) { into.push_back (items[(size_t) index]); });
}
} // namespace brevora
