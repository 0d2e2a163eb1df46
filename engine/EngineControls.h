#pragma once

#include "EngineConstants.h"

namespace quillow
{

// The control zones: one float per control, written by the holder before each block and read
// once at the start of every compute call.
struct LaneControls
{
    float probability;
    float trigger;
};

struct EngineControls
{
    // Global
    float bpm;
    float stop;
    float fade;
    float stopMode;
    float quantize;
    float reverseProb;
    float mix;
    float rearrangeProb;
    float granularity;
    float slowProb;
    float slowAmount;
    float stopProb;
    float slow;
    // Pad
    float padX;
    float padY;
    float padTouch;
    float padHold;
    // Host (hidden): position within the host's 12-quarter cycle and transport state
    float beatPhase;
    float playing;
    // Division lanes, indexed by lane
    LaneControls lanes[kLaneCount];

    void resetToInitialValues() noexcept
    {
        bpm = 120.0f;
        stop = 0.0f;
        fade = 0.3f;
        stopMode = 1.0f;
        quantize = 0.0f;
        reverseProb = 0.0f;
        mix = 1.0f;
        rearrangeProb = 0.0f;
        granularity = 3.0f;
        slowProb = 0.0f;
        slowAmount = 0.885f;
        stopProb = 0.0f;
        slow = 0.0f;
        padX = 0.5f;
        padY = 0.0f;
        padTouch = 0.0f;
        padHold = 0.0f;
        beatPhase = 0.0f;
        playing = 0.0f;
        for (auto& lane : lanes)
            lane = { 0.0f, 0.0f };
    }
};

} // namespace quillow
