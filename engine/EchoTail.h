#pragma once

#include "SampleRing.h"

#include <cstdint>

namespace quillow
{

// Shared part of the echo: the pad send ramp, the Fade, Mix and echo-time smoothers and the
// echo write position.
struct EchoBus
{
    uint32_t writeIndex;
    float sendRamp;
    float fadeSmoother;
    float mixSmoother;
    float delaySmoother;
};

// Per channel: the feedback echo line with its 4500 Hz low-pass and the last two echo reads.
struct EchoTail
{
    EchoLine line;
    float lowpass;
    float history[2];   // echo read of the previous sample, and of the one before
};

} // namespace quillow
