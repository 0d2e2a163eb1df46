#pragma once

#include "BlockValues.h"
#include "DspMath.h"
#include "EngineConstants.h"

#include <algorithm>
#include <cstdint>

namespace quillow
{

// What the clocks tell every stage about one sample.
struct ClockOutputs
{
    bool sixteenthTick;        // a sixteenth-note boundary
    bool thirtySecondBoundary; // the sixteenth phase crossed 0.5 or wrapped
    bool sliceTick;            // a slice boundary
    float slicePhase;          // position within the slice, 0..1
    uint32_t gridTicks;        // bit per lane: the lane's grid boundary
    uint32_t cycleGrids;       // bit per lane: where a grid-locked lane ends its cycles

    static bool has (uint32_t lanes, int lane) noexcept { return ((lanes >> lane) & 1u) != 0u; }
    // Some lane may fire or end a grid-locked cycle on this sample.
    bool anyGridEvent() const noexcept { return (gridTicks | cycleGrids) != 0u; }
};

// The tempo clocks, shared by both channels. While the host plays, the sixteenth, slice and
// bar positions follow its beat phase; otherwise free-running accumulators advanced by the
// tempo alone take over. The accumulators run every sample and drop by one at every tick, so
// the free clock continues from the host's phase when the transport stops.
struct TempoClock
{
    // While the host plays, the free accumulators drop by one at every host tick, and a host
    // also ticks where no boundary is (every step back of its position by the rounding window
    // or more, as at many blocks when its tempo lies below 60 BPM and the engine extrapolates
    // at the clamped tempo). Unbounded, they could drift far below zero and then give no tick
    // for hours after the transport stops; held at -1 or above, the free clock resumes within
    // two sixteenths or slices. In normal playing they never go below -1, so nothing else
    // changes.
    static constexpr float kFreeClockFloor = -1.0f;

    // While the transport keeps playing, a host position at most this far (in sixteenths)
    // behind the position the previous sample used is the host's rounding, not a move: the
    // clock holds there until the host catches up. A 64th of a sixteenth (about 2 ms at 120 BPM)
    // is far below any real loop and far above any host's rounding of its position; a host that
    // rounds to 1/1920 or 1/960 of a quarter steps back by a hair at many block starts, which
    // would otherwise count as a boundary every time.
    static constexpr float kRoundingWindow = 0.015625f;

    float storedBeatPhase; // beat phase seen by the previous sample
    float phaseAge;        // samples since the beat phase last changed
    float usedPosition;    // sixteenth position the previous sample used
    bool wasPlaying;       // the previous sample was playing
    float sixteenthPhase;  // fractional sixteenth position (host clock)
    float freeSixteenth;   // free-running sixteenth accumulator
    float hostSlicePhase;  // fractional slice position (host clock)
    float freeSlice;       // free-running slice accumulator
    float hostBarPhase;    // fractional bar position (host clock)
    float freeBar;         // free-running bar accumulator
    float stepCounter;     // sixteenth ticks counted modulo 48

    QUILLOW_PER_SAMPLE ClockOutputs advance (const BlockValues& b, bool firstOfBlock) noexcept
    {
        ClockOutputs out;

        // Host position in sixteenths: the beat phase plus the samples since it last changed.
        // (The beat phase is a zone: it can only change on a call's first sample.)
        if (firstOfBlock && b.beatPhase != storedBeatPhase)
        {
            phaseAge = 0.0f;
            storedBeatPhase = b.beatPhase;
        }
        else
        {
            phaseAge = phaseAge + 1.0f;
        }
        const float elapsed = phaseAge * b.sixteenthIncrement;
        const float hostPosition = elapsed + b.sixteenthOffset;

        // Playing on from the previous sample, a position a hair behind the one used there holds
        // the clock: that position is used again and every phase keeps its value, so nothing
        // ticks. The distance is taken within the 48-sixteenth cycle, so a step back across the
        // cycle's end holds as well.
        const bool continuing = b.playing && wasPlaying;
        const float behind = usedPosition - hostPosition;
        const float behindInCycle = behind > 24.0f ? behind - 48.0f : (behind <= -24.0f ? behind + 48.0f : behind);
        const bool hold = continuing && behindInCycle > 0.0f && behindInCycle < kRoundingWindow;
        const float position = hold ? usedPosition : hostPosition;
        usedPosition = position;
        wasPlaying = b.playing;

        // Sixteenths and 32nds. Playing on, only a drop of the phase by more than the rounding
        // window is a boundary (the phase wrapped, or the host jumped back); at a transport start
        // any drop is.
        const float newSixteenthPhase =
            hold ? sixteenthPhase : (elapsed - floorOfPosition (hostPosition)) + b.sixteenthOffset;
        const bool tick = continuing  ? sixteenthPhase - newSixteenthPhase > kRoundingWindow
                          : b.playing ? sixteenthPhase > newSixteenthPhase
                                      : freeSixteenth + b.sixteenthIncrement >= 1.0f;
        freeSixteenth = std::max ((freeSixteenth - flag (tick)) + b.sixteenthIncrement, kFreeClockFloor);
        out.sixteenthTick = tick;
        out.thirtySecondBoundary =
            static_cast<int> (2.0f * newSixteenthPhase) != static_cast<int> (2.0f * sixteenthPhase);
        sixteenthPhase = newSixteenthPhase;

        // Slices.
        const float slicePosition = position * b.sliceScale;
        const float newHostSlicePhase = hold ? hostSlicePhase : slicePosition - floorOfPosition (slicePosition);
        out.sliceTick = continuing  ? hostSlicePhase - newHostSlicePhase > kRoundingWindow
                        : b.playing ? hostSlicePhase > newHostSlicePhase
                                    : freeSlice + b.sliceIncrement >= 1.0f;
        freeSlice = std::max ((freeSlice - flag (out.sliceTick)) + b.sliceIncrement, kFreeClockFloor);
        hostSlicePhase = newHostSlicePhase;
        out.slicePhase = b.playing ? hostSlicePhase : freeSlice;

        // Bars and the triplet grids (the free bar clock never follows the host).
        const float barPosition = position * 0.0625f;
        const float newHostBarPhase = hold ? hostBarPhase : barPosition - floorOfPosition (barPosition);
        const bool barWrap = freeBar + b.barIncrement >= 1.0f;
        const float newFreeBar = (freeBar - flag (barWrap)) + b.barIncrement;
        const float barNow = b.playing ? newHostBarPhase : newFreeBar;
        const float barBefore = b.playing ? hostBarPhase : freeBar;
        hostBarPhase = newHostBarPhase;
        freeBar = newFreeBar;
        uint32_t grids = 0u;
        if (static_cast<int> (12.0f * barNow) != static_cast<int> (12.0f * barBefore))
            grids |= 1u << kLane1_8T;
        if (static_cast<int> (6.0f * barNow) != static_cast<int> (6.0f * barBefore))
            grids |= 1u << kLane1_4T;

        // Straight and dotted grids count sixteenths: the host position while playing, the
        // 48-step counter otherwise (where 48 stands for 0). The counter counts every tick,
        // playing or not, and is never set from the host.
        if (tick)
        {
            const int step = b.playing ? static_cast<int> (position) % 48 : static_cast<int> (stepCounter + 1.0f);
            grids |= (1u << kLane1_32) | (1u << kLane1_16);
            if (step % 2 == 0)
                grids |= 1u << kLane1_8;
            if (step % 4 == 0)
                grids |= 1u << kLane1_4;
            if (step % 6 == 0)
                grids |= 1u << kLane1_4D;
            if (step % 8 == 0)
                grids |= 1u << kLane1_2;
            if (step % 16 == 0)
                grids |= 1u << kLane1_1;
            stepCounter = (1.0f - 48.0f * flag (stepCounter + 1.0f >= 48.0f)) + stepCounter;
        }
        out.gridTicks = grids;
        // The 1/32 lane fires on sixteenth ticks; its grid-locked cycles end on 32nd boundaries.
        out.cycleGrids = (grids & ~(1u << kLane1_32)) | (out.thirtySecondBoundary ? 1u << kLane1_32 : 0u);
        return out;
    }
};

} // namespace quillow
