// Heap traffic of the engine, counted on the calling thread by the test executable's own C
// allocator: compute allocates nothing; init makes exactly its one small table-filler allocation.

#include "AllocationCounter.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{

struct Counted
{
    long allocations;
    long releases;
};

template <typename Body> Counted countDuring (Body&& body)
{
    const quillowtest::ScopedAllocationCount heap;
    body();
    return { heap.allocations(), heap.releases() };
}

using namespace quillowtest;

TEST (RealtimeSafety, ComputeNeverTouchesTheHeap)
{
    Engine engine (48000);
    setBusy (engine);
    const auto input = noiseSignal (48000 * 4, 12);
    Signal outL (input.left.size()), outR (input.left.size());
    std::vector<float> inL = input.left, inR = input.right;

    const Counted counted = countDuring (
        [&]
        {
            size_t at = 0;
            for (int block = 1; at + size_t (block) <= inL.size(); block = block % 1024 + 37)
            {
                float* ins[2] = { inL.data() + at, inR.data() + at };
                float* outs[2] = { outL.data() + at, outR.data() + at };
                engine.dsp->compute (block, ins, outs);
                at += size_t (block);
            }
        });
    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.releases, 0);
    EXPECT_GT (peak (outL), 0.0f); // it did process
}

TEST (RealtimeSafety, InitAllocatesOnlyItsTableFiller)
{
    Engine engine (48000);
    const Counted counted = countDuring ([&] { engine.dsp->init (44100); });
    EXPECT_EQ (counted.allocations, 1);
    EXPECT_EQ (counted.releases, 1);
}

} // namespace
