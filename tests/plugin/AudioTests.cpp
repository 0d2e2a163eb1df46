// Audio through the loaded plug-in: host tempo, position and play state reaching the engine,
// the framework's bypass, real-time behaviour.

#include "AllocationCounter.h"
#include "ExpectedParameters.h"
#include "PluginHost.h"
#include "TestAudio.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace quillowtest;
using namespace quillowtest;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Indices into the host's parameter list.
constexpr int quarterProb = 27;   // "/Quillowmarsten/1-4/Prob"
constexpr int eighthTrig = 24;    // "/Quillowmarsten/1-8/Trig"
constexpr int sixteenthProb = 19; // "/Quillowmarsten/1-16/Prob"
constexpr int fade = 2;

// A transport that plays from ppq0 at bpm, optionally locating to ppq1 at sample jumpAt.
Timeline playingFrom (double bpm, double ppq0, int jumpAt = -1, double ppq1 = 0.0)
{
    return [=] (int64_t start) -> HostPosition
    {
        const auto beatsPerSample = bpm / 60.0 / sampleRate;
        if (jumpAt >= 0 && start >= jumpAt)
            return transport (bpm, ppq1 + static_cast<double> (start - jumpAt) * beatsPerSample, true);
        return transport (bpm, ppq0 + static_cast<double> (start) * beatsPerSample, true);
    };
}

// Processes input block by block through a freshly loaded instance.
juce::AudioBuffer<float> render (
    const juce::AudioBuffer<float>& input, const Timeline& timeline,
    const std::function<void (juce::AudioPluginInstance&, int blockStart)>& beforeBlock = {}, bool withPlayHead = true,
    int hostBlockSize = blockSize)
{
    auto instance = loadPreparedPlugin (sampleRate, hostBlockSize);
    TestPlayHead head (timeline, hostBlockSize);
    if (withPlayHead)
        instance->setPlayHead (&head);

    auto output = processInBlocks (*instance, input, hostBlockSize,
                                   [&] (int start)
                                   {
                                       if (beforeBlock)
                                           beforeBlock (*instance, start);
                                   });

    instance->releaseResources();
    return output;
}

std::function<void (juce::AudioPluginInstance&, int)> setOnce (int index, float value)
{
    return [=] (juce::AudioPluginInstance& instance, int start)
    {
        if (start == 0)
            setParameterValue (instance, index, value);
    };
}

// The first sample at which a 1/4 lane with probability 1 fires, found as the first sample at
// which its output leaves that of an instance without the lane.
int firstQuarterFire (const juce::AudioBuffer<float>& input, const Timeline& timeline, bool withPlayHead = true)
{
    const auto with = render (input, timeline, setOnce (quarterProb, 1.0f), withPlayHead);
    const auto without = render (input, timeline, {}, withPlayHead);
    return firstDifference (with, without);
}

constexpr double quarterAt128 = 22500.0; // samples per quarter note at 128 BPM and 48 kHz
constexpr double quarterAt120 = 24000.0;

class AudioTiming : public ::testing::Test
{
protected:
    juce::AudioBuffer<float> input = noise (80000, 11);
};

TEST_F (AudioTiming, LanesFollowTheHostPosition)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        Timeline timeline;
        double expectedFire;
    };
    const Case cases[] {
        { "playing from ppq 0.5", playingFrom (128.0, 0.5), 0.5 * quarterAt128 },
        { "playing from ppq 12.75 (past the 12-quarter cycle)", playingFrom (128.0, 12.75), 0.25 * quarterAt128 },
        { "playing from a negative position", playingFrom (128.0, -0.6), 0.6 * quarterAt128 },
        { "located forward at sample 1024", playingFrom (128.0, 0.05, 1024, 3.9), 1024 + 0.1 * quarterAt128 },
        { "looped back at sample 1024", playingFrom (128.0, 2.9, 1024, 0.95), 1024 + 0.05 * quarterAt128 },
        // Stopped: the engine runs its own clock from the tempo; the first 1/4 tick is the
        // fourth sixteenth.
        { "stopped at 128 BPM", [] (int64_t) { return HostPosition (transport (128.0, 0.3, false)); }, quarterAt128 },
        { "stopped, tempo 0: the BPM parameter rules",
          [] (int64_t) { return HostPosition (transport (0.0, 0.3, false)); }, quarterAt120 },
        { "stopped, tempo NaN", [=] (int64_t) { return HostPosition (transport (nan, 0.3, false)); }, quarterAt120 },
        { "no position", [] (int64_t) { return HostPosition(); }, quarterAt120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fire = firstQuarterFire (input, c.timeline);
        ASSERT_GE (fire, 0);
        EXPECT_NEAR (fire, c.expectedFire, 3.0);
    }

    SCOPED_TRACE ("no play head at all");
    EXPECT_NEAR (firstQuarterFire (
                     input, [] (int64_t) { return HostPosition(); }, false),
                 quarterAt120, 3.0);
}

TEST_F (AudioTiming, HeldEighthTriggerRepeatsExactlyOneEighth)
{
    constexpr int eighth = 11250;           // 48000 x 30 / 128
    constexpr int pressAt = 30 * blockSize; // more than an eighth of input has been captured

    const auto output = render (input, playingFrom (128.0, 0.0),
                                [] (juce::AudioPluginInstance& instance, int start)
                                {
                                    if (start == pressAt)
                                        setParameterValue (instance, eighthTrig, 1.0f);
                                });

    ASSERT_GE (output.getNumSamples(), pressAt + 4 * eighth);

    // From the second cycle on, each cycle equals the one before, sample for sample; a period
    // one sample longer or shorter does not fit.
    const auto matches = [&] (int period)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = pressAt + eighth; i < pressAt + 3 * eighth; ++i)
                if (std::abs (output.getSample (ch, i) - output.getSample (ch, i + period)) > 1.0e-6f)
                    return false;
        return true;
    };
    EXPECT_TRUE (matches (eighth));
    EXPECT_FALSE (matches (eighth - 1));
    EXPECT_FALSE (matches (eighth + 1));

    // What repeats is the eighth of input that ended where the button was pressed.
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 256; j < eighth - 256; ++j)
            ASSERT_NEAR (output.getSample (ch, pressAt + eighth + j), input.getSample (ch, pressAt - eighth + j),
                         1.0e-6f)
                << "channel " << ch << " offset " << j;
}

// A host that reports each block's position rounded to 1/ticksPerQuarter of a quarter, off by up
// to jitterTicks ticks either way (the same offset for the same block start, so that two renders
// see one transport).
Timeline roundedFrom (double bpm, double ppq0, int ticksPerQuarter, int jitterTicks)
{
    return [=] (int64_t start) -> HostPosition
    {
        const auto exact = ppq0 + static_cast<double> (start) * bpm / 60.0 / sampleRate;
        const auto hash = static_cast<uint32_t> (start) * 2654435761u;
        const auto offset =
            jitterTicks == 0
                ? 0
                : static_cast<int> ((hash >> 16) % static_cast<uint32_t> (2 * jitterTicks + 1)) - jitterTicks;
        return transport (bpm, (std::round (exact * ticksPerQuarter) + offset) / ticksPerQuarter, true);
    };
}

// Where the output switches between live input and repeat: the samples at which it leaves the
// output of an instance without lanes, and those at which it starts to return (the return fades
// the input in over 128 samples, so it starts 127 samples before the output equals the other's
// again; a stretch of equal samples counts from 8 on).
std::vector<int> switchesBetweenLiveAndRepeat (const juce::AudioBuffer<float>& output,
                                               const juce::AudioBuffer<float>& live)
{
    constexpr int fadeIn = 127, settled = 8;
    std::vector<int> switches;
    bool repeating = false;
    int equalRun = 0;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        const bool same =
            output.getSample (0, i) == live.getSample (0, i) && output.getSample (1, i) == live.getSample (1, i);
        equalRun = same ? equalRun + 1 : 0;
        if (!repeating && !same)
        {
            switches.push_back (i);
            repeating = true;
        }
        else if (repeating && equalRun == settled)
        {
            switches.push_back (i - settled + 1 - fadeIn);
            repeating = false;
        }
    }
    return switches;
}

// A host that rounds its position: the 1/16 lane at Prob 0.5 draws on the sixteenth grid only, so
// every switch between repeat and live input lies within the host's rounding of a grid line.
TEST (AudioRoundedHostPosition, RepeatsSwitchOnlyOnTheGrid)
{
    struct Case
    {
        double bpm;
        int block;
        int ticksPerQuarter;
        int jitterTicks;
    };
    const Case cases[] {
        { 120.0, 1024, 1920, 0 },
        { 90.0, 1024, 1920, 0 },
        { 90.0, 256, 1920, 1 },
        { 137.0, 441, 960, 1 },
    };
    const auto input = noise (16 * static_cast<int> (sampleRate), 21);
    constexpr double startQuarters = 0.37;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, blocks of " + juce::String (c.block) + ", 1/" +
                      juce::String (c.ticksPerQuarter) + " quarter +-" + juce::String (c.jitterTicks) + " tick");
        const auto timeline = roundedFrom (c.bpm, startQuarters, c.ticksPerQuarter, c.jitterTicks);
        const auto output = render (input, timeline, setOnce (sixteenthProb, 0.5f), true, c.block);
        const auto live = render (input, timeline, {}, true, c.block);
        const auto switches = switchesBetweenLiveAndRepeat (output, live);

        // Half a tick of rounding plus the jitter, in samples, and two samples for the engine's
        // float positions and the fade's last step.
        const auto perQuarter = 60.0 * sampleRate / c.bpm;
        const auto tolerance = (0.5 + c.jitterTicks) / c.ticksPerQuarter * perQuarter + 2.0;
        int offGrid = 0;
        std::string firstOff;
        for (const auto at : switches)
        {
            const auto sixteenths = (startQuarters + at / perQuarter) * 4.0;
            const auto distance = (sixteenths - std::round (sixteenths)) / 4.0 * perQuarter;
            if (std::abs (distance) > tolerance && offGrid++ == 0)
                firstOff =
                    "sample " + std::to_string (at) + " is " + std::to_string (distance) + " samples off the grid";
        }
        EXPECT_EQ (offGrid, 0) << "of " << switches.size() << " switches; first: " << firstOff;
        EXPECT_GE (switches.size(), 20u);
    }
}

TEST (AudioBypass, PassesInputAndLeavesTheEngineUntouched)
{
    const auto before = noise (8 * blockSize, 1);
    const auto bypassed = noise (6 * blockSize, 2);
    const auto after = noise (40 * blockSize, 3);

    const auto configure = [] (juce::AudioPluginInstance& instance)
    {
        setParameterValue (instance, sixteenthProb, 0.7f);
        setParameterValue (instance, quarterProb, 0.5f);
        setParameterValue (instance, fade, 0.9f);
    };

    const auto process = [] (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& audio)
    { return processInBlocks (instance, audio, blockSize); };

    auto withBypass = loadPreparedPlugin (sampleRate, blockSize);
    auto without = loadPreparedPlugin (sampleRate, blockSize);
    configure (*withBypass);
    configure (*without);

    process (*withBypass, before);
    process (*without, before);

    auto* bypass = withBypass->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    const auto passed = process (*withBypass, bypassed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < bypassed.getNumSamples(); ++i)
            ASSERT_EQ (passed.getSample (ch, i), bypassed.getSample (ch, i));

    bypass->setValueNotifyingHost (0.0f);
    const auto resumed = process (*withBypass, after);
    const auto reference = process (*without, after);

    // The engine did not see the bypassed blocks: it continues exactly where it stopped.
    EXPECT_EQ (firstDifference (resumed, reference), -1);
    // And it was doing something: its output is not the input.
    EXPECT_NE (firstDifference (reference, after), -1);
}

TEST (Realtime, NoHeapAllocationInProcessingForAnyBlockSize)
{
    if (!allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available under sanitizers";

    constexpr int largest = 4096;
    auto instance = loadPreparedPlugin (sampleRate, largest);
    TestPlayHead head;
    instance->setPlayHead (&head);

    auto audio = noise (largest, 5);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    double ppq = 0.0;

    // Warm up once at the largest size, then count across every size.
    head.setPlaying (128.0, ppq);
    instance->processBlock (audio, midi);

    // The count is live in this process: saving the state allocates.
    {
        juce::MemoryBlock state;
        ScopedAllocationCount control;
        instance->getStateInformation (state);
        ASSERT_GT (control.allocations(), 0);
    }

    long allocations = 0;
    for (int n = 1; n <= largest; ++n)
    {
        if (n % 97 == 0)
            setParameterValue (*instance, sixteenthProb, static_cast<float> (n % 3) * 0.4f);

        head.setPlaying (128.0, ppq);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);

        ScopedAllocationCount count;
        instance->processBlock (block, midi);
        allocations += count.allocations();

        ppq += n * 128.0 / 60.0 / sampleRate;
    }

    EXPECT_EQ (allocations, 0);
}

TEST (Realtime, OversizedBlocksAreHandledSafely)
{
    constexpr int announced = 256;
    auto instance = loadPreparedPlugin (sampleRate, announced);
    auto reference = loadPreparedPlugin (sampleRate, announced);
    for (auto* p : { instance.get(), reference.get() })
        setParameterValue (*p, sixteenthProb, 1.0f);

    const auto input = noise (announced * 5 + 77, 9);
    juce::MidiBuffer midi;

    auto oversized = input;
    instance->processBlock (oversized, midi);

    const auto expected = processInBlocks (*reference, input, announced);

    EXPECT_EQ (firstDifference (oversized, expected), -1);
}
} // namespace
