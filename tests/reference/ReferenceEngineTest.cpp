// Checks of the reference engine on its own: a few musical facts that any correct engine shows,
// so that the oracle itself is trusted before it judges the product engine.
#include "HostSession.h"
#include "NoiseSource.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace quillowtest::reference
{
namespace
{

struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
    std::vector<SampleTrace> traces;
};

// Processes `total` samples in blocks of `block`, calling `before(engine, startSample)` before each
// block and recording the output and the per-sample trace.
template <typename Before>
Rendered render (ReferenceEngine& engine, const std::vector<float>& input, int block, Before before)
{
    Rendered out;
    const int total = static_cast<int> (input.size());
    out.left.resize (input.size());
    out.right.resize (input.size());
    engine.tracing = true;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        before (engine, start);
        engine.process (n, input.data() + start, input.data() + start, out.left.data() + start,
                        out.right.data() + start);
        out.traces.insert (out.traces.end(), engine.trace().begin(), engine.trace().begin() + n);
    }
    return out;
}

// Noise in [-0.5, 0.5): an output sample that equals an input sample is, all but surely, that one.
std::vector<float> distinctSignal (int n)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    quillowtest::NoiseSource (7).fill (x.data(), x.size(), 0.5f);
    return x;
}

TEST (ReferenceEngine, FirstDrawsAfterResetMatchTheGenerator)
{
    std::uint32_t r = 0;
    const float expected[] = { 0.32757413f, 0.15240428f, 0.33747745f, 0.55338138f };
    for (float e : expected)
    {
        r = ReferenceEngine::nextRandom (r);
        EXPECT_FLOAT_EQ (ReferenceEngine::drawFromRandom (r), e);
    }
    EXPECT_EQ (ReferenceEngine::drawFromRandom (0x80000000u), 0.0f);
    EXPECT_EQ (ReferenceEngine::drawFromRandom (0u), 0.5f);
    EXPECT_EQ (ReferenceEngine::drawFromRandom (0x7FFFFFFFu - 190u), 1.0f);
}

TEST (ReferenceEngine, FreeClockAtTempoGivesSixteenthsAndFirstGrids)
{
    auto engine = std::make_unique<ReferenceEngine>();
    engine->init (48000);
    const std::vector<float> silence (200000, 0.0f);
    const Rendered out = render (*engine, silence, 1000, [] (ReferenceEngine& e, int) { e.controls.bpm = 120.0f; });

    std::vector<int> ticks;
    int firstWhole = -1;
    int firstDottedQuarter = -1;
    for (std::size_t i = 0; i < out.traces.size(); ++i)
    {
        const SampleTrace& t = out.traces[i];
        if (!t.sixteenthTick)
            continue;
        ticks.push_back (static_cast<int> (i));
        if (firstWhole < 0 && (t.gridTicks & (1u << 8)))
            firstWhole = static_cast<int> (ticks.size());
        if (firstDottedQuarter < 0 && (t.gridTicks & (1u << 6)))
            firstDottedQuarter = static_cast<int> (ticks.size());
    }
    ASSERT_GE (ticks.size(), 30u);
    for (std::size_t k = 1; k < ticks.size(); ++k)
        EXPECT_NEAR (ticks[k] - ticks[k - 1], 6000, 1) << "tick " << k;
    EXPECT_EQ (firstWhole, 16);
    EXPECT_EQ (firstDottedQuarter, 6);
}

// With the host playing and the position advancing block by block, a lane at probability 1 fires
// on its first grid tick, grid-locks, and ends a cycle on every following grid tick: the cycle starts
// lie exactly one division apart (within a sample of clock rounding).
TEST (ReferenceEngine, ProbabilityLanesLockToTheHostGrid)
{
    struct Case
    {
        int lane;
        int samples; // division at 120 BPM, 48 kHz
    };
    const Case cases[] = { { 0, 3000 },  { 1, 6000 },  { 2, 8000 },  { 3, 12000 }, { 4, 16000 },
                           { 5, 24000 }, { 6, 36000 }, { 7, 48000 }, { 8, 96000 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.lane);
        auto engine = std::make_unique<ReferenceEngine>();
        engine->init (48000);
        const std::vector<float> input = distinctSignal (96000 * 4);
        double position = 0.01; // quarter notes, just after a bar line
        const Rendered out = render (*engine, input, 480,
                                     [&] (ReferenceEngine& e, int)
                                     {
                                         e.controls.playing = 1.0f;
                                         e.controls.bpm = 120.0f;
                                         e.controls.laneProb[static_cast<std::size_t> (c.lane)] = 1.0f;
                                         e.controls.beatPhase = static_cast<float> (std::fmod (position, 12.0));
                                         position += 480.0 * 120.0 / (60.0 * 48000.0);
                                     });
        std::vector<int> starts;
        for (std::size_t i = 0; i < out.traces.size(); ++i)
        {
            const SampleTrace& t = out.traces[i];
            if ((t.laneActive >> c.lane) & 1u && t.laneCyclePosition[static_cast<std::size_t> (c.lane)] == 0)
                starts.push_back (static_cast<int> (i));
        }
        ASSERT_GE (starts.size(), 3u) << starts.size();
        for (std::size_t k = 1; k < starts.size(); ++k)
            EXPECT_NEAR (starts[k] - starts[k - 1], c.samples, 1) << "cycle " << k;
    }
}

// A manual 1/8 at 120 BPM and 48 kHz loops the 12000 samples before the press: every cycle after the
// first plays the same window, starting with the 128-sample restart crossfade from the samples that
// follow the window.
TEST (ReferenceEngine, ManualEighthRepeatsExactlyOneEighthNote)
{
    auto engine = std::make_unique<ReferenceEngine>();
    engine->init (48000);
    engine->stopAfterRepeatStage = true;
    const int press = 48000;
    const std::vector<float> input = distinctSignal (press + 4 * 12000);
    const Rendered out =
        render (*engine, input, 500,
                [&] (ReferenceEngine& e, int start) { e.controls.laneTrig[3] = start >= press ? 1.0f : 0.0f; });
    const auto x = [&] (int n) { return input[static_cast<std::size_t> (n)]; };
    const auto y = [&] (int n) { return out.left[static_cast<std::size_t> (n)]; };
    for (int c = 127; c < 12000; ++c)
        ASSERT_EQ (y (press + c), x (press - 12000 + c)) << "first cycle, sample " << c;
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        const int start = press + cycle * 12000;
        EXPECT_EQ (y (start), x (press)) << "restart begins at the sample after the window";
        for (int c = 128; c < 12000; ++c)
            ASSERT_EQ (y (start + c), x (press - 12000 + c)) << "cycle " << cycle << ", sample " << c;
        for (int c = 0; c < 12000; ++c)
            ASSERT_EQ (y (start + c), y (press + 12000 + c)) << "cycle " << cycle << ", sample " << c;
    }
}

// At 8 kHz the nominal 4500 Hz feedback low-pass lies above Nyquist; its cutoff is held below it so
// that the echo stays finite with the pad sending at full level.
TEST (ReferenceEngine, EchoStaysFiniteAtLowRates)
{
    for (int rate : { 8000, 9000, 10000 })
    {
        SCOPED_TRACE (rate);
        auto engine = std::make_unique<ReferenceEngine>();
        engine->init (rate);
        EXPECT_LT (std::fabs (engine->lowpassPoleValue()), 1.0f);
        const std::vector<float> input = distinctSignal (rate * 6);
        const Rendered out = render (*engine, input, 256,
                                     [] (ReferenceEngine& e, int)
                                     {
                                         e.controls.padHold = 1.0f;
                                         e.controls.fade = 1.0f;
                                     });
        float peak = 0.0f;
        for (float v : out.left)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::fabs (v));
        }
        EXPECT_LT (peak, 10.0f);
    }
}

// A host tempo below 60 BPM: the engine runs its clock at the clamped 60 inside each block and the
// host pulls it back at every block, which counts as a host tick and takes 1 off the free clocks.
// After the transport stops, the free clock resumes within two slices, and a braked stop slice in
// force at the stop decays from a rate of at most 1 instead of running away.
TEST (ReferenceEngine, FreeClockAndBrakeStayBoundedAfterASlowHostStops)
{
    auto engine = std::make_unique<ReferenceEngine>();
    const int rate = 48000;
    const int block = 512;
    const int playBlocks = 10 * rate / block;
    engine->init (rate);
    const std::vector<float> input = distinctSignal (block * (playBlocks + 200));
    double position = 0.0;
    const Rendered out = render (*engine, input, block,
                                 [&] (ReferenceEngine& e, int start)
                                 {
                                     const bool playing = start < playBlocks * block;
                                     e.controls.bpm = 50.0f;
                                     e.controls.playing = playing ? 1.0f : 0.0f;
                                     e.controls.beatPhase = static_cast<float> (std::fmod (position, 12.0));
                                     e.controls.stopMode = 1.0f;
                                     e.controls.stopProb = playing && start + block >= playBlocks * block ? 1.0f : 0.0f;
                                     if (playing)
                                         position += block * 50.0 / (60.0 * rate);
                                 });
    const int stop = playBlocks * block;
    int firstFreeSliceTick = -1;
    for (std::size_t i = static_cast<std::size_t> (stop); i < out.traces.size(); ++i)
    {
        const SampleTrace& t = out.traces[i];
        ASSERT_LE (t.effectiveRateA, 1.0f) << "sample " << i;
        ASSERT_GE (t.slicePhase, -1.0f) << "sample " << i;
        ASSERT_LT (std::fabs (out.left[i]), 4.0f) << "sample " << i;
        if (firstFreeSliceTick < 0 && t.sliceTick)
            firstFreeSliceTick = static_cast<int> (i) - stop;
    }
    const float sliceSamples = static_cast<float> (rate) * 240.0f / (16.0f * 60.0f); // at the clamped 60 BPM
    EXPECT_GE (firstFreeSliceTick, 0);
    EXPECT_LE (static_cast<float> (firstFreeSliceTick), 2.0f * sliceSamples);
}

// The same controls in blocks of 1 or in one block give the same output: nothing depends on the
// block size as long as the zones are not rewritten.
TEST (ReferenceEngine, OutputDoesNotDependOnBlockSize)
{
    HostSession session (11, 40000);
    std::vector<float> in0;
    std::vector<float> in1;
    const std::vector<SessionBlock> blocks = session.remainingBlocks (in0, in1);
    std::vector<std::vector<float>> outputs;
    for (int split : { 0, 1, 7 })
    {
        auto engine = std::make_unique<ReferenceEngine>();
        engine->init (session.sampleRate());
        std::vector<float> o0 (in0.size());
        std::vector<float> o1 (in0.size());
        std::size_t at = 0;
        for (const SessionBlock& b : blocks)
        {
            engine->controls = b.controls;
            const int step = split == 0 ? b.size : split;
            for (int k = 0; k < b.size; k += step)
            {
                const int n = std::min (step, b.size - k);
                const std::size_t p = at + static_cast<std::size_t> (k);
                engine->process (n, in0.data() + p, in1.data() + p, o0.data() + p, o1.data() + p);
            }
            at += static_cast<std::size_t> (b.size);
        }
        o0.insert (o0.end(), o1.begin(), o1.end());
        outputs.push_back (o0);
    }
    EXPECT_EQ (outputs[0], outputs[1]);
    EXPECT_EQ (outputs[0], outputs[2]);
}

} // namespace
} // namespace quillowtest::reference
