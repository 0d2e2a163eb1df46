// Heap traffic of the engine, counted by interposing the C allocator (operator new goes through
// it as well): compute allocates nothing; init makes exactly its one small table-filler
// allocation.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace
{

std::atomic<bool> counting{ false };
std::atomic<long> allocations{ 0 };
std::atomic<long> releases{ 0 };

void countAllocation()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

struct Counted
{
    long allocations;
    long releases;
};

template <typename Body>
Counted countDuring(Body&& body)
{
    allocations = 0;
    releases = 0;
    counting = true;
    body();
    counting = false;
    return { allocations.load(), releases.load() };
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    countAllocation();
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    countAllocation();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
void free(void* p)
{
    if (p != nullptr && counting.load(std::memory_order_relaxed))
        releases.fetch_add(1, std::memory_order_relaxed);
    __libc_free(p);
}
}

namespace
{

using namespace enginetest;

TEST(RealtimeSafety, ComputeNeverTouchesTheHeap)
{
    Engine engine(48000);
    setBusy(engine);
    const auto input = noiseSignal(48000 * 4, 12);
    Signal outL(input.left.size()), outR(input.left.size());
    std::vector<float> inL = input.left, inR = input.right;

    const Counted counted = countDuring([&] {
        size_t at = 0;
        for (int block = 1; at + size_t(block) <= inL.size(); block = block % 1024 + 37)
        {
            float* ins[2] = { inL.data() + at, inR.data() + at };
            float* outs[2] = { outL.data() + at, outR.data() + at };
            engine.dsp->compute(block, ins, outs);
            at += size_t(block);
        }
    });
    EXPECT_EQ(counted.allocations, 0);
    EXPECT_EQ(counted.releases, 0);
    EXPECT_GT(peak(outL), 0.0f); // it did process
}

TEST(RealtimeSafety, InitAllocatesOnlyItsTableFiller)
{
    Engine engine(48000);
    const Counted counted = countDuring([&] { engine.dsp->init(44100); });
    EXPECT_EQ(counted.allocations, 1);
    EXPECT_EQ(counted.releases, 1);
}

} // namespace
