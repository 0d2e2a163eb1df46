#pragma once

#include "DspMath.h"
#include "SampleRing.h"

namespace quillow
{

// A lane or pad slot as the repeat stage reads it, in this sample's values.
struct VoiceView
{
    int counter;
    int anchor; // the loop window ends just before this capture position
    int length;
    float direction; // forward when > 0
    float firstCycle;
};

// Where a voice reads the rearranged ring this sample.
struct VoiceTaps
{
    int loop;              // the loop read
    int partner;           // what follows the window (forward) or precedes it (backward)
    bool restartCrossfade; // first 128 samples of a cycle after the first
    float restartRamp;     // weight of the loop read against the partner

    QUILLOW_PER_SAMPLE static VoiceTaps of (const VoiceView& v) noexcept
    {
        VoiceTaps t;
        if (v.direction > 0.0f)
        {
            t.loop = CaptureRing::wrap (v.anchor - v.length + v.counter);
            t.partner = CaptureRing::wrap (v.anchor + v.counter);
        }
        else
        {
            t.loop = CaptureRing::wrap (v.anchor - 1 - v.counter);
            t.partner = CaptureRing::wrap (v.anchor - v.length - v.counter - 1);
        }
        t.restartCrossfade = v.firstCycle < 0.5f && v.counter < 128;
        t.restartRamp = static_cast<float> (v.counter) / 128.0f;
        return t;
    }

    template <typename Channels, typename Signal = typename Channels::Signal>
    QUILLOW_PER_SAMPLE Signal read (const Channels& io, const CaptureRing& ring) const noexcept
    {
        if (!restartCrossfade)
            return io.load (ring.samples[loop]);
        return (1.0f - restartRamp) * io.load (ring.samples[partner]) + restartRamp * io.load (ring.samples[loop]);
    }
};

} // namespace quillow
