#pragma once

namespace quillow
{

// Clock state shared by both channels: the host-derived phases and the free-running
// accumulators that take over while the host is not playing.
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
};

// Where both channels write this sample: the capture rings and the repeat rings.
struct WriteIndices
{
    int capture;
    int repeat;
};

} // namespace quillow
