#pragma once

namespace quillow
{

// One division lane: fires by its trigger or its own probability and loops a latched length
// of the rearranged ring that ends at a latched anchor.
struct DivisionVoice
{
    float previousTrigger;
    float active;          // 0 or 1
    float armed;           // trigger edge seen with Quantize on: fire at the next grid tick
    float byProbability;   // the last fire came from the lane's probability draw
    float gridLocked;      // cycles restart on the lane's grid while the host plays
    float length;          // loop length in samples (integral), latched at fire
    int anchor;            // loop window ends just before this capture position
    int counter;           // samples played in the current cycle
    float firstCycle;      // 1 from a fire until the first cycle end
    float direction;       // 1 from the first fire on; lanes play forward
};

} // namespace quillow
