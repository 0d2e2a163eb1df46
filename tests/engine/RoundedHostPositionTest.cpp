// The tempo clocks against hosts that round their play position. A host reports the position of
// each block's start rounded to a tick (1/1920 or 1/960 of a quarter), sometimes a tick off, so a
// block often starts a hair behind the position the clock extrapolated to. Every boundary must
// still come once, near its grid line; real jumps back still count.
//
// The clock is driven directly with the block values the engine derives from its zones, so that
// every tick and phase can be seen sample by sample.

#include "BlockValues.h"
#include "EngineControls.h"
#include "TempoClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace quillow;

constexpr int kRate = 48000;

double samplesPerQuarter (double bpm)
{
    return 60.0 * kRate / bpm;
}

// A transport that plays from `startQuarters` at `bpm` and reports each block's start rounded to
// 1/ticksPerQuarter of a quarter, off by up to `jitterTicks` ticks either way. The processor
// reduces the position to the 12-quarter cycle in double precision and stores a float.
struct RoundingHost
{
    double bpm;
    double startQuarters;
    int ticksPerQuarter; // 0: exact positions
    int jitterTicks;
    uint32_t random = 12345u;

    double exactQuarters (size_t sample) const { return startQuarters + double (sample) / samplesPerQuarter (bpm); }

    float beatPhaseAt (size_t sample)
    {
        double q = exactQuarters (sample);
        if (ticksPerQuarter > 0)
        {
            random = random * 1664525u + 1013904223u;
            const int offset = jitterTicks == 0 ? 0 : int (random >> 16) % (2 * jitterTicks + 1) - jitterTicks;
            q = (std::round (q * ticksPerQuarter) + offset) / ticksPerQuarter;
        }
        return float (q - 12.0 * std::floor (q / 12.0));
    }
};

// The engine's per-block values for a playing host at `bpm`.
BlockValues playingBlock (double bpm, float granularity, float beatPhase)
{
    EngineControls controls {};
    controls.resetToInitialValues();
    controls.bpm = float (bpm);
    controls.granularity = granularity;
    controls.playing = 1.0f;
    controls.beatPhase = beatPhase;
    EngineConstants constants {};
    constants.sixteenthStepPerBpm = float (4.0 / 60.0 / kRate);
    constants.barStepPerBpm = float (1.0 / 240.0 / kRate);
    return readBlockValues (controls, constants);
}

// Runs a fresh clock for `samples` samples and hands each sample's outputs to `visit(sample,
// outputs)`; `blockStart(sample)` says where blocks begin and `beatPhase(sample)` what the host
// reports there.
template <typename BlockStart, typename BeatPhase, typename Visit>
void runClock (double bpm, float granularity, size_t samples, BlockStart blockStart, BeatPhase beatPhase, Visit visit)
{
    TempoClock clock {};
    BlockValues block = playingBlock (bpm, granularity, 0.0f);
    for (size_t i = 0; i < samples; ++i)
    {
        const bool first = i == 0 || blockStart (i);
        if (first)
        {
            // Only the beat phase changes from block to block.
            const float phase = beatPhase (i);
            if (i == 0 || phase != block.beatPhase)
                block = playingBlock (bpm, granularity, phase);
        }
        visit (i, clock.advance (block, first));
    }
}

// The clock outputs of a run at the samples where something happened.
struct ClockEvents
{
    size_t samples = 0;
    std::vector<size_t> at;
    std::vector<ClockOutputs> outputs;

    void operator() (size_t i, const ClockOutputs& out)
    {
        samples = i + 1;
        if (out.sixteenthTick || out.sliceTick || out.anyGridEvent())
        {
            at.push_back (i);
            outputs.push_back (out);
        }
    }
};

// Every kind of boundary the clocks give, with the spacing of its grid lines in quarters
// (lines at whole multiples of it, counted from the host's zero).
struct EventKind
{
    const char* name;
    bool (*happens) (const ClockOutputs&);
    double spacing; // quarters; 0: the slice length of the case
};

const EventKind kEventKinds[] = {
    { "sixteenth tick", [] (const ClockOutputs& o) { return o.sixteenthTick; }, 0.25 },
    { "slice tick", [] (const ClockOutputs& o) { return o.sliceTick; }, 0.0 },
    { "32nd boundary", [] (const ClockOutputs& o) { return o.thirtySecondBoundary; }, 0.125 },
    { "1/8T tick", [] (const ClockOutputs& o) { return ClockOutputs::has (o.gridTicks, kLane1_8T); }, 1.0 / 3.0 },
    { "1/4T tick", [] (const ClockOutputs& o) { return ClockOutputs::has (o.gridTicks, kLane1_4T); }, 2.0 / 3.0 },
    { "1/4D grid tick", [] (const ClockOutputs& o) { return ClockOutputs::has (o.gridTicks, kLane1_4D); }, 1.5 },
    { "1/1 grid tick", [] (const ClockOutputs& o) { return ClockOutputs::has (o.gridTicks, kLane1_1); }, 4.0 },
};

// Each event lies within `tolerance` samples of a grid line of its kind, no line has two, and
// every line at least `tolerance` inside the run has one. The first sample is a transport start
// compared with the cleared clock and is left out. Returns an empty string when all holds.
std::string checkAgainstGrid (const ClockEvents& events, const EventKind& kind, double spacing,
                              const RoundingHost& host, double tolerance)
{
    const double perQuarter = samplesPerQuarter (host.bpm);
    const auto lineSample = [&] (long line) { return (double (line) * spacing - host.startQuarters) * perQuarter; };
    std::vector<long> linesHit;
    int count = 0, offGrid = 0, twice = 0;
    std::ostringstream firstFaults;
    for (size_t k = 0; k < events.at.size(); ++k)
    {
        const size_t i = events.at[k];
        if (i == 0 || !kind.happens (events.outputs[k]))
            continue;
        ++count;
        const long line = std::lround (host.exactQuarters (i) / spacing);
        const double distance = double (i) - lineSample (line);
        const bool off = std::abs (distance) > tolerance;
        const bool again = !off && !linesHit.empty() && linesHit.back() == line;
        if ((off || again) && offGrid + twice < 3)
            firstFaults << " sample " << i << (off ? " is off its line by " : " is on its line again, at ") << distance
                        << ";";
        offGrid += off ? 1 : 0;
        twice += again ? 1 : 0;
        if (!off)
            linesHit.push_back (line);
    }
    const long firstLine = long (std::ceil ((host.startQuarters + (tolerance + 1.0) / perQuarter) / spacing));
    const long lastLine =
        long (std::floor ((host.exactQuarters (events.samples - 1) - (tolerance + 1.0) / perQuarter) / spacing));
    long missing = 0;
    for (long line = firstLine; line <= lastLine; ++line)
        if (std::find (linesHit.begin(), linesHit.end(), line) == linesHit.end())
            ++missing;
    if (offGrid == 0 && twice == 0 && missing == 0)
        return {};
    std::ostringstream text;
    text << kind.name << ": " << count << " events where the grid has " << (lastLine - firstLine + 1)
         << " lines inside the run; " << offGrid << " off the grid, " << twice << " on a line again, " << missing
         << " lines without one;" << firstFaults.str();
    return text.str();
}

// Hosts as found: positions rounded to 1/1920 or 1/960 of a quarter, exactly or a tick off either
// way, at tempi from slow to fast and block sizes from 1 to 1024 samples, 16 s each. The slices
// are sixteenths (Granularity 3) or 32nds (Granularity 4).
TEST (RoundedHostPosition, EveryBoundaryOnceAndOnItsGridLine)
{
    const double tempi[] = { 61.0, 90.0, 120.0, 137.0 };
    const int blocks[] = { 1, 17, 64, 256, 441, 1024 };
    struct Rounding
    {
        int ticksPerQuarter;
        int jitterTicks;
        float granularity;
    };
    const Rounding roundings[] = { { 1920, 0, 3.0f }, { 1920, 1, 4.0f }, { 960, 0, 4.0f }, { 960, 1, 3.0f } };
    const size_t samples = 16 * kRate;

    for (const double bpm : tempi)
        for (const int blockSize : blocks)
            for (const Rounding rounding : roundings)
            {
                // Starting 0.37 quarters in keeps every kind of grid line clear of the first sample.
                RoundingHost host { bpm, 0.37, rounding.ticksPerQuarter, rounding.jitterTicks };
                ClockEvents events;
                runClock (
                    bpm, rounding.granularity, samples, [&] (size_t i) { return i % size_t (blockSize) == 0; },
                    [&] (size_t i) { return host.beatPhaseAt (i); },
                    [&] (size_t i, const ClockOutputs& o) { events (i, o); });

                // The host's rounding (half a tick, plus the jitter) in samples, and two samples
                // for the steps of the float positions and phases.
                const double tolerance =
                    (0.5 + rounding.jitterTicks) / rounding.ticksPerQuarter * samplesPerQuarter (bpm) + 2.0;
                const double sliceSpacing = 4.0 / std::pow (2.0, double (rounding.granularity) + 1.0);
                for (const EventKind& kind : kEventKinds)
                {
                    const std::string fault = checkAgainstGrid (
                        events, kind, kind.spacing > 0.0 ? kind.spacing : sliceSpacing, host, tolerance);
                    EXPECT_EQ (fault, "")
                        << bpm << " BPM, blocks of " << blockSize << ", 1/" << rounding.ticksPerQuarter << " quarter ±"
                        << rounding.jitterTicks << " tick, Granularity " << rounding.granularity;
                }
            }
}

// A host that jumps back at one block start, from a position half a sixteenth (or a hair) past a
// line. A jump back by the rounding window or more is a boundary, whatever its size; a step back
// by less holds the clock where it was until the host catches up: no boundary, and the phases
// stand still. 120 BPM: 6000 samples per sixteenth.
TEST (RoundedHostPosition, JumpsBackTickAndHairlineStepsHold)
{
    constexpr double window = double (TempoClock::kRoundingWindow);
    struct Jump
    {
        const char* what;
        double atSixteenths; // where the host would be at the jump without it
        double backSixteenths;
        bool tickAtJump;
        bool holdsAtJump;
        int ticksWithinASixteenth; // in the 6000 samples from the jump sample on
    };
    const Jump jumps[] = {
        { "loop back a beat and a quarter sixteenth", 11.5, 4.25, true, false, 2 },
        { "back by a third of a sixteenth", 11.5, 1.0 / 3.0, true, false, 2 },
        { "back by twice the rounding window", 11.5, 2.0 * window, true, false, 2 },
        { "back by 1.1 rounding windows", 11.5, 1.1 * window, true, false, 2 },
        { "loop back exactly a beat: the phase is the same", 11.5, 4.0, false, false, 1 },
        { "a hair back: half the rounding window", 11.5, 0.5 * window, false, true, 1 },
        // The line just passed does not tick again; the next one is a hair more than a sixteenth away.
        { "a hair back across the line just passed", 12.003, 0.5 * window, false, true, 0 },
        { "a hair back across the cycle's end", 48.003, 0.5 * window, false, true, 0 },
    };
    constexpr double bpm = 120.0;
    constexpr double perSixteenth = 6000.0;
    constexpr double startSixteenths = 8.0;

    for (const Jump& jump : jumps)
    {
        SCOPED_TRACE (jump.what);
        const size_t jumpAt = size_t (std::lround ((jump.atSixteenths - startSixteenths) * perSixteenth));
        const auto hostSixteenths = [&] (size_t i)
        {
            const double continuing = startSixteenths + double (i) / perSixteenth;
            return i >= jumpAt ? continuing - jump.backSixteenths : continuing;
        };
        // Blocks of 500 samples, and one that starts at the jump.
        std::vector<ClockOutputs> out;
        runClock (
            bpm, 3.0f, jumpAt + 6000, [&] (size_t i) { return i % 500 == 0 || i == jumpAt; },
            [&] (size_t i)
            {
                const double q = hostSixteenths (i) / 4.0;
                return float (q - 12.0 * std::floor (q / 12.0));
            },
            [&] (size_t, const ClockOutputs& o) { out.push_back (o); });

        EXPECT_EQ (out[jumpAt].sixteenthTick, jump.tickAtJump);
        EXPECT_EQ (out[jumpAt].sliceTick, jump.tickAtJump); // 16 slices per bar: a slice is a sixteenth
        // The slice phase (here the sixteenth phase) stands still only where the clock holds.
        EXPECT_EQ (out[jumpAt].slicePhase == out[jumpAt - 1].slicePhase, jump.holdsAtJump);
        int sixteenthTicks = 0, sliceTicks = 0;
        for (size_t i = jumpAt; i < jumpAt + size_t (perSixteenth); ++i)
        {
            sixteenthTicks += out[i].sixteenthTick ? 1 : 0;
            sliceTicks += out[i].sliceTick ? 1 : 0;
        }
        EXPECT_EQ (sixteenthTicks, jump.ticksWithinASixteenth);
        EXPECT_EQ (sliceTicks, jump.ticksWithinASixteenth);
    }
}

} // namespace
