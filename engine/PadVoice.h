#pragma once

#include "BlockValues.h"
#include "DspMath.h"

namespace quillow
{

// One of the pad's two alternating slots, as the repeat stage reads it.
struct PadVoice
{
    float active;
    int anchor;
    int length;
    int counter;     // the cycle position once stepped
    float direction; // -1 backward, +1 forward
    float firstCycle;

    // A playing slot restarts its loop after exactly its length.
    QUILLOW_PER_SAMPLE void cycle() noexcept
    {
        if (active > 0.5f && counter >= length)
        {
            counter = 0;
            firstCycle = 0.0f;
        }
    }

    QUILLOW_PER_SAMPLE void step (bool fireHere, bool stopHere, const PadBlock& b, int windowEnd) noexcept
    {
        if (fireHere)
        {
            anchor = windowEnd;
            length = b.length;
            direction = b.direction;
        }
        active = fireHere ? 1.0f : (stopHere ? 0.0f : active);
        const bool cycleEnd = active > 0.5f && counter >= length && !fireHere;
        if (fireHere || cycleEnd)
            counter = 0;
        firstCycle = fireHere ? 1.0f : (cycleEnd ? 0.0f : firstCycle);
    }

    QUILLOW_PER_SAMPLE void advanceCounter (bool fadingOut) noexcept
    {
        if (active > 0.5f || fadingOut)
            ++counter;
    }
};

} // namespace quillow
