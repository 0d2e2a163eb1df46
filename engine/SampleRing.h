#pragma once

#include "EngineConstants.h"
#include "StereoSample.h"

#include <cstddef>
#include <cstring>

namespace quillow
{

// A fixed ring of stereo samples addressed by integer positions. Any int position is brought
// into 0 .. Size - 1 by its non-negative remainder, so positions behind the start of the ring
// read its end.
template <int Size> struct SampleRing
{
    static constexpr int size = Size;

    StereoSample samples[static_cast<std::size_t> (Size)];

    [[gnu::always_inline]] static int wrap (int position) noexcept
    {
        if (static_cast<unsigned> (position) < static_cast<unsigned> (Size))
            return position;
        if (position < 0 && position >= -Size)
            return position + Size;
        const int remainder = position % Size;
        return remainder < 0 ? remainder + Size : remainder;
    }

    void clear() noexcept { std::memset (samples, 0, sizeof (samples)); }
};

// Raw and rearranged input: 3 s at 192 kHz.
using CaptureRing = SampleRing<kCaptureRingSize>;

// Repeat-stage and varispeed output: 4 s at 192 kHz.
using RepeatRing = SampleRing<kRepeatRingSize>;

} // namespace quillow
