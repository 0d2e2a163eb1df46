/*
 * Reads the repeat ring at a fractional position by blending two neighbouring samples, wrapping
 * both indices so reads past either end continue around the ring.
 */
#pragma once

#include "DspMath.h"
#include "SampleRing.h"

namespace quillow
{

// Linear interpolation between ring[i] and ring[i + 1], i = floor(position).
struct RingTap
{
    int index;
    int next;
    float fraction;

    QUILLOW_PER_SAMPLE static RingTap at (float position) noexcept
    {
        const float whole = floorOfPosition (position);
        const int i = static_cast<int> (whole);
        // The second index wraps on its own, so the last slot pairs with slot 0.
        return { RepeatRing::wrap (i), RepeatRing::wrap (i + 1), position - whole };
    }

    template <typename Channels, typename Signal = typename Channels::Signal>
    QUILLOW_PER_SAMPLE Signal read (const Channels& io, const RepeatRing& ring) const noexcept
    {
        // Position 5.25 reads ring[5] weighted 0.75 and ring[6] weighted 0.25.
        return (1.0f - fraction) * io.load (ring.samples[index]) + fraction * io.load (ring.samples[next]);
    }
};

} // namespace quillow
