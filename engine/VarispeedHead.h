#pragma once

#include <cstdint>

namespace quillow
{

// A fractional read head in the repeat ring. Its position is not wrapped; only the ring read
// reduces it.
struct VarispeedHead
{
    float rate;
    float position;
};

// Per channel: first-order DC blocker on a head's output, used for the tape brake.
struct DcBlocker
{
    float input;
    float output;
};

// Varispeed and reverse heads, shared by both channels. Head A plays the current slice, head B
// the slice before it; likewise for the two reverse heads.
struct VarispeedStage
{
    VarispeedHead headA;      // rate = the stored rate fixed at the last slice tick
    VarispeedHead headB;
    float ramp;               // weight of head A against head B
    float previousReverse;    // reverse flag of the previous slice
    int32_t reverseHeadA;
    int32_t reverseHeadB;
    float reverseRamp;
};

} // namespace quillow
