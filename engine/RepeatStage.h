#pragma once

#include "DspMath.h"
#include "SampleRing.h"
#include "VoiceTaps.h"

#include <algorithm>
#include <cmath>

namespace quillow
{

// The repeat stage's decisions for one sample, shared by both channels.
struct RepeatFrame
{
    bool engaged;
    bool mixOld; // the old voice is still fading out
    float switchRamp;
    float engageRamp;
    VoiceTaps current;
    VoiceTaps old;

    // Blends the heard voice (crossfaded with the voice it replaced) with the rearranged
    // signal r by the engage ramp.
    template <typename Channels, typename Signal = typename Channels::Signal>
    QUILLOW_PER_SAMPLE Signal render (const Channels& io, const CaptureRing& rearranged, Signal r) const noexcept
    {
        Signal repeat {};
        if (engaged)
        {
            const Signal currentValue = current.read (io, rearranged);
            const Signal oldValue = mixOld ? old.read (io, rearranged) : currentValue;
            repeat = switchRamp * currentValue + (1.0f - switchRamp) * oldValue;
        }
        return (1.0f - engageRamp) * r + engageRamp * repeat;
    }
};

// Source choice and the crossfade state of the repeat stage. The source index is -1 for none,
// 0..8 for a lane and 9 or 10 for a pad slot.
struct RepeatStage
{
    static constexpr float kNone = -1.0f;

    float sourceIndex;    // starts at 0 (not none) after a reset
    float oldSourceIndex; // voice faded out by the switch ramp, -1 for none
    float switchRamp;     // weight of the current voice against the old one
    float engageRamp;     // weight of the repeat against the rearranged signal
    int readPosition;     // current voice's loop read, or the capture write index when idle

    static int voiceIndex (float source) noexcept
    {
        return static_cast<int> (std::min (std::max (source, 0.0f), 10.0f));
    }

    // Chooses this sample's source and advances the switch and engage ramps.
    QUILLOW_PER_SAMPLE void select (bool engaged, float candidate) noexcept
    {
        const float previous = sourceIndex;
        const bool switched = engaged && previous > -0.5f && std::fabs (candidate - previous) > 0.5f;
        const bool fromNone = engaged && previous < -0.5f;

        sourceIndex = engaged ? candidate : kNone;
        oldSourceIndex = switched ? previous : (engaged ? oldSourceIndex : kNone);
        switchRamp = std::min ((switched ? 0.0f : (fromNone ? 1.0f : switchRamp)) + kRampStep, 1.0f);
        const float engageStep = engaged ? engageRamp + kRampStep : engageRamp - kRampStep;
        engageRamp = std::min (std::max (engageStep, 0.0f), 1.0f);
    }

    // The voice that counts on while the switch ramp fades it out, or -1. Source indices are
    // whole numbers, so this is the voice equal to the old source.
    int fadingVoice() const noexcept { return switchRamp < 1.0f ? static_cast<int> (oldSourceIndex) : -1; }

    // viewOf(source index) gives the voice's fields in this sample's values.
    template <typename ViewOf>
    QUILLOW_PER_SAMPLE RepeatFrame frame (bool engaged, int captureIndex, const ViewOf& viewOf) noexcept
    {
        RepeatFrame f {};
        f.engaged = engaged;
        f.mixOld = oldSourceIndex > -0.5f && switchRamp < 1.0f;
        f.switchRamp = switchRamp;
        f.engageRamp = engageRamp;
        if (engaged)
        {
            f.current = VoiceTaps::of (viewOf (sourceIndex));
            if (f.mixOld)
                f.old = VoiceTaps::of (viewOf (oldSourceIndex));
        }
        readPosition = engaged ? f.current.loop : captureIndex;
        return f;
    }
};

} // namespace quillow
