#pragma once

#include "BlockValues.h"
#include "EngineConstants.h"
#include "ZoneClamp.h"

#include <cmath>

namespace quillow
{

// What the clocks tell every stage about one sample.
struct ClockOutputs
{
    bool sixteenthTick;        // a sixteenth-note boundary
    bool thirtySecondBoundary; // the sixteenth phase crossed 0.5 or wrapped
    bool sliceTick;            // a slice boundary
    float slicePhase;          // position within the slice, 0..1
    bool gridTick[kLaneCount]; // the lane's grid boundary
    bool cycleGrid[kLaneCount];// where a grid-locked lane ends its cycles

    // Any lane may act on this sample (outside the first sample of a block).
    bool anyGridEvent() const noexcept { return sixteenthTick || gridTick[kLane1_8T] || gridTick[kLane1_4T] || thirtySecondBoundary; }
};

// The tempo clocks, shared by both channels. While the host plays, the sixteenth, slice and
// bar positions follow its beat phase; otherwise free-running accumulators advanced by the
// tempo alone take over. The accumulators run every sample and drop by one at every tick, so
// the free clock continues from the host's phase when the transport stops.
struct TempoClock
{
    float storedBeatPhase;   // beat phase seen by the previous sample
    float phaseAge;          // samples since the beat phase last changed
    float sixteenthPhase;    // fractional sixteenth position (host clock)
    float freeSixteenth;     // free-running sixteenth accumulator
    float hostSlicePhase;    // fractional slice position (host clock)
    float freeSlice;         // free-running slice accumulator
    float hostBarPhase;      // fractional bar position (host clock)
    float freeBar;           // free-running bar accumulator
    float stepCounter;       // sixteenth ticks counted modulo 48

    ClockOutputs advance(const BlockValues& b) noexcept
    {
        ClockOutputs out;

        // Host position in sixteenths: the beat phase plus the samples since it last changed.
        phaseAge = b.beatPhase == storedBeatPhase ? phaseAge + 1.0f : 0.0f;
        storedBeatPhase = b.beatPhase;
        const float elapsed = phaseAge * b.sixteenthIncrement;
        const float position = elapsed + b.sixteenthOffset;

        // Sixteenths and 32nds.
        const float newSixteenthPhase = (elapsed - std::floor(position)) + b.sixteenthOffset;
        out.sixteenthTick = b.playing ? sixteenthPhase > newSixteenthPhase
                                      : freeSixteenth + b.sixteenthIncrement >= 1.0f;
        freeSixteenth = (freeSixteenth - flag(out.sixteenthTick)) + b.sixteenthIncrement;
        out.thirtySecondBoundary =
            static_cast<int>(2.0f * newSixteenthPhase) != static_cast<int>(2.0f * sixteenthPhase);
        sixteenthPhase = newSixteenthPhase;

        // Slices.
        const float slicePosition = position * b.sliceScale;
        const float newHostSlicePhase = slicePosition - std::floor(slicePosition);
        out.sliceTick = b.playing ? hostSlicePhase > newHostSlicePhase : freeSlice + b.sliceIncrement >= 1.0f;
        freeSlice = (freeSlice - flag(out.sliceTick)) + b.sliceIncrement;
        hostSlicePhase = newHostSlicePhase;
        out.slicePhase = b.playing ? hostSlicePhase : freeSlice;

        // Bars and the triplet grids (the free bar clock never follows the host).
        const float barPosition = position * 0.0625f;
        const float newHostBarPhase = barPosition - std::floor(barPosition);
        const bool barWrap = freeBar + b.barIncrement >= 1.0f;
        const float newFreeBar = (freeBar - flag(barWrap)) + b.barIncrement;
        const float barNow = b.playing ? newHostBarPhase : newFreeBar;
        const float barBefore = b.playing ? hostBarPhase : freeBar;
        const bool quarterTriplet = static_cast<int>(6.0f * barNow) != static_cast<int>(6.0f * barBefore);
        const bool eighthTriplet = static_cast<int>(12.0f * barNow) != static_cast<int>(12.0f * barBefore);
        hostBarPhase = newHostBarPhase;
        freeBar = newFreeBar;

        // Straight and dotted grids count sixteenths: the host position while playing, the
        // 48-step counter otherwise (48 stands for 0).
        const int step = b.playing ? static_cast<int>(position) % 48 : static_cast<int>(stepCounter + 1.0f);
        const bool tick = out.sixteenthTick;
        out.gridTick[kLane1_32] = tick;
        out.gridTick[kLane1_16] = tick;
        out.gridTick[kLane1_8T] = eighthTriplet;
        out.gridTick[kLane1_8] = tick && step % 2 == 0;
        out.gridTick[kLane1_4T] = quarterTriplet;
        out.gridTick[kLane1_4] = tick && step % 4 == 0;
        out.gridTick[kLane1_4D] = tick && step % 6 == 0;
        out.gridTick[kLane1_2] = tick && step % 8 == 0;
        out.gridTick[kLane1_1] = tick && step % 16 == 0;
        for (int lane = 0; lane < kLaneCount; ++lane)
            out.cycleGrid[lane] = out.gridTick[lane];
        out.cycleGrid[kLane1_32] = out.thirtySecondBoundary;

        // The counter counts every tick, playing or not, and is never set from the host.
        if (tick)
            stepCounter = (1.0f - 48.0f * flag(stepCounter + 1.0f >= 48.0f)) + stepCounter;
        return out;
    }
};

// Where both channels write this sample: the capture rings and the repeat rings.
struct WriteIndices
{
    int capture;
    int repeat;

    WriteIndices advance() noexcept
    {
        const WriteIndices now = *this;
        capture = capture + 1 == kCaptureRingSize ? 0 : capture + 1;
        repeat = repeat + 1 == kRepeatRingSize ? 0 : repeat + 1;
        return now;
    }
};

} // namespace quillow
