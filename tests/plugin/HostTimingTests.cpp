// The host timing the engine receives: Beat Phase reduction, Playing, and the usable tempo.

#include "HostTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace quillow::host;

Position at (std::optional<double> ppq, bool playing, std::optional<double> bpm = 120.0)
{
    juce::AudioPlayHead::PositionInfo info;
    if (ppq.has_value())
        info.setPpqPosition (*ppq);
    if (bpm.has_value())
        info.setBpm (*bpm);
    info.setIsPlaying (playing);
    return info;
}

TEST (HostTiming, BeatPhaseIsReducedInDoublePrecision)
{
    struct Case { double ppq; float phase; };
    const Case cases[] {
        { 0.0, 0.0f }, { 3.0, 3.0f }, { 25.5, 1.5f }, { -0.5, 11.5f }, { -13.25, 10.75f },
        { 12.0, 0.0f }, { 24.0, 0.0f }, { -12.0, 0.0f }, { -1.0e-20, 0.0f },
        // Within half a float step below 12: reduced in double, rounded to float only at the end.
        { 11.9999999, 12.0f },
        { 1.0e9 + 0.25, 4.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ppq);
        const auto beat = beatPositionOf (at (c.ppq, true));
        EXPECT_EQ (beat.beatPhase, c.phase);
        EXPECT_EQ (beat.playing, 1.0f);
    }
}

TEST (HostTiming, PlayingNeedsAMusicalPosition)
{
    struct Case { const char* what; Position position; float phase; float playing; };
    const Case cases[] {
        { "stopped at 3", at (3.0, false), 3.0f, 0.0f },
        { "playing without ppq", at (std::nullopt, true), 0.0f, 0.0f },
        { "no position", std::nullopt, 0.0f, 0.0f },
        { "NaN ppq", at (std::numeric_limits<double>::quiet_NaN(), true), 0.0f, 0.0f },
        { "infinite ppq", at (std::numeric_limits<double>::infinity(), true), 0.0f, 0.0f },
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

    EXPECT_EQ (tempoOf (at (0.0, true, 140.5)), std::optional<float> (140.5f));
    EXPECT_EQ (tempoOf (at (0.0, false, 1.0e-3)), std::optional<float> (1.0e-3f));
    EXPECT_EQ (tempoOf (at (0.0, true, 0.0)), std::nullopt);
    EXPECT_EQ (tempoOf (at (0.0, true, -120.0)), std::nullopt);
    EXPECT_EQ (tempoOf (at (0.0, true, nan)), std::nullopt);
    EXPECT_EQ (tempoOf (at (0.0, true, inf)), std::nullopt);
    EXPECT_EQ (tempoOf (at (0.0, true, 1.0e300)), std::nullopt);
    EXPECT_EQ (tempoOf (at (0.0, true, std::nullopt)), std::nullopt);
    EXPECT_EQ (tempoOf (std::nullopt), std::nullopt);
}
} // namespace
