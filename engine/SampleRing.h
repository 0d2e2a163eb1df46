#pragma once

#include "DspMath.h"
#include "EngineConstants.h"

#include <cstdint>
#include <cstddef>
#include <cstring>

namespace quillow
{

// A fixed ring of samples addressed by integer positions. Any int position is brought into
// 0 .. Size - 1 by its non-negative remainder, so positions behind the start of the ring read
// its end.
template <int Size>
struct SampleRing
{
    static constexpr int size = Size;

    float samples[static_cast<std::size_t>(Size)];

    [[gnu::always_inline]] static int wrap(int position) noexcept
    {
        if (static_cast<unsigned>(position) < static_cast<unsigned>(Size))
            return position;
        const int remainder = position % Size;
        return remainder < 0 ? remainder + Size : remainder;
    }

    float at(int position) const noexcept { return samples[wrap(position)]; }

    // Writes go to positions that are already in range (the write indices).
    void write(int index, float value) noexcept { samples[index] = value; }

    void clear() noexcept { std::memset(samples, 0, sizeof(samples)); }
};

// Raw and rearranged input: 3 s at 192 kHz.
using CaptureRing = SampleRing<kCaptureRingSize>;

// Repeat-stage and varispeed output: 4 s at 192 kHz.
using RepeatRing = SampleRing<kRepeatRingSize>;

// The echo delay line: a power-of-two length addressed by masking a free-running counter.
struct EchoLine
{
    float samples[kEchoLineSize];

    float at(uint32_t position) const noexcept { return samples[position & kEchoLineMask]; }
    void write(uint32_t position, float value) noexcept { samples[position & kEchoLineMask] = value; }
    void clear() noexcept { std::memset(samples, 0, sizeof(samples)); }
};

} // namespace quillow
