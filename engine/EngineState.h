#pragma once

#include "DivisionVoice.h"
#include "EchoTail.h"
#include "EngineConstants.h"
#include "NoiseGenerator.h"
#include "PadVoice.h"
#include "RepeatStage.h"
#include "SampleRing.h"
#include "SliceDecisions.h"
#include "TempoClock.h"
#include "VarispeedHead.h"

namespace quillow
{

// Everything that both channels share: indices, clocks, the generator and every decision.
// Cleared as a whole by instanceClear.
struct SharedState
{
    WriteIndices writeIndices;
    TempoClock clock;
    NoiseGenerator noise;
    DivisionVoice lanes[kLaneCount];
    XYPad pad;
    RepeatStage repeat;
    SliceDecisions slice;
    VarispeedStage varispeed;
    EchoBus echo;
};

// The signal path: rings and filter states, each holding the two channels side by side.
struct SignalPath
{
    // Zeroed by instanceConstants only.
    CaptureRing raw;
    CaptureRing rearranged;
    RepeatRing repeat;
    RepeatRing varispeed;
    // Cleared by instanceClear.
    EchoTail echo;
    DcBlocker blockerA;
    DcBlocker blockerB;
};

} // namespace quillow
