#pragma once

#include "DspMath.h"
#include "StereoSample.h"

namespace quillow
{

// First-order DC blocker on a head's output (each channel its own), heard only under the tape
// brake.
struct DcBlocker
{
    StereoSample input;
    StereoSample output;

    template <typename Channels, typename Signal = typename Channels::Signal>
    QUILLOW_PER_SAMPLE Signal process (const Channels& io, Signal x) noexcept
    {
        const Signal y = (x - io.load (input)) + 0.995f * io.load (output);
        io.store (input, x);
        io.store (output, y);
        return y;
    }
};

} // namespace quillow
