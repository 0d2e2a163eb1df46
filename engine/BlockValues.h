#pragma once

#include "EngineConstants.h"
#include "EngineControls.h"

namespace quillow
{

// Per-lane values of a block.
struct LaneBlock
{
    float probability;
    float trigger; // raw zone value
    bool released; // trigger < 0.5
    float length;  // loop length in samples for a fire in this block
};

// Pad values of a block: gate, arming and the cell chosen by X and Y.
struct PadBlock
{
    float gate;      // Hold if Hold > Touch, else Touch (raw)
    bool held;       // gate >= 0.5
    bool released;   // gate < 0.5
    float armValue;  // 1: fire on the next sixteenth tick, 2: fire at once
    float cellCode;  // names the cell and the half of the pad
    float direction; // -1 left half (backward), +1 right half
    int fullLength;  // samples of the cell's note value
    int length;      // fullLength divided by 1, 2, 4 or 8 (row)
};

// Everything derived from the zones once at the start of a compute call.
struct BlockValues
{
    // Clocks
    bool playing;
    float bpm;
    float beatPhase;
    float sixteenthOffset;
    float sixteenthIncrement;
    float sliceCount;
    float sliceScale;
    float sliceIncrement;
    float barIncrement;
    float sliceLength;
    bool quantiseOn;
    bool quantiseOff; // not simply !quantiseOn: at exactly 0.5 both are false

    LaneBlock lanes[kLaneCount];
    PadBlock pad;

    // Slice decisions and varispeed
    float rearrangeProbability;
    float stopProbability;
    float slowProbability;
    float reverseProbability;
    bool stopButton;
    bool slowButton;
    bool brake;
    float slowRate;

    // Echo and mix (with the constants the smoothers and the low-pass use every sample)
    float smoothPole;
    float echoTimePole;
    float lowpassPole;
    float lowpassGain;
    float fade;
    float fadeInput;
    float mix;
    float mixInput;
    float echoTimeInput;
};

BlockValues readBlockValues (const EngineControls& controls, const EngineConstants& constants) noexcept;

} // namespace quillow
