// Where the clocks put the lanes' grid ticks, heard as the sample at which a probability-1 lane
// first leaves the live input.

#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace quillowtest;

constexpr int kRate = 8000; // 120 BPM: 1000 samples per sixteenth

// Not playing after a reset, the free clock ticks every ~1000 samples and the straight and
// dotted grids count ticks from 1: the 1/4D grid falls on the 6th tick, the 1/1 grid on the 16th.
struct FreeCase
{
    const char* box;
    int tick;
};

class FreeClock : public ::testing::TestWithParam<FreeCase>
{
};

TEST_P (FreeClock, FirstGridTickAfterReset)
{
    const auto [box, tick] = GetParam();
    Engine engine (kRate);
    engine[std::string (box) + "/Prob"] = 1.0f;
    const auto out = engine.run (indexSignal (20000), 512);
    EXPECT_NEAR (double (firstDeparture (out.left, kSettle)), tick * 1000.0 - 1.0, 2.0) << box;
}

INSTANTIATE_TEST_SUITE_P (Grids, FreeClock,
                          ::testing::Values (FreeCase { "1-4", 4 }, FreeCase { "1-4D", 6 }, FreeCase { "1-2", 8 },
                                             FreeCase { "1-1", 16 }));

// Playing: the grids follow the host position. The host plays from sample 0 at a beat phase;
// each case enables a probability-1 lane at sample 3000 and expects the first grid tick after it.
struct HostCase
{
    const char* box;
    double startQuarters;
    double expectedFire;
};

class HostClock : public ::testing::TestWithParam<HostCase>
{
};

TEST_P (HostClock, GridTicksFollowTheHostPosition)
{
    const HostCase c = GetParam();
    const size_t enable = 3000;
    Engine engine (kRate);
    const auto out = engine.run (indexSignal (24000), 250,
                                 [&] (Engine& e, size_t at)
                                 {
                                     e["Host/Playing"] = 1.0f;
                                     e["Host/Beat Phase"] = hostPhase (c.startQuarters, at, 120.0, kRate);
                                     e[std::string (c.box) + "/Prob"] = at >= enable ? 1.0f : 0.0f;
                                 });
    EXPECT_NEAR (double (firstDeparture (out.left, kSettle)), c.expectedFire, 1.0)
        << c.box << " from " << c.startQuarters;
}

// 2 quarters per second: a sixteenth is 1000 samples, a quarter triplet 2666.67, an eighth
// triplet 1333.33.
INSTANTIATE_TEST_SUITE_P (
    Grids, HostClock,
    ::testing::Values (HostCase { "1-16", 0.9, 3400 },    // sixteenths 3.6 + 0.4, 1.4, 2.4, 3.4 thousand
                       HostCase { "1-4", 0.9, 4400 },     // sixteenth 8
                       HostCase { "1-2", 0.9, 4400 },     // sixteenth 8
                       HostCase { "1-1", 0.9, 12400 },    // sixteenth 16
                       HostCase { "1-4D", 2.9, 6400 },    // sixteenth 11.6: 12 is before 3000, then 18
                       HostCase { "1-1", 11.9, 16400 },   // the 12-quarter cycle wraps to 0, then 16
                       HostCase { "1-4T", 0.1, 4933.33 }, // bar phase 2/6 = 4/3 quarter
                       HostCase { "1-8T", 0.1, 3600 }));  // bar phase 3/12 = 1 quarter

// When the host stops, ticks come from the free accumulator, which kept the host's phase, and the
// straight grids continue from the 48-step counter, which counted the host's ticks: after five
// host sixteenths the next free tick is the sixth, on the 1/4D grid; the 1/4 grid follows at
// the eighth and the whole bar at the sixteenth.
struct StopCase
{
    const char* box;
    double expectedFire;
};

class TransportStop : public ::testing::TestWithParam<StopCase>
{
};

TEST_P (TransportStop, GridsContinueFromTheHostsCount)
{
    const StopCase c = GetParam();
    const size_t stop = 5500;
    Engine engine (kRate);
    const auto out = engine.run (indexSignal (20000), 250,
                                 [&] (Engine& e, size_t at)
                                 {
                                     e["Host/Playing"] = at < stop ? 1.0f : 0.0f;
                                     e["Host/Beat Phase"] = at < stop ? hostPhase (0.0, at, 120.0, kRate) : 0.0f;
                                     e[std::string (c.box) + "/Prob"] = at >= stop ? 1.0f : 0.0f;
                                 });
    EXPECT_NEAR (double (firstDeparture (out.left, kSettle)), c.expectedFire, 2.0) << c.box;
}

INSTANTIATE_TEST_SUITE_P (Grids, TransportStop,
                          ::testing::Values (StopCase { "1-4D", 6000 }, StopCase { "1-4", 8000 },
                                             StopCase { "1-1", 16000 }));

// After a host that ticked far more often than the free clock (see slowHostThenStop), the free
// clock still resumes within two sixteenths (2000 samples each at the clamped 60 BPM) once the
// transport stops: a probability-1 lane fires on its next grid tick.
TEST (FreeClock, ResumesSoonAfterAHostOutsideTheTempoRange)
{
    const size_t stop = 80384;
    Engine engine (kRate);
    const auto out = engine.run (
        indexSignal (stop + 20000), 512,
        slowHostThenStop (stop, kRate, [&] (Engine& e, size_t at) { e["1-16/Prob"] = at >= stop ? 1.0f : 0.0f; }));
    const long fire = firstDeparture (out.left, stop);
    ASSERT_GE (fire, long (stop));
    EXPECT_LE (fire, long (stop) + 4200);
}

// With Quantize on, a trigger fires at the next sixteenth tick. A host that loops backward
// within the same sixteenth (by more than a hair) lowers the sixteenth phase, which counts as a
// tick at once.
struct JumpCase
{
    const char* name;
    float jumpTo;       // beat phase of the block that presses the trigger
    long expectedDelay; // samples from that block's start to the fire
};

class HostJump : public ::testing::TestWithParam<JumpCase>
{
};

TEST_P (HostJump, BackwardWithinASixteenthIsATick)
{
    const JumpCase c = GetParam();
    const size_t start = 3000, press = 6250;
    Engine engine (kRate);
    const auto out = engine.run (indexSignal (12000), 250,
                                 [&] (Engine& e, size_t at)
                                 {
                                     e["Global/Quantize"] = 1.0f;
                                     e["Host/Playing"] = at >= start ? 1.0f : 0.0f;
                                     // Before the press the host runs from phase 0; the pressing block jumps.
                                     e["Host/Beat Phase"] = at < start ? 0.0f
                                                            : at < press
                                                                ? hostPhase (0.0, at - start, 120.0, kRate)
                                                                : hostPhase (c.jumpTo, at - press, 120.0, kRate);
                                     e["1-16/Trig"] = at >= press ? 1.0f : 0.0f;
                                 });
    EXPECT_NEAR (double (firstDeparture (out.left, kSettle)), double (press + size_t (c.expectedDelay)), 1.0) << c.name;
}

// At the press the host has played 3250 samples: sixteenth 3.25.
INSTANTIATE_TEST_SUITE_P (
    Cases, HostJump,
    ::testing::Values (JumpCase { "continues", 0.8125f, 750 }, JumpCase { "loops back within the sixteenth", 0.78f, 0 },
                       JumpCase { "jumps forward within the sixteenth", 0.83f, 680 },
                       JumpCase { "jumps back to a later phase of an earlier sixteenth", 0.6f, 600 }));

} // namespace
