#pragma once

#include <atomic>

// The test program replaces the global allocation functions to count the heap
// calls a thread makes while it is marked: the audio thread must make none.
namespace brevora::test
{
extern thread_local bool countingThisThread;
extern std::atomic<int> heapCalls;
} // namespace brevora::test
