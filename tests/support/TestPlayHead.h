#pragma once

// Test support: the play head a test hands to the processor or to a loaded plug-in instance.
// It answers with a fixed position that the test sets between blocks, or from a timeline that
// gives each block's position from the sample the block starts at (a moving transport, a tempo
// that changes block by block, a host that rounds or jumps). Without either it reports no
// position at all.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace quillowtest
{

using HostPosition = juce::Optional<juce::AudioPlayHead::PositionInfo>;

// A host transport: tempo, position in quarter notes and play state; a host may leave out the
// tempo or the position.
inline juce::AudioPlayHead::PositionInfo transport (std::optional<double> bpm, std::optional<double> ppq,
                                                    bool playing = true)
{
    juce::AudioPlayHead::PositionInfo info;
    if (bpm.has_value())
        info.setBpm (*bpm);
    if (ppq.has_value())
        info.setPpqPosition (*ppq);
    info.setIsPlaying (playing);
    return info;
}

// What the host reports for the block that starts at a given sample (nullopt: no position).
using Timeline = std::function<HostPosition (int64_t blockStart)>;

class TestPlayHead final : public juce::AudioPlayHead
{
public:
    // Reports `position`: none until the test sets one.
    TestPlayHead() = default;

    // Reports the timeline's position for consecutive blocks of `blockSize` samples: a host
    // asks once per block, so the n-th question is about the block that starts at sample
    // n * blockSize. The timeline may be called on the audio thread.
    TestPlayHead (Timeline timelineToFollow, int blockSize)
        : timeline (std::move (timelineToFollow))
        , samplesPerBlock (blockSize)
    {
    }

    HostPosition getPosition() const override
    {
        const auto block = asked.fetch_add (1, std::memory_order_relaxed);
        return timeline ? timeline (static_cast<int64_t> (block) * samplesPerBlock) : position;
    }

    void setPlaying (double bpm, double ppq, bool playing = true) { position = transport (bpm, ppq, playing); }

    // How many blocks the host has asked about so far (from any thread).
    int blocksAsked() const { return asked.load (std::memory_order_relaxed); }

    // The fixed answer, set between blocks on the thread that processes them.
    HostPosition position;

private:
    Timeline timeline;
    int samplesPerBlock = 0;
    mutable std::atomic<int> asked { 0 };
};

} // namespace quillowtest
