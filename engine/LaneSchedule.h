#pragma once

#include "DivisionVoice.h"
#include "DspMath.h"
#include "EngineConstants.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace quillow
{

// Book-keeping for the nine lanes within one compute call, so that a sample on which no lane
// can change costs next to nothing:
// - every counting lane (active, or fading out as the repeat stage's old source) gains one per
//   sample, so the counters are added up lazily: a lane's counter is its stored value plus the
//   samples elapsed since the set of counting lanes last changed;
// - an active lane between grid events can only end a cycle, which happens when its counter
//   reaches its cycle limit, so each active lane is visited only on that sample.
// Counters are stored exactly before any lane update reads them and at the end of the call.
struct LaneSchedule
{
    uint32_t counting = 0u;     // lanes counting since the last flush
    int elapsed = 0;            // samples counted since the last flush
    int nextCycleEnd = INT_MAX; // sample index of the next possible cycle end

    static bool has (uint32_t lanes, int lane) noexcept { return ((lanes >> lane) & 1u) != 0u; }

    QUILLOW_PER_SAMPLE int counterOf (const DivisionVoice& voice, int lane) const noexcept
    {
        return voice.counter + (has (counting, lane) ? elapsed : 0);
    }

    QUILLOW_PER_SAMPLE void flush (DivisionVoice (&lanes)[kLaneCount]) noexcept
    {
        if (elapsed == 0)
            return;
        for (uint32_t pending = counting; pending != 0u; pending &= pending - 1u)
            lanes[__builtin_ctz (pending)].counter += elapsed;
        elapsed = 0;
    }

    // End of sample i: the lanes in nowCounting gain one.
    QUILLOW_PER_SAMPLE void count (DivisionVoice (&lanes)[kLaneCount], uint32_t nowCounting) noexcept
    {
        if (nowCounting != counting)
        {
            flush (lanes);
            counting = nowCounting;
        }
        ++elapsed;
    }

    // After the lanes were updated on sample i (counters flushed): when each active lane's next
    // cycle end can come. Its counter, as the next samples see it, is counter + 1, + 2, ...
    QUILLOW_PER_SAMPLE void planCycleEnds (const DivisionVoice (&lanes)[kLaneCount], uint32_t active, bool playing,
                                           int sample) noexcept
    {
        nextCycleEnd = INT_MAX;
        for (uint32_t pending = active; pending != 0u; pending &= pending - 1u)
        {
            const DivisionVoice& voice = lanes[__builtin_ctz (pending)];
            const int samplesLeft = std::max (voice.cycleLimit (playing) - voice.counter, 1);
            nextCycleEnd = std::min (nextCycleEnd, sample + samplesLeft);
        }
    }
};

} // namespace quillow
