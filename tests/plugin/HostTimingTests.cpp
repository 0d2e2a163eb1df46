// The host timing the engine receives: Beat Phase reduction, Playing, and the usable tempo.

#include "HostTiming.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace quillow::host;
using quillowtest::transport;

// The phase is the ppq position reduced by 12 into 0 up to 12. For example, 25.5 gives 25.5 - 24 =
// 1.5, -13.25 gives -13.25 + 24 = 10.75, and 1.0e9 + 0.25 gives 4.25 because 999999996 is a
// multiple of 12. Float alone could not hold that last input.
TEST (HostTiming, BeatPhaseIsReducedInDoublePrecision)
{
    struct Case
    {
        double ppq;
        float phase;
    };
    const Case cases[] {
        { 0.0, 0.0f },
        { 3.0, 3.0f },
        { 25.5, 1.5f },
        { -0.5, 11.5f },
        { -13.25, 10.75f },
        { 12.0, 0.0f },
        { 24.0, 0.0f },
        { -12.0, 0.0f },
        { -1.0e-20, 0.0f },
        // Within half a float step below 12: reduced in double, rounded to float only at the end.
        { 11.9999999, 12.0f },
        { 1.0e9 + 0.25, 4.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ppq);
        const auto beat = beatPositionOf (transport (120.0, c.ppq, true));
        EXPECT_EQ (beat.beatPhase, c.phase);
        // Every case here has a finite ppq and a playing transport, so playing is 1 throughout.
        EXPECT_EQ (beat.playing, 1.0f);
    }
}

// Playing is 1 only when the transport plays and a finite ppq is known. A stopped transport keeps
// its phase, here 3, while a missing or non-finite ppq gives phase 0.
TEST (HostTiming, PlayingNeedsAMusicalPosition)
{
    struct Case
    {
        const char* what;
        Position position;
        float phase;
        float playing;
    };
    const Case cases[] {
        { "stopped at 3", transport (120.0, 3.0, false), 3.0f, 0.0f },
        { "playing without ppq", transport (120.0, std::nullopt, true), 0.0f, 0.0f },
        { "no position", std::nullopt, 0.0f, 0.0f },
        { "NaN ppq", transport (120.0, std::numeric_limits<double>::quiet_NaN(), true), 0.0f, 0.0f },
        { "infinite ppq", transport (120.0, std::numeric_limits<double>::infinity(), true), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto beat = beatPositionOf (c.position);
        EXPECT_EQ (beat.beatPhase, c.phase);
        EXPECT_EQ (beat.playing, c.playing);
    }
}

TEST (HostTiming, OnlyAPositiveFiniteTempoCounts)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    EXPECT_EQ (tempoOf (transport (140.5, 0.0, true)), std::optional<float> (140.5f));
    EXPECT_EQ (tempoOf (transport (1.0e-3, 0.0, false)), std::optional<float> (1.0e-3f));
    EXPECT_EQ (tempoOf (transport (0.0, 0.0, true)), std::nullopt);
    EXPECT_EQ (tempoOf (transport (-120.0, 0.0, true)), std::nullopt);
    EXPECT_EQ (tempoOf (transport (nan, 0.0, true)), std::nullopt);
    EXPECT_EQ (tempoOf (transport (inf, 0.0, true)), std::nullopt);
    // 1.0e300 is finite as a double but beyond the float range, so it is rejected like infinity.
    EXPECT_EQ (tempoOf (transport (1.0e300, 0.0, true)), std::nullopt);
    EXPECT_EQ (tempoOf (transport (std::nullopt, 0.0, true)), std::nullopt);
    EXPECT_EQ (tempoOf (std::nullopt), std::nullopt);
}
} // namespace
