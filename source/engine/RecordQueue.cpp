#include "engine/RecordQueue.h"

namespace brevora
{
RecordQueue::RecordQueue (int capacity)
    : fifo (capacity)
    , items ((size_t) capacity)
{
}

bool RecordQueue::push (const RecordedInput& item) noexcept
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
    {
        countLost();
        return false;
    }
    items[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = item;
    return true;
}

void RecordQueue::popAll (std::vector<RecordedInput>& into)
{
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([&] (int index) { into.push_back (items[(size_t) index]); });
}
} // namespace brevora
