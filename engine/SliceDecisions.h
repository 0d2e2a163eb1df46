#pragma once

#include "BlockValues.h"
#include "DspMath.h"
#include "RandomGenerator.h"
#include "SampleRing.h"
#include "SliceMode.h"

#include <algorithm>

namespace quillow
{

// Where the rearranged signal is read this sample, shared by both channels.
struct RearrangeFrame
{
    int writeIndex;
    int current;        // at the rearrange offset
    int previous;       // at the previous offset
    bool currentIsLive; // offset 0: the input itself
    bool previousIsLive;
    float offsetRamp;

    // Stores the live input x in the raw ring and returns the rearranged signal, which also
    // goes into the rearranged ring (x itself while nothing is or was rearranged).
    template <typename Channels, typename Signal = typename Channels::Signal>
    QUILLOW_PER_SAMPLE Signal captureAndRearrange (const Channels& io, CaptureRing& raw, CaptureRing& rearranged,
                                                   Signal x) const noexcept
    {
        io.store (raw.samples[writeIndex], x);
        const Signal now = currentIsLive ? x : io.load (raw.samples[current]);
        const Signal then = previousIsLive ? x : io.load (raw.samples[previous]);
        const Signal r = offsetRamp * now + (1.0f - offsetRamp) * then;
        io.store (rearranged.samples[writeIndex], currentIsLive && previousIsLive ? x : r);
        return r;
    }
};

// What the current slice does, decided afresh at every slice tick: where it is read from
// (rearranged to the same place of an earlier slice, or live), how it plays (normal, slow or
// stop; stop wins over slow) and whether it is reversed (never a stop slice).
struct SliceDecisions
{
    int offset;         // samples back from the capture write index; 0 = live
    int previousOffset; // source of the offset crossfade
    float offsetRamp;   // weight of offset against previousOffset
    SliceMode mode;
    SliceMode previousMode;
    float reverse;         // 0 or 1
    float previousReverse; // reverse flag of the previous slice

    QUILLOW_PER_SAMPLE void decide (bool sliceTick, const BlockValues& b, const RandomGenerator::Draws& draws) noexcept
    {
        int newOffset = 0;
        if (sliceTick && b.rearrangeProbability > draws.u (draw::kRearrange))
        {
            const int slicesBack = 1 + static_cast<int> (draws.u (draw::kRearrangeAmount) * (b.sliceCount - 1.0f));
            const int k = std::min (std::max (slicesBack, 1), 63);
            newOffset = static_cast<int> (static_cast<float> (k) * b.sliceLength);
        }
        const bool offsetChanged = sliceTick && newOffset != offset;
        if (offsetChanged)
        {
            previousOffset = offset;
            offset = newOffset;
        }
        offsetRamp = advanceRamp (offsetRamp, offsetChanged, kRampStep);

        if (sliceTick)
        {
            const bool stop = b.stopProbability > draws.u (draw::kStop) || b.stopButton;
            const bool slow = b.slowProbability > draws.u (draw::kSlow) || b.slowButton;
            previousMode = mode;
            mode.value = stop ? SliceMode::stop : (slow ? SliceMode::slow : SliceMode::normal);

            previousReverse = reverse;
            reverse = flag (b.reverseProbability > draws.u (draw::kReverse) && !mode.isStop());
        }
    }

    QUILLOW_PER_SAMPLE RearrangeFrame frame (int captureIndex) const noexcept
    {
        return { captureIndex,
                 CaptureRing::wrap (captureIndex - offset),
                 CaptureRing::wrap (captureIndex - previousOffset),
                 offset == 0,
                 previousOffset == 0,
                 offsetRamp };
    }
};

} // namespace quillow
