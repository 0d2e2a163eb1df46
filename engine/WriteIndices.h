#pragma once

#include "DspMath.h"
#include "EngineConstants.h"

namespace quillow
{

// Where both channels write this sample: the capture rings and the repeat rings.
struct WriteIndices
{
    int capture;
    int repeat;

    QUILLOW_PER_SAMPLE WriteIndices advance() noexcept
    {
        const WriteIndices now = *this;
        capture = capture + 1 == kCaptureRingSize ? 0 : capture + 1;
        repeat = repeat + 1 == kRepeatRingSize ? 0 : repeat + 1;
        return now;
    }
};

} // namespace quillow
