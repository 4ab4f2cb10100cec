#pragma once

#include <atomic>

// The test program replaces the global allocation functions to count the heap
// calls a thread makes while it is marked: the audio thread must make none.
namespace brevora::test
{
// Marks or unmarks the calling thread.
void countHeapCallsOnThisThread (bool shouldCount) noexcept;

extern std::atomic<int> heapCalls;
} // namespace brevora::test
