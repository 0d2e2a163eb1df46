// Lifecycle: init, the three resets, clone, the time-stamped compute, empty calls, and output
// that does not depend on how the host cuts the stream into blocks.

#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace quillowtest;

Stereo busySession (Engine& engine, size_t length, size_t block = 512, uint32_t seed = 7)
{
    setBusy (engine);
    return engine.run (noiseSignal (length, seed), block);
}

// Rates outside 1..192000 behave like the nearest bound; getSampleRate reports what was passed.
struct RateCase
{
    int passed;
    int behavesLike;
};

class SampleRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (SampleRates, ClampedForProcessingReportedAsPassed)
{
    const auto [passed, like] = GetParam();
    Engine engine (passed), reference (like);
    EXPECT_EQ (engine.dsp->getSampleRate(), passed);
    const auto out = busySession (engine, 20000), expected = busySession (reference, 20000);
    EXPECT_TRUE (sameBits (out, expected));
}

INSTANTIATE_TEST_SUITE_P (Bounds, SampleRates,
                          ::testing::Values (RateCase { 0, 1 }, RateCase { -44100, 1 }, RateCase { 384000, 192000 },
                                             RateCase { 44100, 44100 }));

TEST (Lifecycle, QuarterLaneLengthAt44100)
{
    Engine engine (44100);
    const size_t press = 44100;
    const auto out = engine.run (indexSignal (100000), 1470,
                                 [&] (Engine& e, size_t at) { e["1-4/Trig"] = at >= press ? 1.0f : 0.0f; });
    // 44100 x 60 / 120 = 22050 samples; values below 2^17 stay exact.
    EXPECT_EQ (firstDeparture (out.left, 20000), long (press));
    EXPECT_TRUE (plays (out.left, press + 1000, long (press) - 22050 + 1000));
    EXPECT_TRUE (plays (out.left, press + 22050 + 1000, long (press) - 22050 + 1000));
}

TEST (Lifecycle, InitDiscardsEverythingThatCameBefore)
{
    Engine used (48000), fresh (48000);
    busySession (used, 30000, 333, 1);
    used["Global/BPM"] = 171.0f;
    used.dsp->init (48000);
    EXPECT_TRUE (sameBits (busySession (used, 60000, 512, 2), busySession (fresh, 60000, 512, 2)));
}

// instanceClear zeroes the echo lines and all state but keeps the capture and repeat rings.
TEST (Lifecycle, InstanceClearKeepsTheLongRingsOnly)
{
    Engine engine (8000), fresh (8000);
    busySession (engine, 580000); // the capture rings wrap: every position holds audio
    engine.dsp->instanceResetUserInterface();
    engine.dsp->instanceClear();

    // Silence in, nothing triggered: no echo tail or stale head survives.
    const Stereo silence { Signal (3000), Signal (3000) };
    const auto quiet = engine.run (silence, 512);
    for (size_t n = 0; n < quiet.left.size(); ++n)
        ASSERT_TRUE (quiet.left[n] == 0.0f && quiet.right[n] == 0.0f) << n;

    // A whole-bar loop fired now reads the rings' old contents; after init they hold silence.
    engine.dsp->instanceClear();
    const Stereo longSilence { Signal (16000), Signal (16000) };
    auto fire = [] (Engine& e, size_t) { e["1-1/Trig"] = 1.0f; };
    const auto replay = engine.run (longSilence, 512, fire);
    const auto none = fresh.run (longSilence, 512, fire);
    float energy = 0.0f, freshEnergy = 0.0f;
    for (size_t n = 0; n < 16000; ++n)
    {
        energy += std::abs (replay.left[n]);
        freshEnergy += std::abs (none.left[n]);
    }
    EXPECT_GT (energy, 100.0f);
    EXPECT_EQ (freshEnergy, 0.0f);
}

TEST (Lifecycle, ResetUserInterfaceChangesOnlyTheZones)
{
    Engine engine (48000);
    busySession (engine, 20000);
    Engine copy (engine);
    engine.dsp->instanceResetUserInterface();
    const std::map<std::string, float> defaults = {
        { "Global/BPM", 120.0f },       { "Global/Fade", 0.3f },          { "Global/Stop Mode", 1.0f },
        { "Global/Granularity", 3.0f }, { "Global/Slow Amount", 0.885f }, { "Pad/X", 0.5f },
        { "Global/Mix", 1.0f }
    };
    for (auto& [path, zone] : copy.map.zones)
        *zone = defaults.count (path) ? defaults.at (path) : 0.0f;
    const auto input = noiseSignal (30000, 3);
    EXPECT_TRUE (sameBits (engine.run (input, 512), copy.run (input, 512)));
}

TEST (Lifecycle, CloneContinuesExactlyLikeItsSource)
{
    Engine engine (44100);
    busySession (engine, 50000);
    Engine copy (engine);
    const auto input = noiseSignal (80000, 4);
    const auto a = engine.run (input, 256);
    const auto b = copy.run (input, 256);
    EXPECT_TRUE (sameBits (a, b));
    // The clone has zones of its own.
    copy["Global/Mix"] = 0.0f;
    EXPECT_EQ (engine["Global/Mix"], 0.8f);
}

TEST (Lifecycle, TimeStampedComputeAndEmptyCalls)
{
    Engine plain (48000), stamped (48000);
    setBusy (plain);
    setBusy (stamped);
    const auto input = noiseSignal (40000, 5);
    const auto expected = plain.run (input, 400);

    Stereo out;
    for (size_t at = 0; at < input.left.size(); at += 400)
    {
        float* none[2] = { nullptr, nullptr };
        stamped.dsp->compute (0, none, none);
        stamped.dsp->compute (-5, none, none);
        Signal inL (input.left.begin() + long (at), input.left.begin() + long (at + 400));
        Signal inR (input.right.begin() + long (at), input.right.begin() + long (at + 400));
        Signal outL (400), outR (400);
        float* ins[2] = { inL.data(), inR.data() };
        float* outs[2] = { outL.data(), outR.data() };
        stamped.dsp->compute (double (at) * 1000.0, 400, ins, outs);
        out.left.insert (out.left.end(), outL.begin(), outL.end());
        out.right.insert (out.right.end(), outR.begin(), outR.end());
    }
    EXPECT_TRUE (sameBits (out, expected));
}

// Within a sample channel 0's output is written before channel 1's input is read. With the
// host handing the same buffer as channel 0's output and channel 1's input, channel 1 therefore
// hears channel 0's output of the same sample. (Decisions never depend on the audio, so channel
// 0's output does not depend on channel 1's input.)
TEST (Lifecycle, ChannelZeroOutputFeedsChannelOneWhenTheyShareABuffer)
{
    const size_t length = 256 * 80;
    const auto input = noiseSignal (length, 8);

    Engine first (44100), second (44100), crossed (44100);
    for (Engine* e : { &first, &second, &crossed })
        setBusy (*e);
    const auto left = first.run (input, 256); // channel 0's output
    const auto expected = second.run (Stereo { input.left, left.left }, 256);

    Signal inL = input.left, shared = input.right, outR (length);
    for (size_t at = 0; at < length; at += 256)
    {
        float* ins[2] = { inL.data() + at, shared.data() + at };
        float* outs[2] = { shared.data() + at, outR.data() + at };
        crossed.dsp->compute (256, ins, outs);
    }
    EXPECT_TRUE (sameBits (shared, left.left));
    EXPECT_TRUE (sameBits (outR, expected.right));
}

// Zones held constant: any block size gives the same samples, bit for bit.
TEST (Lifecycle, OutputDoesNotDependOnBlockSize)
{
    const auto input = noiseSignal (96000, 6);
    Engine reference (48000);
    setBusy (reference);
    reference["1-8/Trig"] = 1.0f;
    const auto expected = reference.run (input, 1024);
    for (size_t block : { size_t (1), size_t (7), size_t (64), size_t (333), size_t (512) })
    {
        Engine engine (48000);
        setBusy (engine);
        engine["1-8/Trig"] = 1.0f;
        EXPECT_TRUE (sameBits (engine.run (input, block), expected)) << "block " << block;
    }
}

} // namespace
