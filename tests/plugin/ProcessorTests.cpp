// The processor in process: fixed answers, bus rule, host tempo bookkeeping, block slicing and
// the notifications a restore sends.

#include "PluginProcessor.h"
#include "ExpectedParameters.h"
#include "TestAudio.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using namespace quillowtest;
using quillowtest::TestPlayHead;
using quillowtest::transport;

class Processor : public ::testing::Test
{
protected:
    // Sets a two-in, two-out layout at 48 kHz before preparing, so the processor has stereo buses
    // and treats blockSize as the size it was prepared for, which the slicing test later exceeds.
    std::unique_ptr<QuillowmarstenAudioProcessor> makePrepared (int blockSize)
    {
        auto p = std::make_unique<QuillowmarstenAudioProcessor>();
        p->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        p->prepareToPlay (48000.0, blockSize);
        return p;
    }

    // Takes the value in the parameter's own units and converts it to the normalised 0..1 range;
    // the index must name a RangedAudioParameter, since the cast result is used without a check.
    void setParameter (QuillowmarstenAudioProcessor& p, int index, float realValue)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::MidiBuffer midi;
};

// The processor holds its engine inline (about 22.5 MiB), so it always lives on the heap.
TEST_F (Processor, FixedAnswers)
{
    const auto owner = std::make_unique<QuillowmarstenAudioProcessor>();
    auto& p = *owner;
    EXPECT_EQ (p.getName(), "Quillowmarsten");
    // Before any block has run, the host tempo reads 120, the same value the BPM parameter (index
    // 0) holds by default in the later tests.
    EXPECT_EQ (p.hostBpm.load(), 120.0f);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    // The processor exposes no bypass of its own; the bypass the host lists after these 35
    // parameters is the framework's.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getParameters().size(), 35);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());

    // Indices from INT_MIN to INT_MAX show that the single program ignores the index: names stay
    // empty, the current program stays 0, and renaming has no effect.
    for (const int index : { std::numeric_limits<int>::min(), -1, 0, 1, 7, std::numeric_limits<int>::max() })
    {
        EXPECT_EQ (p.getProgramName (index), juce::String());
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        p.changeProgramName (index, "renamed");
        EXPECT_EQ (p.getProgramName (index), juce::String());
    }
}

TEST_F (Processor, BusRule)
{
    const auto owner = std::make_unique<QuillowmarstenAudioProcessor>();
    auto& p = *owner;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool accepted;
    };
    // Only stereo in with stereo out is accepted; two discrete channels are rejected even though
    // the channel count matches.
    const Case cases[] {
        { "stereo in, stereo out", { Set::stereo() }, { Set::stereo() }, true },
        { "no input bus at all", {}, { Set::stereo() }, false },
        { "no output bus at all", { Set::stereo() }, {}, false },
        { "disabled input", { Set::disabled() }, { Set::stereo() }, false },
        { "mono in", { Set::mono() }, { Set::stereo() }, false },
        { "mono out", { Set::stereo() }, { Set::mono() }, false },
        { "two discrete channels", { Set::discreteChannels (2) }, { Set::discreteChannels (2) }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted);
    }
}

TEST_F (Processor, HostTempoIsKeptUntilAUsableOneArrives)
{
    auto p = makePrepared (64);
    TestPlayHead head;
    p->setPlayHead (&head);
    auto block = noise (64, 1);

    struct Step
    {
        const char* what;
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        int samples;
        float hostBpm;
    };
    // A tempo is taken only when a position is present, the tempo is positive and finite, and the
    // block has samples; otherwise the last usable tempo stays. Traced: 140.5 is taken, then 0,
    // -90, NaN and a missing tempo each leave 140.5, the empty block carrying 99 leaves 140.5, and
    // the next 64-sample block with 99 sets 99.
    const Step steps[] {
        { "no position", std::nullopt, 64, 120.0f },
        { "tempo 140.5", transport (140.5, 0.0), 64, 140.5f },
        { "tempo 0", transport (0.0, 1.0), 64, 140.5f },
        { "negative tempo", transport (-90.0, 1.0), 64, 140.5f },
        { "NaN tempo", transport (std::numeric_limits<double>::quiet_NaN(), 1.0), 64, 140.5f },
        { "no tempo", transport (std::nullopt, 1.0), 64, 140.5f },
        { "empty block with a tempo", transport (99.0, 2.0), 0, 140.5f },
        { "tempo 99", transport (99.0, 2.0), 64, 99.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        head.position = step.position;
        // Wraps the noise block's channel pointers with step.samples as the length, so the
        // zero-sample step reaches processBlock as a truly empty buffer.
        juce::AudioBuffer<float> buffer (block.getArrayOfWritePointers(), 2, step.samples);
        p->processBlock (buffer, midi);
        EXPECT_EQ (p->hostBpm.load(), step.hostBpm);
    }

    // With no play head at all, the last usable tempo still stands.
    p->setPlayHead (nullptr);
    p->processBlock (block, midi);
    EXPECT_EQ (p->hostBpm.load(), 99.0f);

    // Preparation does not reset it, and the BPM parameter is never changed by it.
    p->prepareToPlay (44100.0, 64);
    EXPECT_EQ (p->hostBpm.load(), 99.0f);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (p->getParameters()[0])->get(), 120.0f);
}

TEST_F (Processor, OversizedBlockIsProcessedInPreparedSlices)
{
    constexpr int prepared = 64;
    auto sliced = makePrepared (prepared);
    auto reference = makePrepared (prepared);

    // Lane probabilities up, so that the output depends on the engine's history.
    for (auto* p : { sliced.get(), reference.get() })
    {
        setParameter (*p, 17, 1.0f);
        setParameter (*p, 21, 0.6f);
        setParameter (*p, 2, 0.8f);
    }

    // Seven full prepared blocks plus 13 samples, 461 in all, so the last slice is shorter than
    // the prepared 64.
    const auto input = noise (prepared * 7 + 13, 7);

    auto oversized = input;
    // One 461-sample call must give exactly the same samples (no tolerance) as feeding the same
    // input in 64-sample blocks through processInBlocks.
    sliced->processBlock (oversized, midi);

    const auto expected = processInBlocks (*reference, input, prepared);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (oversized.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST_F (Processor, UnpreparedOrChannelShortBlocksAreLeftAlone)
{
    const auto unprepared = std::make_unique<QuillowmarstenAudioProcessor>();
    auto block = noise (32, 3);
    const auto original = block;
    // Neither the unprepared processor nor the prepared one given a one-channel buffer may change
    // the audio; the mono buffer aliases channel 0 of block, so both calls are checked against the
    // same copy.
    unprepared->processBlock (block, midi);

    auto prepared = makePrepared (32);
    juce::AudioBuffer<float> mono (block.getArrayOfWritePointers(), 1, 32);
    prepared->processBlock (mono, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (block.getSample (ch, i), original.getSample (ch, i));
}

TEST_F (Processor, SampleRateIsTruncatedForTheEngine)
{
    const auto input = noise (48000, 4);
    std::vector<juce::AudioBuffer<float>> outputs;

    // 48000.99 must give output identical to 48000, because the fraction is dropped, while 48001
    // must differ; the input is one second, processed in 256-sample blocks.
    for (const double rate : { 48000.0, 48000.99, 48001.0 })
    {
        auto p = std::make_unique<QuillowmarstenAudioProcessor>();
        p->prepareToPlay (rate, 256);
        setParameter (*p, 19, 1.0f); // 1/16 lane fires on every sixteenth
        outputs.push_back (processInBlocks (*p, input, 256));
    }

    EXPECT_EQ (firstDifference (outputs[0], outputs[1]), -1);
    EXPECT_NE (firstDifference (outputs[0], outputs[2]), -1);
}

TEST_F (Processor, RestoringLeavesTheEngineAndHostTempoAlone)
{
    auto restored = makePrepared (128);
    auto untouched = makePrepared (128);
    TestPlayHead head;
    head.setPlaying (133.0, 0.25);

    // Both processors get the same history at 133 BPM; the returned output is discarded because
    // only the engine's state matters here.
    for (auto* p : { restored.get(), untouched.get() })
    {
        p->setPlayHead (&head);
        setParameter (*p, 19, 0.8f);
        processInBlocks (*p, noise (8192, 5), 128);
        p->setPlayHead (nullptr);
    }

    juce::MemoryBlock saved;
    restored->getStateInformation (saved);
    // Restoring its own saved state must keep the host tempo at 133 and must not reset the engine,
    // so the following output matches the untouched twin exactly (firstDifference gives -1).
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (restored->hostBpm.load(), 133.0f);

    const auto input = noise (8192, 6);
    EXPECT_EQ (firstDifference (processInBlocks (*restored, input, 128), processInBlocks (*untouched, input, 128)), -1);
}

// Records the index of each parameter-change notification; the set collapses repeats, so a
// parameter notified twice counts once.
struct ChangeRecorder final : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::set<int> changed;
};

TEST_F (Processor, RestoreNotifiesTheHostOfEveryChangedParameter)
{
    const auto owner = std::make_unique<QuillowmarstenAudioProcessor>();
    auto& p = *owner;
    juce::MemoryBlock saved;
    // The saved state holds the defaults; three parameters are moved afterwards, and restoring
    // must notify exactly those three and none that stayed the same.
    p.getStateInformation (saved);

    setParameter (p, 0, 150.0f);
    setParameter (p, 8, 1.0f);
    setParameter (p, 18, 1.0f);

    ChangeRecorder recorder;
    // The listener is added only after the setParameter calls, so their own notifications are not
    // recorded.
    p.addListener (&recorder);
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    p.removeListener (&recorder);

    EXPECT_EQ (recorder.changed, (std::set<int> { 0, 8, 18 }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (p.getParameters()[0])->get(), 120.0f);
}
// The host tempo crosses from the audio thread to the editor's timer; parameters cross the other
// way. Built with ThreadSanitizer, a data race on either ends the test.
TEST_F (Processor, HostTempoAndParametersCrossThreadsWithoutARace)
{
    constexpr int blockSize = 64;
    auto p = makePrepared (blockSize);

    // A tempo that moves every block, between 100 and 149 BPM.
    TestPlayHead head (
        [] (int64_t start)
        {
            // n is the block number; the tempo cycles through 100..149 every 50 blocks, and the
            // position advances 0.01 quarter note per block.
            const auto n = start / blockSize;
            return quillowtest::HostPosition (
                transport (100.0 + static_cast<double> (n % 50), static_cast<double> (n) * 0.01));
        },
        blockSize);

    p->setPlayHead (&head);
    std::atomic<bool> running { true };

    std::thread audio (
        [&]
        {
            auto buffer = noise (blockSize, 8);
            juce::MidiBuffer audioMidi;
            while (running.load())
                p->processBlock (buffer, audioMidi);
        });

    float lowest = 1000.0f, highest = 0.0f;
    // The editor-side loop reads the tempo, toggles each of the 35 parameters between 1 and 0 in
    // turn, and on every 200th pass saves and restores the state while the audio thread runs.
    for (int i = 0; i < 2000; ++i)
    {
        const auto tempo = p->hostBpm.load (std::memory_order_relaxed);
        lowest = std::min (lowest, tempo);
        highest = std::max (highest, tempo);
        setParameter (*p, i % 35, (i % 2 == 0) ? 1.0f : 0.0f);
        if (i % 200 == 0)
        {
            juce::MemoryBlock state;
            p->getStateInformation (state);
            p->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }
    }

    // Waits until the audio thread has asked for at least 400 positions, so that it has really run
    // alongside the loop above.
    while (head.blocksAsked() < 400)
        std::this_thread::yield();

    running.store (false);
    audio.join();

    // Every tempo read must lie in the play head's 100..149 range; the starting 120 also lies
    // inside it.
    EXPECT_GE (lowest, 100.0f);
    EXPECT_LE (highest, 149.0f);
}
} // namespace
