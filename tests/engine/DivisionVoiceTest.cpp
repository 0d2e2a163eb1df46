// Division lanes and source choice, heard through the output: the input carries its own
// sample index, so each output sample says which input sample is playing.

#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace quillowtest;

constexpr int kRate = 8000; // 120 BPM: a sixteenth is 1000 samples, the free clock ticks every ~1000
constexpr size_t kBlock = 500;

struct LaneCase
{
    const char* box;
    long length; // at 8 kHz and 120 BPM
};

class ManualLane : public ::testing::TestWithParam<LaneCase>
{
};

// Quantize off: the lane fires on the first sample of the block that presses its trigger,
// anchored at the capture write index, loops its latched length with a 128-sample restart
// crossfade from the second cycle on, and stops in the block that releases it.
TEST_P (ManualLane, LoopsTheLastLengthSamplesUntilReleased)
{
    const auto [box, length] = GetParam();
    const long press = 20000;
    const long release = press + (5 * length) / 2 / long (kBlock) * long (kBlock);
    Engine engine (kRate);
    const auto in = indexSignal (size_t (release + 2000));
    const auto out =
        engine.run (in, kBlock,
                    [&] (Engine& e, size_t at)
                    { e[std::string (box) + "/Trig"] = long (at) >= press && long (at) < release ? 1.0f : 0.0f; });

    ASSERT_EQ (firstDeparture (out.left, kSettle), press);
    for (long n = press; n < release; ++n)
    {
        const long cycle = (n - press) / length, position = (n - press) % length;
        if (position < 128)
            continue; // engage ramp (first cycle) or restart crossfade (later cycles)
        ASSERT_TRUE (plays (out.left, size_t (n), press - length + position))
            << box << " at " << n << " cycle " << cycle << ": " << out.left[size_t (n)];
        ASSERT_EQ (out.right[size_t (n)], -out.left[size_t (n)]);
    }
    // At a restart the loop is crossfaded from the audio that follows its window.
    if (release - press > length + 1)
    {
        EXPECT_TRUE (plays (out.left, size_t (press + length), press));
    }
    // Released: the repeat stops at once and the input fades back in over 128 samples.
    EXPECT_EQ (out.left[size_t (release)], in.left[size_t (release)] / 128.0f);
    EXPECT_EQ (firstReturn (out.left, size_t (release)), release + 127);
}

INSTANTIATE_TEST_SUITE_P (AllDivisions, ManualLane,
                          ::testing::Values (LaneCase { "1-32", 500 }, LaneCase { "1-16", 1000 },
                                             LaneCase { "1-8T", 1333 }, LaneCase { "1-8", 2000 },
                                             LaneCase { "1-4T", 2667 }, LaneCase { "1-4", 4000 },
                                             LaneCase { "1-4D", 6000 }, LaneCase { "1-2", 8000 },
                                             LaneCase { "1-1", 16000 }));

// Quantize on: a press arms the lane, which fires at its next grid tick if still held. The
// free-running 1/4 grid falls on every fourth sixteenth tick (~4000 samples apart).
struct QuantiseCase
{
    const char* name;
    long releaseAt;     // sample whose block releases the trigger
    long quantizeOffAt; // sample whose block switches Quantize off (-1: never)
    long expectedFire;  // -1: nothing is heard
};

class QuantisedLane : public ::testing::TestWithParam<QuantiseCase>
{
};

TEST_P (QuantisedLane, FiresOnTheNextGridTick)
{
    const QuantiseCase c = GetParam();
    const long press = 21000;
    Engine engine (kRate);
    const auto out = engine.run (indexSignal (34000), kBlock,
                                 [&] (Engine& e, size_t at)
                                 {
                                     const long n = long (at);
                                     e["Global/Quantize"] = c.quantizeOffAt >= 0 && n >= c.quantizeOffAt ? 0.0f : 1.0f;
                                     e["1-4/Trig"] = n >= press && n < c.releaseAt ? 1.0f : 0.0f;
                                 });
    const long fire = firstDeparture (out.left, kSettle);
    if (c.expectedFire < 0)
    {
        EXPECT_EQ (fire, -1) << c.name;
        return;
    }
    EXPECT_NEAR (double (fire), double (c.expectedFire), 2.0) << c.name;
    // The loop is the 4000 samples before the fire.
    EXPECT_TRUE (plays (out.left, size_t (fire + 500), fire - 4000 + 500)) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, QuantisedLane,
                          ::testing::Values (QuantiseCase { "held", 40000, -1, 23999 },
                                             // Released before the tick: fires there and is inactive at once.
                                             QuantiseCase { "released before the tick", 21500, -1, -1 },
                                             // The arm survives Quantize going off.
                                             QuantiseCase { "quantize off while armed", 40000, 22000, 23999 }));

// A probability lane fires only on its grid tick while idle, re-draws at every cycle end and
// stops when the draw is not below its probability; it cannot fire again before a later tick.
TEST (ProbabilityLane, ReDrawsAtCycleEndsAndRefiresOnlyOnItsGrid)
{
    Engine engine (kRate);
    const auto out = engine.run (indexSignal (120000), kBlock,
                                 [] (Engine& e, size_t at) { e["1-4/Prob"] = at >= 20000 ? 0.5f : 0.0f; });

    int fires = 0, stops = 0;
    long from = long (kSettle);
    while (true)
    {
        const long fire = firstDeparture (out.left, size_t (from));
        if (fire < 0)
            break;
        ++fires;
        // Fires only on the 1/4 grid: every fourth free sixteenth tick.
        const double ticks = double (fire + 1) / 1000.0;
        EXPECT_NEAR (ticks, std::round (ticks / 4.0) * 4.0, 0.003) << "fire at " << fire;
        const long back = firstReturn (out.left, size_t (fire) + 1);
        if (back < 0)
            break;
        ++stops;
        // Stopped by a failed re-draw at a cycle end: the input returns 127 samples later.
        EXPECT_EQ ((back - 127 - fire) % 4000, 0) << "fire " << fire << " stop " << back;
        from = back + 1;
    }
    EXPECT_GE (fires, 2);
    EXPECT_GE (stops, 1);
}

// Probability 1 never ends by a re-draw; while the host plays the lane grid-locks, so its cycles
// end on grid ticks. After a tempo change the latched length stays, and the cycle ends follow
// the grid (grid-locked) or the latched length (a manual fire with Quantize off).
struct LockCase
{
    const char* name;
    bool byProbability;
    long expectedPeriod;
};

class GridLock : public ::testing::TestWithParam<LockCase>
{
};

TEST_P (GridLock, CycleEndsFollowTheGridOrTheLength)
{
    const LockCase c = GetParam();
    Engine engine (kRate);
    const long start = 2000, fireBlock = 4000, tempoChange = 10000;
    const auto out = engine.run (indexSignal (40000), 250,
                                 [&] (Engine& e, size_t at)
                                 {
                                     const long n = long (at);
                                     const float bpm = n >= tempoChange ? 150.0f : 120.0f;
                                     e["Global/BPM"] = bpm;
                                     e["Host/Playing"] = n >= start ? 1.0f : 0.0f;
                                     // Host position: 0 at `start`, then 120 or 150 BPM.
                                     const double quarters = n < tempoChange
                                                                 ? double (n - start) * 120.0 / 60.0 / kRate
                                                                 : double (tempoChange - start) * 120.0 / 60.0 / kRate +
                                                                       double (n - tempoChange) * 150.0 / 60.0 / kRate;
                                     e["Host/Beat Phase"] =
                                         n >= start ? static_cast<float> (std::fmod (quarters + 0.5, 12.0)) : 0.0f;
                                     if (c.byProbability)
                                         e["1-4/Prob"] = n >= fireBlock ? 1.0f : 0.0f;
                                     else
                                         e["1-4/Trig"] = n >= fireBlock ? 1.0f : 0.0f;
                                 });

    const long fire = firstDeparture (out.left, kSettle);
    ASSERT_GT (fire, 0);
    // Fired from silence, the loop's window ends at the fire sample; on every restart the
    // crossfade starts from the partner, the sample right after the window: the fire sample.
    std::vector<long> restarts;
    for (long n = fire + 2; n < 40000; ++n)
        if (out.left[size_t (n)] == float (fire) && out.left[size_t (n - 1)] != float (fire))
            restarts.push_back (n);
    ASSERT_GE (restarts.size(), 4u) << c.name;
    const long last = restarts.back(), previous = restarts[restarts.size() - 2];
    EXPECT_EQ (last - previous, c.expectedPeriod) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, GridLock,
                          ::testing::Values (LockCase { "probability fire grid-locks", true, 3200 },
                                             LockCase { "manual fire keeps its length", false, 4000 }));

// Two lanes: the shorter is heard; released, the source switches to the longer one, which has
// kept looping unheard, with a 128-sample crossfade.
TEST (SourceChoice, ShortestActiveLaneIsHeardAndTheNextTakesOver)
{
    Engine engine (kRate);
    const long press = 20000, releaseShort = 26000;
    const auto out = engine.run (indexSignal (36000), kBlock,
                                 [&] (Engine& e, size_t at)
                                 {
                                     const long n = long (at);
                                     e["1-4/Trig"] = n >= press ? 1.0f : 0.0f;
                                     e["1-16/Trig"] = n >= press && n < releaseShort ? 1.0f : 0.0f;
                                 });
    EXPECT_TRUE (plays (out.left, size_t (press + 300), press - 1000 + 300)); // 1/16 heard
    EXPECT_TRUE (plays (out.left, size_t (press + 5300), press - 1000 + 300));
    // Switch: on its first sample 1/128 of the 1/4 lane, 127/128 of the 1/16 lane.
    const float quarter = float (press - 4000 + (releaseShort - press) % 4000);
    // The released lane reads on past its window while it fades out.
    const float sixteenth = float (press - 1000 + (releaseShort - 1 - press) % 1000 + 1);
    EXPECT_NEAR (out.left[size_t (releaseShort)], quarter / 128.0f + sixteenth * 127.0f / 128.0f, 0.01f);
    for (long n = releaseShort + 127; n < 36000; ++n)
    {
        const long position = (n - press) % 4000;
        if (position >= 128)
        {
            ASSERT_TRUE (plays (out.left, size_t (n), press - 4000 + position)) << n;
        }
    }
}

// A lane that fires while another lane plays loops the repeat as heard: its window ends where
// the heard lane read on the sample before.
TEST (SourceChoice, FireDuringARepeatLoopsTheRepeat)
{
    Engine engine (kRate);
    const long press = 20000, second = 25000;
    const auto out = engine.run (indexSignal (32000), kBlock,
                                 [&] (Engine& e, size_t at)
                                 {
                                     const long n = long (at);
                                     e["1-4/Trig"] = n >= press ? 1.0f : 0.0f;
                                     e["1-16/Trig"] = n >= second ? 1.0f : 0.0f;
                                 });
    // On the sample before, the 1/4 lane read press - 4000 + 4999 % 4000.
    const long anchor = press - 4000 + (second - 1 - press) % 4000;
    for (long n = second + 128; n < 32000; ++n)
    {
        const long position = (n - second) % 1000;
        if (position >= 128)
        {
            ASSERT_TRUE (plays (out.left, size_t (n), anchor - 1000 + position)) << n;
        }
    }
}

} // namespace
