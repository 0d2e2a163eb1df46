#pragma once

#include "BlockValues.h"
#include "DspMath.h"
#include "EngineConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillow
{

// The echo's per-sample values, shared by both channels.
struct EchoFrame
{
    uint32_t writeIndex;
    uint32_t tapNear; // delay samples back
    uint32_t tapFar;  // delay + 1 samples back
    float send;       // pad send ramp x Fade
    float fraction;   // between the two taps
    float mix;        // wet weight
    float lowpassPole;
    float lowpassGain;
};

// Shared part of the echo: the pad send ramp, the Fade, Mix and echo-time smoothers and the
// echo write position.
struct EchoBus
{
    uint32_t writeIndex;
    float sendRamp;
    float fadeSmoother;
    float mixSmoother;
    float echoTimeSmoother;

    // A smoothed value snaps to its target once within 0.0001; the smoother keeps its own value.
    QUILLOW_PER_SAMPLE static float snapped (float smoother, float target) noexcept
    {
        return std::fabs (smoother - target) < 0.0001f ? target : smoother;
    }

    QUILLOW_PER_SAMPLE EchoFrame advance (bool padEngaged, const BlockValues& b) noexcept
    {
        EchoFrame f;
        f.writeIndex = writeIndex;

        const float sendStep = padEngaged ? sendRamp + kRampStep : sendRamp - kRampStep;
        sendRamp = std::min (std::max (sendStep, 0.0f), 1.0f);

        fadeSmoother = b.smoothPole * fadeSmoother + b.fadeInput;
        f.send = sendRamp * snapped (fadeSmoother, b.fade);

        // 0.75 beat, glided with a 1/20 s time constant.
        echoTimeSmoother = b.echoTimePole * echoTimeSmoother + b.echoTimeInput;
        const float delay = std::min (echoTimeSmoother > 4.0f ? echoTimeSmoother : 4.0f, 191996.0f);
        const float whole = floorOfPosition (delay);
        const uint32_t samples = static_cast<uint32_t> (whole);
        f.fraction = delay - whole;
        f.tapNear = writeIndex - samples;
        f.tapFar = writeIndex - (samples + 1u);

        mixSmoother = b.smoothPole * mixSmoother + b.mixInput;
        f.mix = snapped (mixSmoother, b.mix);
        f.lowpassPole = b.lowpassPole;
        f.lowpassGain = b.lowpassGain;
        return f;
    }

    void endSample() noexcept { ++writeIndex; }
};

} // namespace quillow
