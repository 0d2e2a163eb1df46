// Preparation and the audio callback: parameters and host timing into the engine, then one
// engine pass per block (or per prepared-size slice of an oversized block).

#include "HostTiming.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The engine takes an integer rate: truncated toward zero, kept inside int's range.
int engineRateFor (double sampleRate) noexcept
{
    if (std::isnan (sampleRate))
        return 0;

    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
    return static_cast<int> (std::clamp (sampleRate, lowest, highest));
}
} // namespace

void QuillowmarstenAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.init (engineRateFor (sampleRate));
    inputBuffer.setSize (2, std::max (0, maximumExpectedSamplesPerBlock), false, false, true);
}

void QuillowmarstenAudioProcessor::releaseResources() {}

void QuillowmarstenAudioProcessor::feedParameters() noexcept
{
    for (size_t i = 0; i < parameterZones.size(); ++i)
        *parameterZones[i].second = parameterValues[i]->load (std::memory_order_relaxed);
}

void QuillowmarstenAudioProcessor::feedHostTiming() noexcept
{
    // One query per block: tempo and position come from the same snapshot of the transport.
    auto* const head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : quillow::host::Position {};

    // The host tempo overrides the BPM parameter inside the engine; the parameter keeps its value.
    if (bpmZone != nullptr)
    {
        if (const auto tempo = quillow::host::tempoOf (position))
        {
            *bpmZone = *tempo;
            hostBpm.store (*tempo, std::memory_order_relaxed);
        }
    }

    if (beatPhaseZone != nullptr && playingZone != nullptr)
    {
        const auto beat = quillow::host::beatPositionOf (position);
        *beatPhaseZone = beat.beatPhase;
        *playingZone = beat.playing;
    }
}

void QuillowmarstenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto sliceLength = inputBuffer.getNumSamples();

    // Nothing to do for an empty block; nothing safe to do before the first preparation or for
    // a buffer without both channels.
    if (numSamples <= 0 || sliceLength <= 0 || buffer.getNumChannels() < 2)
        return;

    feedParameters();
    feedHostTiming();

    // A host that hands over more than it announced gets its block processed in slices of the
    // prepared size, so the scratch copy never leaves inputBuffer.
    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const auto count = std::min (sliceLength, numSamples - start);

        inputBuffer.copyFrom (0, 0, buffer, 0, start, count);
        inputBuffer.copyFrom (1, 0, buffer, 1, start, count);

        FAUSTFLOAT* inputs[] { inputBuffer.getWritePointer (0), inputBuffer.getWritePointer (1) };
        FAUSTFLOAT* outputs[] { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        engine.compute (count, inputs, outputs);
    }
}
