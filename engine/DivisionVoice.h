#pragma once

#include "BlockValues.h"
#include "DspMath.h"
#include "RandomGenerator.h"

namespace quillow
{

// What the lanes share in a sample.
struct LaneContext
{
    bool playing;
    bool quantiseOn;
    bool quantiseOff;
    int startAnchor;
    const RandomGenerator::Draws* draws;
};

// One division lane. It fires by its trigger (at once, or at its next grid tick with Quantize
// on) or, while idle, at its grid tick by its own probability; it then loops a latched length
// of the rearranged ring ending at a latched anchor until its trigger is released (manual fire)
// or a re-draw at a cycle end fails (probability fire).
struct DivisionVoice
{
    float previousTrigger;
    float active;        // 0 or 1
    float armed;         // trigger edge seen with Quantize on: fire at the next grid tick
    float byProbability; // the last fire came from the lane's probability draw
    float gridLocked;    // cycles restart on the lane's grid while the host plays
    float length;        // loop length in samples (integral), latched at fire
    int anchor;          // loop window ends just before this capture position
    int counter;         // samples played in the current cycle (its cycle position once stepped)
    float firstCycle;    // 1 from a fire until the first cycle end
    float direction;     // 1 from the first fire on; lanes play forward

    // Fire, release, cycle end and re-draw for this sample. Leaves counter at the cycle
    // position that the repeat stage reads; the counter then gains one at the end of the sample
    // while the lane is active or fading out (see LaneSchedule).
    QUILLOW_PER_SAMPLE void step (int lane, const LaneBlock& b, bool gridTick, bool cycleGrid,
                                  const LaneContext& ctx) noexcept
    {
        const bool edge = b.trigger > previousTrigger;
        previousTrigger = b.trigger;

        const float armedNow = ctx.quantiseOn && edge ? 1.0f : armed;
        const bool fireByArm = armedNow > 0.5f && gridTick;
        const bool fireNow = edge && ctx.quantiseOff;
        const bool fireByProbability =
            active < 0.5f && !fireNow && gridTick && b.probability > ctx.draws->u (draw::laneFire (lane));
        const bool fire = fireNow || fireByArm || fireByProbability;

        if (fire)
        {
            length = b.length;
            byProbability = flag (fireByProbability);
            gridLocked = flag ((fireByProbability || fireByArm) && ctx.playing);
        }

        const float tentative = b.released && byProbability < 0.5f ? 0.0f : (fire ? 1.0f : active);

        const float played = static_cast<float> (counter);
        const bool cycleDone =
            ctx.playing && gridLocked > 0.5f ? (played >= length + length || cycleGrid) : played >= length;
        const bool cycleEnd = tentative > 0.5f && !fire && cycleDone;
        const bool stopByRedraw =
            cycleEnd && byProbability > 0.5f && ctx.draws->u (draw::laneRedraw (lane)) >= b.probability;

        active = stopByRedraw ? 0.0f : tentative;
        if (stopByRedraw)
            byProbability = 0.0f;
        armed = fireByArm ? 0.0f : armedNow; // an arm waits for the grid tick, whatever happens meanwhile
        firstCycle = fire ? 1.0f : (cycleEnd ? 0.0f : firstCycle);
        if (fire)
        {
            anchor = ctx.startAnchor;
            direction = 1.0f;
        }
        if (fire || cycleEnd)
            counter = 0;
    }

    // The counter at which a playing lane ends its cycle between grid events: its length, or
    // twice its length when it is grid-locked while the host plays. (The counter and the
    // integral length compare the same as floats and as ints.)
    QUILLOW_PER_SAMPLE int cycleLimit (bool playing) const noexcept
    {
        return static_cast<int> (playing && gridLocked > 0.5f ? length + length : length);
    }

    // The same update as step, for an active lane on a sample without a trigger edge and
    // without its grid tick or cycle grid: only a release or a cycle end can happen.
    QUILLOW_PER_SAMPLE void continueLoop (int lane, const LaneBlock& b, bool playing,
                                          const RandomGenerator::Draws& draws) noexcept
    {
        if (b.released && byProbability < 0.5f)
        {
            active = 0.0f;
            return;
        }
        const float played = static_cast<float> (counter);
        const bool cycleEnd = playing && gridLocked > 0.5f ? played >= length + length : played >= length;
        if (!cycleEnd)
            return;
        if (byProbability > 0.5f && draws.u (draw::laneRedraw (lane)) >= b.probability)
        {
            active = 0.0f;
            byProbability = 0.0f;
        }
        firstCycle = 0.0f;
        counter = 0;
    }
};

} // namespace quillow
