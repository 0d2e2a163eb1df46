#pragma once

#include "BlockValues.h"
#include "EngineConstants.h"
#include "SampleRing.h"
#include "ZoneClamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillow
{

// The echo's per-sample values, shared by both channels.
struct EchoFrame
{
    uint32_t writeIndex;
    float send;      // pad send ramp x Fade
    int delay;       // whole samples of the echo delay
    float fraction;  // between the taps delay and delay + 1
    float mix;       // wet weight
};

// Shared part of the echo: the pad send ramp, the Fade, Mix and echo-time smoothers and the
// echo write position.
struct EchoBus
{
    uint32_t writeIndex;
    float sendRamp;
    float fadeSmoother;
    float mixSmoother;
    float delaySmoother;

    // A smoothed value snaps to its target once within 0.0001; the smoother keeps its own value.
    static float snapped(float smoother, float target) noexcept
    {
        return std::fabs(smoother - target) < 0.0001f ? target : smoother;
    }

    EchoFrame advance(bool padEngaged, const BlockValues& b, const EngineConstants& k) noexcept
    {
        EchoFrame f;
        f.writeIndex = writeIndex;

        const float sendStep = padEngaged ? sendRamp + kRampStep : sendRamp - kRampStep;
        sendRamp = std::min(std::max(sendStep, 0.0f), 1.0f);

        fadeSmoother = k.smoothPole * fadeSmoother + b.fadeInput;
        f.send = sendRamp * snapped(fadeSmoother, b.fade);

        // 0.75 beat, glided with a 1/20 s time constant.
        delaySmoother = k.echoTimePole * delaySmoother + b.echoTimeInput;
        const float delay = std::min(delaySmoother > 4.0f ? delaySmoother : 4.0f, 191996.0f);
        f.delay = static_cast<int>(delay);
        f.fraction = delay - std::floor(delay);

        mixSmoother = k.smoothPole * mixSmoother + b.mixInput;
        f.mix = snapped(mixSmoother, b.mix);
        return f;
    }

    void endSample() noexcept { ++writeIndex; }
};

// Per channel: a feedback echo line whose repeats pass a first-order low-pass and return at
// 0.45, and the dry/wet mix of the channel's output.
struct EchoTail
{
    EchoLine line;
    float lowpass;
    float history[2];   // echo read of the previous sample, and of the one before

    float process(const EchoFrame& f, const EngineConstants& k, float stageOutput, float dry) noexcept
    {
        lowpass = (history[0] + history[1] - k.lowpassPole * lowpass) * k.lowpassGain;
        line.write(f.writeIndex, stageOutput * f.send + 0.45f * lowpass);

        const uint32_t delay = static_cast<uint32_t>(f.delay);
        const float echo = (1.0f - f.fraction) * line.at(f.writeIndex - delay) +
                           f.fraction * line.at(f.writeIndex - (delay + 1u));
        history[1] = history[0];
        history[0] = echo;

        return (echo + stageOutput) * f.mix + (1.0f - f.mix) * dry;
    }
};

} // namespace quillow
