#pragma once

#include "DcBlocker.h"
#include "DspMath.h"
#include "RingTap.h"
#include "SampleRing.h"
#include "SliceDecisions.h"
#include "VarispeedHead.h"

#include <algorithm>
#include <cstdint>

namespace quillow
{

// The varispeed and reverse stages' positions, rates, flags and ramps for one sample.
struct VarispeedFrame
{
    RingTap tapA;
    RingTap tapB;
    float rateA; // effective rate of head A: its level under the brake
    float rateB;
    bool stopA; // current slice is a stop slice
    bool stopB; // previous slice was a stop slice
    bool brake;
    bool caughtUpA; // head A plays the repeat-stage output directly
    bool caughtUpB;
    float varispeedRamp; // head A against head B
    int reverseA;        // wrapped read positions of the reverse heads
    int reverseB;
    bool reversedA; // current slice reversed
    bool reversedB; // previous slice reversed
    float reverseRamp;

    template <typename Signal>
    QUILLOW_PER_SAMPLE Signal headOutput (bool stop, float rate, Signal blocked, bool caughtUp, Signal s,
                                          Signal read) const noexcept
    {
        if (stop)
            return brake ? rate * blocked : Signal {};
        return caughtUp ? s : read;
    }

    // s is this sample's repeat-stage output, already in the repeat ring.
    template <typename Channels, typename Signal = typename Channels::Signal>
    QUILLOW_PER_SAMPLE Signal render (const Channels& io, const RepeatRing& repeat, RepeatRing& varispeed,
                                      DcBlocker& blockerA, DcBlocker& blockerB, int writeIndex, Signal s) const noexcept
    {
        const Signal readA = tapA.read (io, repeat);
        const Signal blockedA = blockerA.process (io, readA);
        const Signal outA = headOutput (stopA, rateA, blockedA, caughtUpA, s, readA);
        const Signal readB = tapB.read (io, repeat);
        const Signal blockedB = blockerB.process (io, readB);
        const Signal outB = headOutput (stopB, rateB, blockedB, caughtUpB, s, readB);

        const Signal v = varispeedRamp * outA + (1.0f - varispeedRamp) * outB;
        io.store (varispeed.samples[writeIndex], v);

        const Signal backA = reversedA ? io.load (varispeed.samples[reverseA]) : v;
        const Signal backB = reversedB ? io.load (varispeed.samples[reverseB]) : v;
        return reverseRamp * backA + (1.0f - reverseRamp) * backB;
    }
};

// Varispeed heads (A plays the current slice, B the one before; a slow slice replays from its
// tick at the slow rate, a stop slice is silent or brakes) and the reverse heads that read the
// varispeed ring backwards from the slice tick. Shared by both channels.
struct VarispeedStage
{
    VarispeedHead headA; // rate: fixed at the last slice tick (the brake curve is not stored)
    VarispeedHead headB;
    float varispeedRamp;
    int32_t reverseHeadA;
    int32_t reverseHeadB;
    float reverseRamp;

    // Both reverse heads step back one sample per sample; int32 wrap-around is kept defined.
    static int32_t stepBack (int32_t position) noexcept
    {
        return static_cast<int32_t> (static_cast<uint32_t> (position) - 1u);
    }

    QUILLOW_PER_SAMPLE VarispeedFrame advance (bool sliceTick, float slicePhase, const SliceDecisions& slice,
                                               bool brake, float slowRate, int writeIndex) noexcept
    {
        VarispeedFrame f;
        f.brake = brake;
        f.stopA = slice.mode.isStop();
        f.stopB = slice.previousMode.isStop();

        if (sliceTick)
        {
            headB.rate = headA.rate;
            headA.rate = slice.mode.isSlow() ? slowRate : 1.0f;
        }

        // The brake curve takes the slice phase within 0..1: a phase outside it (the free clock
        // after a long drift) would otherwise give rates far above 1 that send the head and the
        // level running away.
        f.rateA = headA.rate;
        if (brake && f.stopA)
            f.rateA = f.stopB ? 0.0f : square (1.0f - std::min (std::max (slicePhase, 0.0f), 1.0f));

        // Head A restarts at the write position, except between two braked stop slices.
        const float writePosition = static_cast<float> (writeIndex);
        const bool restartA = sliceTick && !(brake && f.stopB && f.stopA);
        const float baseA = restartA ? writePosition : headA.position;
        const float baseB = sliceTick ? headA.position : headB.position;
        headA.position = baseA + f.rateA;
        f.rateB = brake && f.stopB ? 0.0f : headB.rate;
        headB.position = baseB + f.rateB;
        varispeedRamp = advanceRamp (varispeedRamp, sliceTick, kRampStep);

        f.tapA = RingTap::at (baseA);
        f.tapB = RingTap::at (baseB);
        f.caughtUpA = baseA >= writePosition - 0.5f && slice.mode.isNormal();
        f.caughtUpB = baseB >= writePosition - 0.5f && slice.previousMode.isNormal();
        f.varispeedRamp = varispeedRamp;

        const int32_t reverseBaseA = sliceTick ? writeIndex : reverseHeadA;
        const int32_t reverseBaseB = sliceTick ? reverseHeadA : reverseHeadB;
        reverseHeadA = stepBack (reverseBaseA);
        reverseHeadB = stepBack (reverseBaseB);
        reverseRamp = advanceRamp (reverseRamp, sliceTick, kRampStep);

        f.reverseA = RepeatRing::wrap (reverseBaseA);
        f.reverseB = RepeatRing::wrap (reverseBaseB);
        f.reversedA = slice.reverse > 0.5f;
        f.reversedB = slice.previousReverse > 0.5f;
        f.reverseRamp = reverseRamp;
        return f;
    }
};

} // namespace quillow
