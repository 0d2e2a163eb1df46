#pragma once

#include "DivisionVoice.h"
#include "EchoBus.h"
#include "EngineConstants.h"
#include "RandomGenerator.h"
#include "RepeatStage.h"
#include "SliceDecisions.h"
#include "TempoClock.h"
#include "VarispeedStage.h"
#include "WriteIndices.h"
#include "XYPad.h"

namespace quillow
{

// Everything that both channels share: indices, clocks, the generator and every decision.
// Cleared as a whole by instanceClear.
struct SharedState
{
    WriteIndices writeIndices;
    TempoClock tempoClock;
    RandomGenerator generator;
    DivisionVoice lanes[kLaneCount];
    XYPad pad;
    RepeatStage repeatStage;
    SliceDecisions sliceDecisions;
    VarispeedStage varispeedStage;
    EchoBus echoBus;
};

} // namespace quillow
