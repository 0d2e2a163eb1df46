#pragma once

#include "DspMath.h"
#include "EngineConstants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillow
{

// Both channels' values of one signal at one sample. Every decision of the engine is shared by
// the two channels; only the signals differ, so the audio chain runs both channels side by
// side with element-wise single-precision operations: each channel gets exactly the result
// that a channel-by-channel loop gives.
using StereoSample = float __attribute__((vector_size(8)));

// How a stage reaches the signals: both channels at once (the normal path), or one channel
// alone (for the call in which channel 0's output buffer is channel 1's input buffer, where
// channel 0's output sample must be written before channel 1's input sample is read).
struct BothChannels
{
    using Signal = StereoSample;

    static Signal load(const StereoSample& s) noexcept { return s; }
    static void store(StereoSample& s, Signal value) noexcept { s = value; }
};

struct OneChannel
{
    using Signal = float;

    int channel;

    float load(const StereoSample& s) const noexcept { return s[channel]; }
    void store(StereoSample& s, float value) const noexcept { s[channel] = value; }
};

// A fixed ring of stereo samples addressed by integer positions. Any int position is brought
// into 0 .. Size - 1 by its non-negative remainder, so positions behind the start of the ring
// read its end.
template <int Size>
struct SampleRing
{
    static constexpr int size = Size;

    StereoSample samples[static_cast<std::size_t>(Size)];

    [[gnu::always_inline]] static int wrap(int position) noexcept
    {
        if (static_cast<unsigned>(position) < static_cast<unsigned>(Size))
            return position;
        if (position < 0 && position >= -Size)
            return position + Size;
        const int remainder = position % Size;
        return remainder < 0 ? remainder + Size : remainder;
    }

    void clear() noexcept { std::memset(samples, 0, sizeof(samples)); }
};

// Raw and rearranged input: 3 s at 192 kHz.
using CaptureRing = SampleRing<kCaptureRingSize>;

// Repeat-stage and varispeed output: 4 s at 192 kHz.
using RepeatRing = SampleRing<kRepeatRingSize>;

// The echo delay line: a power-of-two length addressed by masking a free-running counter.
struct EchoLine
{
    StereoSample samples[kEchoLineSize];

    StereoSample& at(uint32_t position) noexcept { return samples[position & kEchoLineMask]; }
    void clear() noexcept { std::memset(samples, 0, sizeof(samples)); }
};

} // namespace quillow
