#pragma once

#include "SliceMode.h"

namespace quillow
{

// What the current slice does: where it is read from (rearrange), how it plays and whether
// it is reversed. Decided at every slice tick.
struct SliceDecisions
{
    int offset;            // samples back from the capture index; 0 = live
    int previousOffset;    // source of the offset crossfade
    float offsetRamp;      // weight of offset against previousOffset
    SliceMode mode;
    SliceMode previousMode;
    float reverse;         // 0 or 1
};

} // namespace quillow
