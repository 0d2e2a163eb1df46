#pragma once

namespace quillow
{

// Source choice and the repeat stage's crossfade state.
struct RepeatStage
{
    float sourceIndex;    // -1 none, 0..8 lane, 9/10 pad slot; starts at 0 after a reset
    float oldSource;      // voice faded out by the switch ramp, -1 for none
    float switchRamp;     // weight of the current voice against the old one
    float engageRamp;     // weight of the repeat against the rearranged signal
    int readPosition;     // current voice's read index, or the capture index when idle
};

} // namespace quillow
