#pragma once

#include "BlockValues.h"
#include "NoiseGenerator.h"
#include "SampleRing.h"
#include "SliceMode.h"
#include "ZoneClamp.h"

#include <algorithm>

namespace quillow
{

// What the current slice does, decided afresh at every slice tick: where it is read from
// (rearranged to the same place of an earlier slice, or live), how it plays (normal, slow or
// stop; stop wins over slow) and whether it is reversed (never a stop slice).
struct SliceDecisions
{
    int offset;            // samples back from the capture index; 0 = live
    int previousOffset;    // source of the offset crossfade
    float offsetRamp;      // weight of offset against previousOffset
    SliceMode mode;
    SliceMode previousMode;
    float reverse;         // 0 or 1
    float previousReverse; // reverse flag of the previous slice

    void decide(bool sliceTick, const BlockValues& b, const NoiseGenerator::Draws& draws) noexcept
    {
        int newOffset = 0;
        if (sliceTick && b.rearrangeProbability > draws.u(draw::kRearrange))
        {
            const int slicesBack = 1 + static_cast<int>(draws.u(draw::kRearrangeAmount) * (b.sliceCount - 1.0f));
            const int k = std::min(std::max(slicesBack, 1), 63);
            newOffset = static_cast<int>(static_cast<float>(k) * b.sliceLength);
        }
        const bool offsetChanged = sliceTick && newOffset != offset;
        if (offsetChanged)
        {
            previousOffset = offset;
            offset = newOffset;
        }
        offsetRamp = advanceRamp(offsetRamp, offsetChanged, kRampStep);

        if (sliceTick)
        {
            const bool stop = b.stopProbability > draws.u(draw::kStop) || b.stopButton;
            const bool slow = b.slowProbability > draws.u(draw::kSlow) || b.slowButton;
            previousMode = mode;
            mode.value = stop ? SliceMode::stop : (slow ? SliceMode::slow : SliceMode::normal);

            previousReverse = reverse;
            reverse = flag(b.reverseProbability > draws.u(draw::kReverse) && !mode.isStop());
        }
    }

    // Stores the live input x in the raw ring and returns the rearranged signal, which also
    // goes into the rearranged ring (x itself while nothing is or was rearranged).
    float captureAndRearrange(CaptureRing& raw, CaptureRing& rearranged, int index, float x) const noexcept
    {
        raw.write(index, x);
        const float current = offset == 0 ? x : raw.at(index - offset);
        const float before = previousOffset == 0 ? x : raw.at(index - previousOffset);
        const float r = offsetRamp * current + (1.0f - offsetRamp) * before;
        rearranged.write(index, offset == 0 && previousOffset == 0 ? x : r);
        return r;
    }
};

} // namespace quillow
