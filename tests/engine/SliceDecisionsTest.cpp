// Slice decisions heard through the output, with the input carrying its own sample index:
// rearranged slices play an earlier part of the input, slow slices advance at the slow rate,
// reversed slices run backwards, stop slices are silent under Cut.

#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace quillowtest;

constexpr int kRate = 8000; // 120 BPM: one bar is 16000 samples

// Rearrange Prob 1 with 2 slices per bar: every slice plays the slice before it (k = 1); the
// same offset at every tick means no crossfade after the first.
TEST (Rearrange, EverySliceReplaysTheOneBefore)
{
    Engine engine (kRate);
    engine["Global/Granularity"] = 0.0f;
    engine["Global/Rearrange Prob"] = 1.0f;
    const auto out = engine.run (indexSignal (48000), 512);
    for (size_t n = 8200; n < 48000; ++n)
        ASSERT_TRUE (plays (out.left, n, long (n) - 8000)) << n << ": " << out.left[n];
}

// A change of offset at a slice tick crossfades linearly over 128 samples: the first sample of
// the slice is 1/128 new, sample 128 is the new offset alone.
TEST (Rearrange, OffsetChangesCrossfadeOver128Samples)
{
    Engine engine (kRate);
    engine["Global/Granularity"] = 1.0f; // 4 slices of 4000 samples: offsets of 1 to 3 slices
    engine["Global/Rearrange Prob"] = 1.0f;
    const size_t length = 120000;
    const auto out = engine.run (indexSignal (length), 512);

    auto offsetAt = [&] (size_t n) { return long (std::lround (float (n) - out.left[n])); };
    int changes = 0;
    for (size_t slice = 2; (slice + 1) * 4000 < length; ++slice)
    {
        const long before = offsetAt (slice * 4000 - 1000), after = offsetAt (slice * 4000 + 1000);
        EXPECT_TRUE (after == 4000 || after == 8000 || after == 12000) << after;
        if (before == after)
            continue;
        ++changes;
        size_t tick = slice * 4000 - 10;
        while (plays (out.left, tick, long (tick) - before))
            ++tick;
        for (size_t j = 0; j < 128; ++j)
        {
            const float ramp = float (j + 1) / 128.0f;
            const float expected =
                ramp * float (long (tick + j) - after) + (1.0f - ramp) * float (long (tick + j) - before);
            ASSERT_NEAR (out.left[tick + j], expected, 0.01f) << "tick " << tick << " + " << j;
        }
        EXPECT_TRUE (plays (out.left, tick + 127, long (tick + 127) - after));
    }
    EXPECT_GE (changes, 5);
}

// Slice modes. With 16 slices per bar a slice is ~1000 samples; away from the 128-sample slice
// crossfades (and, reversed, away from the previous slice's crossfade), each slice's output
// advances by a fixed step per sample.
struct ModeCase
{
    const char* name;
    std::map<std::string, float> zones;
    bool silent;
    float step; // per sample, when not silent
};

class SliceModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (SliceModes, EachSlicePlaysItsMode)
{
    const ModeCase c = GetParam();
    Engine engine (kRate);
    engine["Global/Stop Mode"] = 0.0f; // Cut
    for (const auto& [path, value] : c.zones)
        engine[path] = value;
    const auto out = engine.run (indexSignal (30000), 256);

    for (size_t slice = 3; slice < 29; ++slice)
    {
        for (size_t n = slice * 1000 + 150; n < slice * 1000 + 850; ++n)
        {
            if (c.silent)
            {
                ASSERT_EQ (out.left[n], 0.0f) << c.name << " at " << n;
                ASSERT_EQ (out.right[n], 0.0f) << c.name << " at " << n;
            }
            else
            {
                ASSERT_NEAR (out.left[n + 1] - out.left[n], c.step, 0.01f) << c.name << " at " << n;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, SliceModes,
    ::testing::Values (
        ModeCase { "normal", {}, false, 1.0f }, ModeCase { "slow", { { "Global/Slow Prob", 1.0f } }, false, 0.499975f },
        ModeCase { "slowest", { { "Global/Slow Prob", 1.0f }, { "Global/Slow Amount", 1.0f } }, false, 0.435f },
        ModeCase { "slow button", { { "Global/Slow", 1.0f } }, false, 0.499975f },
        ModeCase { "reversed", { { "Global/Reverse Prob", 1.0f } }, false, -1.0f },
        ModeCase {
            "reversed slow", { { "Global/Reverse Prob", 1.0f }, { "Global/Slow Prob", 1.0f } }, false, -0.499975f },
        // Stop wins over slow, and a stop slice is never reversed.
        ModeCase { "stop over slow, not reversed",
                   { { "Global/Stop Prob", 1.0f }, { "Global/Slow Prob", 1.0f }, { "Global/Reverse Prob", 1.0f } },
                   true,
                   0.0f },
        ModeCase { "stop and slow buttons", { { "Global/Stop", 1.0f }, { "Global/Slow", 1.0f } }, true, 0.0f }));

} // namespace
