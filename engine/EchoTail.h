#pragma once

#include "DspMath.h"
#include "EchoBus.h"
#include "EchoLine.h"
#include "StereoSample.h"

namespace quillow
{

// Each channel's feedback echo line, whose repeats pass a first-order low-pass and return at
// 0.45, and the dry/wet mix of the output.
struct EchoTail
{
    EchoLine line;
    StereoSample lowpass;
    StereoSample history[2]; // echo read of the previous sample, and of the one before

    template <typename Channels, typename Signal = typename Channels::Signal>
    QUILLOW_PER_SAMPLE Signal process (const Channels& io, const EchoFrame& f, Signal stageOutput, Signal dry) noexcept
    {
        const Signal filtered =
            (io.load (history[0]) + io.load (history[1]) - f.lowpassPole * io.load (lowpass)) * f.lowpassGain;
        io.store (lowpass, filtered);
        io.store (line.at (f.writeIndex), stageOutput * f.send + 0.45f * filtered);

        const Signal echo =
            (1.0f - f.fraction) * io.load (line.at (f.tapNear)) + f.fraction * io.load (line.at (f.tapFar));
        io.store (history[1], io.load (history[0]));
        io.store (history[0], echo);

        return (echo + stageOutput) * f.mix + (1.0f - f.mix) * dry;
    }
};

} // namespace quillow
