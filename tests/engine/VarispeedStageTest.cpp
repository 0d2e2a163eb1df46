// Stop slices: the tape brake slows the head and the level together as (1 - slice phase)^2,
// consecutive stop slices stay silent, and the next normal slice starts afresh at the write
// position. Under Cut a stop slice is silent.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace quillowtest;

constexpr int kRate = 8000; // 120 BPM, 16 slices per bar: ~1000 samples per slice

Stereo sine (size_t length)
{
    Stereo s { Signal (length), Signal (length) };
    for (size_t i = 0; i < length; ++i)
    {
        s.left[i] = static_cast<float> (std::sin (2.0 * M_PI * double (i) / 20.0)); // period 20
        s.right[i] = s.left[i];
    }
    return s;
}

float peak (const Signal& s, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (s[i]));
    return p;
}

// The first slice tick at or after `from`: the output leaves the input there.
size_t firstTick (const Signal& out, const Signal& in, size_t from)
{
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] != in[i])
            return i;
    return out.size();
}

TEST (StopSlice, BrakeSlowsAndFadesThenStaysSilentUntilAFreshSlice)
{
    const size_t stopFrom = 10500, stopUntil = 15500; // slice ticks fall near every 1000th sample
    Engine engine (kRate);
    const auto in = sine (20000);
    const auto out = engine.run (in, 500,
                                 [&] (Engine& e, size_t at)
                                 { e["Global/Stop Prob"] = at >= stopFrom && at < stopUntil ? 1.0f : 0.0f; });

    const size_t tick = firstTick (out.left, in.left, stopFrom);
    ASSERT_NEAR (double (tick), 11000.0, 3.0);
    // Level (1 - phase)^2: 0.25 at mid-slice, nothing at the end.
    EXPECT_NEAR (peak (out.left, tick + 450, tick + 550), 0.25f, 0.04f);
    EXPECT_LT (peak (out.left, tick + 940, tick + 990), 0.01f);
    // Speed (1 - phase)^2: over the slice after its crossfade the head covers about
    // L/3 x (1 - 128/L)^3 = 221 samples of the period-20 input: about 22 zero crossings.
    int crossings = 0;
    for (size_t i = tick + 128; i < tick + 990; ++i)
        crossings += (out.left[i] > 0.0f) != (out.left[i + 1] > 0.0f);
    EXPECT_NEAR (crossings, 22, 3);

    // The stop slices after the first are silent.
    for (size_t i = tick + 1000; i < 16000 - 10; ++i)
        ASSERT_EQ (out.left[i], 0.0f) << i;
    // Stop Prob off: the next slice plays the input again, without delay.
    const size_t fresh = firstTick (out.left, Signal (out.left.size(), 0.0f), 15500);
    ASSERT_NEAR (double (fresh), 15999.0, 3.0);
    for (size_t i = fresh + 128; i < fresh + 900; ++i)
        ASSERT_EQ (out.left[i], in.left[i]) << i;
}

TEST (StopSlice, CutIsSilentBetweenTheSliceCrossfades)
{
    Engine engine (kRate);
    engine["Global/Stop Mode"] = 0.0f;
    const auto in = sine (14000);
    const auto out =
        engine.run (in, 500, [&] (Engine& e, size_t at) { e["Global/Stop Prob"] = at >= 10500 ? 1.0f : 0.0f; });
    const size_t tick = firstTick (out.left, in.left, 10500);
    ASSERT_NEAR (double (tick), 11000.0, 3.0);
    // The previous slice fades out over 128 samples into silence.
    EXPECT_GT (peak (out.left, tick, tick + 64), 0.3f);
    EXPECT_EQ (peak (out.left, tick + 127, 14000), 0.0f);
}

// A brake stop slice that begins just before the transport stops, after the free slice clock
// was dragged far below zero by a host playing outside the tempo range: the brake curve holds
// its phase within the slice, so rate and level stay within 0..1 instead of running away.
TEST (StopSlice, BrakeAfterTheTransportStopsStaysBounded)
{
    const size_t stop = 80384; // ten seconds, a whole number of blocks
    Engine engine (kRate);
    auto in = noiseSignal (stop + 3 * kRate, 3);
    const auto out =
        engine.run (in, 512,
                    slowHostThenStop (stop, kRate,
                                      [&] (Engine& e, size_t at)
                                      { e["Global/Stop Prob"] = at + 512 >= stop && at < stop ? 1.0f : 0.0f; }));
    for (size_t i = stop; i < out.left.size(); ++i)
        ASSERT_LT (std::abs (out.left[i]), 2.0f) << "at " << i;
}

} // namespace
