/*
 * Counts heap calls per thread by defining the C allocation functions in the executable itself.
 * Each call passes through here before reaching the C library's internal versions. A
 * ScopedAllocationCount switches counting on for its thread and reports how much the counters have
 * grown since it opened.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers install their own allocators, and a second set of definitions would clash with them.
// Counting is therefore compiled out and reported as unavailable.
#define QUILLOW_COUNT_ALLOCATIONS 0
#else
#define QUILLOW_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Per thread, so that the framework's own threads do not show up in a count taken on the thread
// that processes audio.
thread_local bool counting = false;
thread_local long allocationCount = 0;
thread_local long releaseCount = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}
} // namespace

#if QUILLOW_COUNT_ALLOCATIONS
extern "C"
{
    // These are glibc's internal entry points. Calling them directly keeps the replacements below
    // from recursing into themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Counted as one allocation whatever it does, even when it only shrinks or moves a block.
    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    // Served by the same aligned routine as memalign.
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Null frees are not counted, so releases match the blocks actually handed back.
    void free (void* pointer)
    {
        if (pointer != nullptr && counting)
            ++releaseCount;
        __libc_free (pointer);
    }
}
#endif

namespace quillowtest
{

bool allocationCountingAvailable()
{
    return QUILLOW_COUNT_ALLOCATIONS != 0;
}

// Snapshots the counters rather than zeroing them, so an outer scope keeps its running count while
// an inner one is open.
ScopedAllocationCount::ScopedAllocationCount()
    : allocationsBefore (allocationCount)
    , releasesBefore (releaseCount)
    , wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    // Restores the earlier state instead of switching off, so a nested scope closing does not stop
    // an outer one from counting.
    counting = wasCounting;
}

long ScopedAllocationCount::allocations() const
{
    return allocationCount - allocationsBefore;
}

long ScopedAllocationCount::releases() const
{
    return releaseCount - releasesBefore;
}

} // namespace quillowtest
