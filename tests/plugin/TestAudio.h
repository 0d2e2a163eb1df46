#pragma once

#include "NoiseSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <functional>

// The plug-in tests' audio: noise in, blocks through a processor as a host sends them, and where
// two outputs part.
namespace quillowtest
{
// A stereo buffer of the shared test noise at half level, in [-0.5, 0.5): the left channel's
// samples, then the right's, from one stream.
inline juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    quillowtest::NoiseSource source (static_cast<uint32_t> (seed));
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        source.fill (buffer.getWritePointer (ch), static_cast<size_t> (numSamples), 0.5f);

    return buffer;
}

// Processes stereo audio in blocks of `blockSize` samples (the last one may be shorter), in place,
// and returns it; `beforeBlock` runs before each block with the block's first sample.
inline juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float> audio,
                                                 int blockSize,
                                                 const std::function<void (int blockStart)>& beforeBlock = {})
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                        std::min (blockSize, audio.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    return audio;
}

// The first sample at which the two stereo buffers differ in either channel, or -1.
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;

    return -1;
}
} // namespace quillowtest
