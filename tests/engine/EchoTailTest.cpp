// Echo tail and mix: the echo takes the stage output only while the pad sends, repeats it
// 0.75 beat later and feeds back at 0.45 through the low-pass; Mix blends with the dry input.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using namespace quillowtest;

TEST (EchoTail, MixZeroIsTheDryInputExactly)
{
    Engine engine (44100);
    setBusy (engine);
    engine["Global/Mix"] = 0.0f;
    engine["Global/Fade"] = 1.0f;
    const auto in = noiseSignal (60000, 9);
    const auto out = engine.run (in, 300);
    EXPECT_TRUE (sameBits (out, in));
}

TEST (EchoTail, ChannelsShareDecisionsButNotSignals)
{
    Engine engine (48000);
    setBusy (engine);
    engine["Global/Fade"] = 1.0f;
    auto in = noiseSignal (96000, 10);
    std::fill (in.right.begin(), in.right.end(), 0.0f);
    const auto out = engine.run (in, 512);
    EXPECT_EQ (peak (out.right), 0.0f);
    EXPECT_GT (peak (out.left), 0.1f);
}

// A click looped by the pad while it sends comes back 0.75 beat later (18000 samples at
// 120 BPM and 48 kHz), then again at 0.45 and low-passed (unity gain at DC).
TEST (EchoTail, RepeatsAfterThreeQuartersOfABeatAtPointFourFive)
{
    Engine engine (48000);
    engine["Global/Fade"] = 1.0f;
    engine["Pad/X"] = 1.0f; // a 1/32 note forward: the pad loops [9000, 12000)
    Stereo in { Signal (60000, 0.0f), Signal (60000, 0.0f) };
    in.left[10000] = 1.0f;
    const auto out =
        engine.run (in, 500, [] (Engine& e, size_t at) { e["Pad/Touch"] = at >= 12000 && at < 13500 ? 1.0f : 0.0f; });

    // The loop plays the click at 13000 while the send is fully open.
    EXPECT_EQ (out.left[13000], 1.0f);
    auto sum = [&] (size_t from, size_t to)
    {
        float s = 0.0f;
        for (size_t i = from; i < to; ++i)
            s += std::abs (out.left[i]);
        return s;
    };
    EXPECT_EQ (sum (14000, 30990), 0.0f);
    EXPECT_NEAR (sum (30990, 31010), 1.0f, 0.01f);
    // The single-precision smoother settles within a few samples of 18000.
    const auto loudest = std::max_element (out.left.begin() + 30990, out.left.begin() + 31010);
    EXPECT_NEAR (double (loudest - out.left.begin()), 31000.0, 5.0);
    EXPECT_GT (out.left[size_t (loudest - out.left.begin()) - 1] + *loudest +
                   out.left[size_t (loudest - out.left.begin()) + 1],
               0.99f);
    EXPECT_EQ (sum (31010, 48990), 0.0f);
    EXPECT_NEAR (sum (48990, 49100), 0.45f, 0.01f);
}

// At low rates the 4500 Hz low-pass would lie above Nyquist; its cutoff is held at 0.45 of the
// rate so the feedback stays stable. Pad sending at full level for ten seconds.
class LowRates : public ::testing::TestWithParam<int>
{
};

TEST_P (LowRates, EchoFeedbackStaysFiniteAndBounded)
{
    const int rate = GetParam();
    Engine engine (rate);
    engine["Pad/Hold"] = 1.0f;
    engine["Pad/X"] = 0.3f;
    engine["Global/Fade"] = 1.0f;
    const auto in = noiseSignal (size_t (rate) * 10, 11);
    const auto out = engine.run (in, 256);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << rate << " Hz at " << i;
        ASSERT_LT (std::abs (out.left[i]), 8.0f) << rate << " Hz at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, LowRates, ::testing::Values (4000, 8000, 9000, 10000, 11025));

} // namespace
