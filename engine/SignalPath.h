#pragma once

#include "DcBlocker.h"
#include "EchoTail.h"
#include "SampleRing.h"

namespace quillow
{

// The signal path: rings and filter states, each holding the two channels side by side.
struct SignalPath
{
    // Zeroed by instanceConstants only.
    CaptureRing raw;
    CaptureRing rearranged;
    RepeatRing repeat;
    RepeatRing varispeed;
    // Cleared by instanceClear.
    EchoTail echoTail;
    DcBlocker blockerA;
    DcBlocker blockerB;
};

} // namespace quillow
