// Audio keeps running on its own thread while the host's message thread moves parameters and
// saves and restores the state. Built with ThreadSanitizer, any data race ends the test.

#include "ExpectedParameters.h"
#include "PluginHost.h"
#include "TestAudio.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace quillowtest;
using quillowtest::TestPlayHead;

TEST (DataRace, AudioRunsWhileTheHostChangesParametersAndState)
{
    constexpr int blockSize = 256;
    auto instance = loadPreparedPlugin (48000.0, blockSize);
    TestPlayHead head;
    head.setPlaying (128.0, 0.0);
    instance->setPlayHead (&head);

    // A state to go back to, taken before the audio thread starts.
    const auto saved = componentState (*instance);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };

    std::thread audio (
        [&]
        {
            auto buffer = noise (blockSize, 3);
            juce::MidiBuffer midi;
            while (running.load())
            {
                instance->processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    juce::Random random (42);
    for (int round = 0; round < 200; ++round)
    {
        for (int k = 0; k < 10; ++k)
        {
            const auto index = random.nextInt (static_cast<int> (expectedParameters.size()));
            const auto& p = expectedParameters[static_cast<size_t> (index)];
            setParameterValue (*instance, index, p.min + random.nextFloat() * (p.max - p.min));
        }

        if (round % 5 == 0)
            restoreComponentState (*instance, saved);
        else
            (void)componentState (*instance);

        // Let the editor-side reader of the host tempo and pending messages run as a GUI would.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Make sure audio really ran alongside.
    while (blocks.load() < 200)
        std::this_thread::yield();

    running.store (false);
    audio.join();
    EXPECT_GE (blocks.load(), 200);
}
} // namespace
