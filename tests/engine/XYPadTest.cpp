// The X/Y pad heard through the output, with the input carrying its own sample index.

#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace quillowtest;

constexpr int kRate = 8000; // 120 BPM: a sixteenth is 1000 samples
constexpr size_t kBlock = 500;

// Quantize off: Touch engages the pad on the first sample of its block, anchored at the
// capture write index. The cell picks the full window (a 1/32 note at the edges to a bar at
// the centre), the row divides it, the half picks the direction; the slot loops the first part
// of the full window.
struct CellCase
{
    const char* name;
    float x, y;
    long fullLength;
    long length;
    bool forward;
};

class PadCells : public ::testing::TestWithParam<CellCase>
{
};

TEST_P (PadCells, LoopsTheFirstPartOfTheCellWindow)
{
    const CellCase c = GetParam();
    const long press = 20000, release = 52000;
    Engine engine (kRate);
    engine["Global/Fade"] = 0.0f; // no echo: the voice alone
    engine["Pad/X"] = c.x;
    engine["Pad/Y"] = c.y;
    const auto out = engine.run (indexSignal (54000), kBlock,
                                 [&] (Engine& e, size_t at)
                                 { e["Pad/Touch"] = long (at) >= press && long (at) < release ? 1.0f : 0.0f; });

    ASSERT_EQ (firstDeparture (out.left, kSettle), press) << c.name;
    const long windowStart = press - c.fullLength;
    for (long n = press; n < release; ++n)
    {
        const long position = (n - press) % c.length;
        if (position < 128)
            continue;
        const long expected = c.forward ? windowStart + position : windowStart + c.length - 1 - position;
        ASSERT_TRUE (plays (out.left, size_t (n), expected)) << c.name << " at " << n << ": " << out.left[size_t (n)];
    }
    EXPECT_EQ (firstReturn (out.left, size_t (release)), release + 127) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cells, PadCells,
                          ::testing::Values (CellCase { "centre: a bar, forward", 0.5f, 0.0f, 16000, 16000, true },
                                             CellCase { "left edge: a 1/32, backward", 0.0f, 0.0f, 500, 500, false },
                                             CellCase { "right edge: a 1/32, forward", 1.0f, 0.0f, 500, 500, true },
                                             CellCase { "1/4T cell, half", 0.75f, 0.5f, 2667, 1333, true },
                                             CellCase { "1/4T cell, eighth, backward", 0.25f, 1.0f, 2667, 333, false },
                                             CellCase { "1/32 cell, eighth: at least 256", 1.0f, 1.0f, 500, 256,
                                                        true }));

// With Quantize on, a press arms the pad, which engages on the next sixteenth tick if still held.
TEST (XYPad, QuantisedPressEngagesOnTheNextSixteenth)
{
    struct Case
    {
        long releaseAt;
        long expected;
    };
    // The free clock ticks about every 1000 samples, the 21st near 21000.
    for (const Case c : { Case { 30000, 21000 }, Case { 20500, -1 } })
    {
        Engine engine (kRate);
        engine["Global/Quantize"] = 1.0f;
        engine["Global/Fade"] = 0.0f;
        const auto out = engine.run (indexSignal (30000), 250,
                                     [&] (Engine& e, size_t at)
                                     { e["Pad/Touch"] = long (at) >= 20250 && long (at) < c.releaseAt ? 1.0f : 0.0f; });
        const long fire = firstDeparture (out.left, kSettle);
        if (c.expected < 0)
        {
            EXPECT_EQ (fire, -1);
        }
        else
        {
            EXPECT_NEAR (double (fire), double (c.expected), 2.0);
        }
    }
}

// Moving to another cell while engaged retriggers into the other slot on the same anchor; the
// old slot reads on past its window while it fades out over 128 samples.
TEST (XYPad, CellChangeRetriggersOnTheSameAnchor)
{
    const long press = 20000, move = 23000;
    Engine engine (kRate);
    engine["Global/Fade"] = 0.0f;
    const auto out = engine.run (indexSignal (30000), kBlock,
                                 [&] (Engine& e, size_t at)
                                 {
                                     e["Pad/Touch"] = at >= size_t (press) ? 1.0f : 0.0f;
                                     e["Pad/X"] =
                                         at >= size_t (move) ? 0.0f : 0.5f; // a bar forward, then a 1/32 backward
                                 });
    const float oldSlot = float (press - 16000 + (move - press));
    const float newSlot = float (press - 1);
    EXPECT_NEAR (out.left[size_t (move)], newSlot / 128.0f + oldSlot * 127.0f / 128.0f, 0.01f);
    for (long n = move + 128; n < 30000; ++n)
    {
        const long position = (n - move) % 500;
        if (position >= 128)
        {
            ASSERT_TRUE (plays (out.left, size_t (n), press - 1 - position)) << n;
        }
    }
}

// The pad wins over the lanes. A lane fired while only the pad played is anchored at the
// capture write index (the pad's read position does not count), and is heard once the pad
// lets go.
TEST (XYPad, PadHasPriorityAndLanesKeepTheirOwnAnchor)
{
    const long pad = 20000, lane = 22000, release = 26000;
    Engine engine (kRate);
    engine["Global/Fade"] = 0.0f;
    engine["Pad/X"] = 1.0f; // a 1/32 forward
    const auto out = engine.run (indexSignal (34000), kBlock,
                                 [&] (Engine& e, size_t at)
                                 {
                                     const long n = long (at);
                                     e["Pad/Touch"] = n >= pad && n < release ? 1.0f : 0.0f;
                                     e["1-16/Trig"] = n >= lane ? 1.0f : 0.0f;
                                 });
    for (long n = lane; n < release; ++n)
    {
        const long position = (n - pad) % 500;
        if (position >= 128)
        {
            ASSERT_TRUE (plays (out.left, size_t (n), pad - 500 + position)) << n;
        }
    }
    for (long n = release + 128; n < 34000; ++n)
    {
        const long position = (n - lane) % 1000;
        if (position >= 128)
        {
            ASSERT_TRUE (plays (out.left, size_t (n), lane - 1000 + position)) << n;
        }
    }
}

} // namespace
