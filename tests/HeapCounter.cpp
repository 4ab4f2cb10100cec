#include "HeapCounter.h"

#include <cstdlib>
#include <new>

// Counts heap allocations and frees made by a thread while it is marked.
namespace
{
// Kept to this file: another file's access to a thread_local of this one
// goes through a wrapper that UBSan takes for a null pointer.
thread_local bool countingThisThread = false;
} // namespace

namespace brevora::test
{
std::atomic<int> heapCalls { 0 };

void countHeapCallsOnThisThread (bool shouldCount) noexcept { countingThisThread = shouldCount; }
} // namespace brevora::test

namespace
{
void noteHeapCall()
{
    if (countingThisThread)
        brevora::test::heapCalls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

void* operator new (std::size_t size)
{
    noteHeapCall();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    noteHeapCall();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete[] (p); }

// The non-throwing forms (std::stable_sort's buffer uses them) must pair with
// the same allocator.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapCall();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapCall();
    return std::malloc (size == 0 ? 1 : size);
}

void operator delete (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { operator delete[] (p); }
