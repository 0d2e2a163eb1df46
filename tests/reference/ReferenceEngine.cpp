/*
 * Runs a stereo effect one sample at a time: it captures the input, keeps a host-locked or
 * free-running musical clock, and from that clock and a per-sample random sequence decides when
 * division lanes and a two-slot pad voice loop recent audio. The looped signal then passes through
 * per-slice rearranging, slow or stop heads, reverse reading and a feedback echo before being
 * mixed with the dry input. `init` sets the rate-derived coefficients and must run before
 * `process`. `clearState` resets the clocks, voices, ramps and echo memory, and all of that state
 * carries over between `process` calls. Each sample can also fill a trace record, and the coverage
 * counters accumulate until the next `init`.
 */
#include "ReferenceEngine.h"

#include <math.h>

#include <algorithm>

namespace quillowtest::reference
{

namespace
{

// Every crossfade ramp advances by this step per sample, so a ramp goes from 0 to 1 in 128
// samples.
constexpr float rampStep = 0.0078125f; // 1/128
constexpr float freeClockFloor = -1.0f;
// Used both to decide when a host position is held and to tell a real phase wrap from a small
// backward jitter.
constexpr float roundingWindow = 0.015625f; // a 64th of a sixteenth

// min(x > lo ? x : lo, hi): a NaN becomes lo.
float clampValue (float x, float lo, float hi)
{
    // When lo > hi the result is hi, because low is then at least lo and so above hi.
    const float low = x > lo ? x : lo;
    return low < hi ? low : hi;
}

// Gives a non-negative index even for negative x as long as size > 0, e.g. wrapIndex(-3, 10) =
// ((-3 % 10) + 10) % 10 = 7.
int wrapIndex (int x, int size)
{
    return ((x % size) + size) % size;
}

float asFloat (bool b)
{
    return b ? 1.0f : 0.0f;
}

// Cell sixteenths of the pad columns 0..8.
constexpr std::array<float, 9> cellSixteenths { 0.5f, 1.0f, 1.333333f, 2.0f, 2.666667f, 4.0f, 6.0f, 8.0f, 16.0f };

// Lane length factors, lane 0 (1/32) .. lane 8 (1/1).
constexpr std::array<float, 9> laneFactors { 7.5f, 15.0f, 19.999994f, 30.0f, 40.000004f, 60.0f, 90.0f, 120.0f, 240.0f };

} // namespace

// Sizes every ring and the trace buffer once, so `process` never allocates.
ReferenceEngine::ReferenceEngine()
{
    for (auto& ch : channels)
    {
        ch.rawRing.assign (captureRingSize, 0.0f);
        ch.rearrangedRing.assign (captureRingSize, 0.0f);
        ch.repeatRing.assign (repeatRingSize, 0.0f);
        ch.varispeedRing.assign (repeatRingSize, 0.0f);
        ch.echoLine.assign (echoLineSize, 0.0f);
    }
    traceRecords.resize (traceCapacity);
}

// Linear congruential step in unsigned 32-bit arithmetic, so both the add and the multiply wrap
// modulo 2^32.
std::uint32_t ReferenceEngine::nextRandom (std::uint32_t r)
{
    return (r + 12345u) * 1103515245u;
}

// Reads the state as a signed 32-bit value, scales it to roughly -1..1, then maps that to 0..1;
// for example r = 0 gives 0.5.
float ReferenceEngine::drawFromRandom (std::uint32_t r)
{
    const float f = static_cast<float> (static_cast<std::int32_t> (r));
    return (f * 4.656613e-10f + 1.0f) * 0.5f;
}

// A rate that is not above 1 (NaN included) becomes 1, and rates above 192000 are capped, so every
// coefficient below uses 1..192000.
void ReferenceEngine::init (int rate)
{
    sampleRate = rate;
    float r = static_cast<float> (rate);
    if (!(r > 1.0f))
        r = 1.0f;
    clampedRate = std::min (r, 192000.0f);
    // Sixteenths per sample per BPM is 1 / (15 * rate); at 44100 Hz and 120 BPM the sixteenth
    // increment is 120 / 661500, about 1.814e-4, which is 5512.5 samples per sixteenth.
    sixteenthStepPerBpm = 0.06666667f / clampedRate;
    barStepPerBpm = 0.004166667f / clampedRate;
    // laneLengthFactor[k] / bpm is lane k's length in samples; at 44100 Hz and 120 BPM, lane 1
    // gives 15 * 44100 / 120 = 5512.5 (one sixteenth) and lane 8 gives 240 * 44100 / 120 = 88200
    // (sixteen sixteenths).
    for (std::size_t k = 0; k < 9; ++k)
        laneLengthFactor[k] = clampedRate * laneFactors[k];
    // One-pole smoother coefficients for fade and mix; the input is pre-multiplied by smoothGain,
    // so the smoother settles at the target value itself.
    smoothGain = 44.1f / clampedRate;
    smoothPole = 1.0f - smoothGain;
    // The cutoff is held below Nyquist so that the feedback low-pass stays stable at low rates.
    lowpassK = 1.0f / tanf (std::min (14137.167f / clampedRate, 1.4137167f));
    lowpassPole = 1.0f - lowpassK;
    lowpassGain = 1.0f / (lowpassK + 1.0f);
    // The echo-time smoother settles at echoTimeGain / bpm / (1 - pole) = rate * 45 / bpm samples;
    // at 44100 Hz and 120 BPM that is 16537.5 samples, three sixteenths.
    echoTimePole = expf (-(20.0f / clampedRate));
    echoTimeGain = (1.0f - echoTimePole) * (clampedRate * 45.0f);

    // The capture, repeat and varispeed rings are zeroed only here; `clearState` leaves them as
    // they are and clears only the echo lines.
    for (auto& ch : channels)
    {
        std::fill (ch.rawRing.begin(), ch.rawRing.end(), 0.0f);
        std::fill (ch.rearrangedRing.begin(), ch.rearrangedRing.end(), 0.0f);
        std::fill (ch.repeatRing.begin(), ch.repeatRing.end(), 0.0f);
        std::fill (ch.varispeedRing.begin(), ch.varispeedRing.end(), 0.0f);
    }
    // Controls go back to their defaults and coverage counts restart only on `init`, not on
    // `clearState`.
    controls = Controls {};
    clearState();
    counts = Coverage {};
}

// Also resets the random state to 0, so the same control sequence after a reset reproduces the
// same random decisions.
void ReferenceEngine::clearState()
{
    captureWrite = 0;
    repeatWrite = 0;
    echoWrite = 0;
    storedBeatPhase = phaseAge = sixteenthPhase = freeSixteenth = 0.0f;
    hostSlicePhase = freeSlice = hostBarPhase = freeBar = stepCounter = 0.0f;
    usedPosition = 0.0f;
    previousSamplePlaying = false;
    randomState = 0;
    lanes = {};
    sourceIndex = 0.0f;
    padPreviousGate = padArm = padEngaged = lastCellCode = slotSelector = 0.0f;
    padAnchor = 0;
    slots = {};
    oldSourceIndex = switchRamp = engageRamp = 0.0f;
    repeatReadPosition = 0;
    rearrangeOffset = previousOffset = 0;
    offsetRamp = sliceMode = previousSliceMode = reverseFlag = 0.0f;
    headARate = headBRate = headAPosition = headBPosition = varispeedRamp = previousReverseFlag = 0.0f;
    reverseHeadA = reverseHeadB = 0;
    reverseRamp = 0.0f;
    sendRamp = fadeSmoother = mixSmoother = echoTimeSmoother = 0.0f;
    for (auto& ch : channels)
    {
        std::fill (ch.echoLine.begin(), ch.echoLine.end(), 0.0f);
        ch.blockerA = {};
        ch.blockerB = {};
        ch.lowpass = ch.echoPrevious1 = ch.echoPrevious2 = 0.0f;
    }
}

// Each input and output pointer must cover count samples; channel 0 is always processed before
// channel 1 within a sample.
void ReferenceEngine::process (int count, const float* in0, const float* in1, float* out0, float* out1)
{
    // Reset on every call, so it reports only the current call; a non-positive count returns
    // before any output is written.
    firstUndefinedInCall = -1;
    if (count <= 0)
        return;
    const Controls& c = controls;
    const float* inputs[2] = { in0, in1 };
    float* outputs[2] = { out0, out1 };

    // ---- block values ----
    const bool playing = clampValue (c.playing, 0.0f, 1.0f) > 0.5f;
    const float bpm = clampValue (c.bpm, 60.0f, 300.0f);
    // beatPhase spans 12 beats, so sixteenthOffset spans the 48-sixteenth cycle used throughout.
    const float beatPhase = clampValue (c.beatPhase, 0.0f, 12.0f);
    const float sixteenthOffset = beatPhase * 4.0f;
    const float sixteenthIncrement = bpm * sixteenthStepPerBpm;
    // Granularity 0..4 gives 2..32 slices per sixteen sixteenths; sliceScale is slices per
    // sixteenth, e.g. granularity 2 gives 8 slices and a scale of 0.5.
    const float sliceCount = powf (2.0f, clampValue (c.granularity, 0.0f, 4.0f) + 1.0f);
    const float sliceScale = sliceCount * 0.0625f;
    const float sliceIncrement = barStepPerBpm * (sliceCount * bpm);
    const float barIncrement = bpm * barStepPerBpm;
    // Slice length in samples; at 44100 Hz, 120 BPM and 8 slices it is 88200 * 120 / 960 = 11025.
    const float sliceLength = laneLengthFactor[8] / (sliceCount * bpm);
    const float quantizeValue = clampValue (c.quantize, 0.0f, 1.0f);
    const bool quantiseOn = quantizeValue > 0.5f;
    const bool quantiseOff = quantizeValue < 0.5f;

    std::array<float, 9> laneProbability {};
    std::array<float, 9> laneTrigger {};
    std::array<float, 9> laneBlockLength {};
    for (std::size_t k = 0; k < 9; ++k)
    {
        laneProbability[k] = clampValue (c.laneProb[k], 0.0f, 1.0f);
        laneTrigger[k] = c.laneTrig[k];
        // Rounded to the nearest sample and then kept within 256..575488 whatever the tempo.
        laneBlockLength[k] =
            clampValue (static_cast<float> (static_cast<int> (laneLengthFactor[k] / bpm + 0.5f)), 256.0f, 575488.0f);
    }

    // pad block values
    const float padGate = c.padHold > c.padTouch ? c.padHold : c.padTouch;
    // The larger of hold and touch counts as the gate, so either input holds the pad.
    const bool padHeld = padGate >= 0.5f;
    const bool padReleased = padGate < 0.5f;
    // A rise stores 1 (fire on the next sixteenth tick) when quantise is on and 2 (fire at once)
    // when it is off.
    const float armValue = quantiseOn ? 1.0f : 2.0f;
    const float padX = clampValue (c.padX, 0.0f, 1.0f);
    const float padY = clampValue (c.padY, 0.0f, 1.0f);
    // Column grows toward the pad centre: padX 0.5 gives column 8 and either edge gives column 0,
    // so the two halves mirror each other.
    const int column =
        std::min (std::max (static_cast<int> ((1.0f - std::min (2.0f * fabsf (padX - 0.5f), 1.0f)) * 8.999f), 0), 8);
    const int row = std::min (std::max (static_cast<int> (padY * 3.999f), 0), 3);
    const float padDirection = padX < 0.5f ? -1.0f : 1.0f;
    // Packs column, row and side into one code; row contributes at most 6, so codes never collide,
    // e.g. column 3, row 1, left gives 48 + 2 + 1 = 51.
    const float padCode = static_cast<float> (16 * column + 2 * row + (padX < 0.5f ? 1 : 0));
    const float sixteenthLength = laneLengthFactor[1] / bpm;
    // At 44100 Hz and 120 BPM, column 5 (4 sixteenths) gives 22050 samples.
    const int fullPadLength = std::min (
        std::max (static_cast<int> (cellSixteenths[static_cast<std::size_t> (column)] * sixteenthLength + 0.5f), 256),
        575488);
    // Each row halves the length, e.g. row 1 of that column gives 11025; the result is again kept
    // within 256..575488.
    const int padLength = std::min (std::max (static_cast<int> ((1.0f / powf (2.0f, static_cast<float> (row))) *
                                                                static_cast<float> (fullPadLength)),
                                              256),
                                    575488);

    // slice block values
    const float rearrangeProbability = clampValue (c.rearrangeProb, 0.0f, 1.0f);
    const float stopProbability = clampValue (c.stopProb, 0.0f, 1.0f);
    const bool stopButton = c.stop > 0.5f;
    const float slowProbability = clampValue (c.slowProb, 0.0f, 1.0f);
    const bool slowButton = c.slow > 0.5f;
    const float reverseProbability = clampValue (c.reverseProb, 0.0f, 1.0f);
    const bool brake = clampValue (c.stopMode, 0.0f, 1.0f) > 0.5f;
    // Slow amount 0..1 maps the slowed head rate to 1..0.435.
    float slowRate = 1.0f - 0.565f * clampValue (c.slowAmount, 0.0f, 1.0f);
    slowRate = std::min (std::max (slowRate, 0.02f), 1.0f);

    // echo and mix block values
    const float fade = clampValue (c.fade, 0.0f, 1.0f);
    // Fade and mix targets are pre-scaled for the one-pole smoothers updated once per sample.
    const float fadeInput = fade * smoothGain;
    const float mix = clampValue (c.mix, 0.0f, 1.0f);
    const float mixInput = mix * smoothGain;
    const float echoTimeInput = echoTimeGain / bpm;

    for (int i = 0; i < count; ++i)
    {
        SampleTrace t;

        // ---- 1. write indices ----
        const int cap = captureWrite;
        // cap and rep are this sample's write slots; the stored indices already point at the next
        // sample.
        captureWrite = (cap + 1) % captureRingSize;
        const int rep = repeatWrite;
        repeatWrite = (rep + 1) % repeatRingSize;
        t.captureIndex = cap;
        t.repeatIndex = rep;

        // ---- 2. host clock, sixteenth tick, slice phase and tick ----
        const float age = beatPhase == storedBeatPhase ? phaseAge + 1.0f : 0.0f;
        storedBeatPhase = beatPhase;
        phaseAge = age;
        const float hostP = age * sixteenthIncrement + sixteenthOffset;

        // Rounded host positions: while the transport plays on, a position less than a 64th of a
        // sixteenth behind the one the previous sample used (measured within the 48-sixteenth
        // cycle) is held: the previous sample's position is used again and the sixteenth, slice
        // and bar phases keep their previous values.
        const bool continuing = playing && previousSamplePlaying;
        // The difference is wrapped into -24..24, e.g. used 47.99 and host 0.001 give 47.989,
        // which becomes -0.011, so a wrap of the cycle is not mistaken for a step back.
        float behind = usedPosition - hostP;
        if (behind > 24.0f)
            behind -= 48.0f;
        else if (behind <= -24.0f)
            behind += 48.0f;
        const bool hold = continuing && behind > 0.0f && behind < roundingWindow;
        const float p = hold ? usedPosition : hostP;
        usedPosition = p;
        previousSamplePlaying = playing;

        float sPhase = sixteenthPhase;
        float hSlice = hostSlicePhase;
        float hBar = hostBarPhase;
        if (!hold)
        {
            // When not held p equals hostP, so this is the fractional part of p.
            sPhase = (age * sixteenthIncrement - floorf (p)) + sixteenthOffset;
            const float y = p * sliceScale;
            hSlice = y - floorf (y);
            const float z = p * 0.0625f;
            hBar = z - floorf (z);
        }

        // Playing on, a boundary is a drop of the phase by more than the window; at a transport
        // start (the previous sample stopped) any drop is one.
        bool sixteenthTick = false;
        bool sliceTick = false;
        // With the transport stopped, ticks come only from the free accumulators crossing 1.
        if (!playing)
        {
            sixteenthTick = freeSixteenth + sixteenthIncrement >= 1.0f;
            sliceTick = freeSlice + sliceIncrement >= 1.0f;
        }
        else if (continuing)
        {
            sixteenthTick = sixteenthPhase - sPhase > roundingWindow;
            sliceTick = hostSlicePhase - hSlice > roundingWindow;
        }
        else
        {
            sixteenthTick = sixteenthPhase > sPhase;
            sliceTick = hostSlicePhase > hSlice;
        }
        // The free accumulators lose 1 at every host tick, and a host also ticks where no boundary is
        // (steps back of its position by the window or more, as at many blocks at tempi below 60 BPM);
        // they are held at -1 or above so that the free clock resumes promptly after the transport
        // stops.
        freeSixteenth = std::max ((freeSixteenth - asFloat (sixteenthTick)) + sixteenthIncrement, freeClockFloor);
        // Compares the half-sixteenth index before and after, so a crossing of either the half
        // point or the whole sixteenth counts; the stored sixteenthPhase is still the previous
        // sample's here.
        const bool boundary32 = static_cast<int> (2.0f * sPhase) != static_cast<int> (2.0f * sixteenthPhase);

        freeSlice = std::max ((freeSlice - asFloat (sliceTick)) + sliceIncrement, freeClockFloor);
        // While stopped, the slice phase is the free accumulator, which can lie outside 0..1
        // because of the floor of -1.
        const float slicePhase = playing ? hSlice : freeSlice;

        // bar phase and triplet ticks
        const bool barWrap = freeBar + barIncrement >= 1.0f;
        const float freeBarNow = (freeBar - asFloat (barWrap)) + barIncrement;
        bool tick4T = false;
        bool tick8T = false;
        if (playing)
        {
            // Six and twelve equal parts of the sixteen-sixteenth bar give the quarter-triplet and
            // eighth-triplet ticks.
            tick4T = static_cast<int> (6.0f * hBar) != static_cast<int> (6.0f * hostBarPhase);
            tick8T = static_cast<int> (12.0f * hBar) != static_cast<int> (12.0f * hostBarPhase);
        }
        else
        {
            tick4T = static_cast<int> (6.0f * freeBarNow) != static_cast<int> (6.0f * freeBar);
            tick8T = static_cast<int> (12.0f * freeBarNow) != static_cast<int> (12.0f * freeBar);
        }
        freeBar = freeBarNow;

        // 48-step position and grid ticks
        const int stepPosition = playing ? static_cast<int> (p) % 48 : static_cast<int> (stepCounter + 1.0f);
        // Lane k's firing grid: lanes 0 and 1 fire on every sixteenth, lanes 2 and 4 on triplets,
        // and the rest on every 2, 4, 6, 8 or 16 sixteenths of the 48-step position.
        std::array<bool, 9> grid {};
        grid[0] = sixteenthTick;
        grid[1] = sixteenthTick;
        grid[2] = tick8T;
        grid[3] = sixteenthTick && stepPosition % 2 == 0;
        grid[4] = tick4T;
        grid[5] = sixteenthTick && stepPosition % 4 == 0;
        grid[6] = sixteenthTick && stepPosition % 6 == 0;
        grid[7] = sixteenthTick && stepPosition % 8 == 0;
        grid[8] = sixteenthTick && stepPosition % 16 == 0;
        // Same as grid except that lane 0 ends grid-locked cycles on thirty-second boundaries.
        std::array<bool, 9> cycleGrid = grid;
        cycleGrid[0] = boundary32;

        t.phaseAge = age;
        t.held = hold;
        t.sixteenthPosition = p;
        t.sixteenthPhase = sPhase;
        t.sixteenthTick = sixteenthTick;
        t.thirtySecondBoundary = boundary32;
        t.sliceTick = sliceTick;
        t.slicePhase = slicePhase;
        t.quarterTripletTick = tick4T;
        t.eighthTripletTick = tick8T;
        t.stepPosition = stepPosition;
        for (unsigned k = 0; k < 9; ++k)
            t.gridTicks |= grid[k] ? (1u << k) : 0u;

        // Stored only after the tick comparisons above, which need the previous sample's phases.
        sixteenthPhase = sPhase;
        hostSlicePhase = hSlice;
        hostBarPhase = hBar;

        // start anchor: from the previous sample's lanes and read position
        float previousActiveSum = 0.0f;
        for (const auto& lane : lanes)
            previousActiveSum += lane.active;
        const int startAnchor = previousActiveSum > 0.5f ? repeatReadPosition : cap;
        t.startAnchor = startAnchor;

        // ---- 3. pad voice ----
        const bool rise = padGate > padPreviousGate;
        const float armState = rise ? armValue : padArm;
        const bool wasEngaged = padEngaged > 0.5f;
        const bool release = wasEngaged && padReleased;
        // The pad fires while held if armed for immediate firing, armed and on a sixteenth tick,
        // or already engaged with the finger on a different cell and either a tick or quantise
        // off.
        const bool padFire =
            padHeld && (armState > 1.5f || (armState > 0.5f && sixteenthTick) ||
                        (wasEngaged && fabsf (padCode - lastCellCode) > 0.5f && (sixteenthTick || quantiseOff)));
        const float engagedNow = release ? 0.0f : (padFire ? 1.0f : padEngaged);
        // A fire while already engaged goes into the other slot, so the new cell can crossfade
        // from the old one; the first fire reuses the current slot.
        const float candidateSlot = wasEngaged ? 1.0f - slotSelector : slotSelector;
        if (padFire)
            slotSelector = candidateSlot;
        const bool fireIntoA = padFire && candidateSlot < 0.5f;
        const bool fireIntoB = padFire && candidateSlot > 0.5f;
        // The anchor is fixed on first engagement, so later cell changes read from the same point
        // in time.
        if (padFire && !wasEngaged)
            padAnchor = startAnchor;
        std::array<int, 2> slotCounterNow {};
        for (std::size_t k = 0; k < 2; ++k)
        {
            PadVoice& slot = slots[k];
            const bool into = k == 0 ? fireIntoA : fireIntoB;
            const bool intoOther = k == 0 ? fireIntoB : fireIntoA;
            if (into)
            {
                // Forward reading starts at anchor - length = padAnchor - fullPadLength for every
                // row, so a shorter row loops the front part of the column's full segment.
                slot.anchor = wrapIndex (padAnchor - fullPadLength + padLength, captureRingSize);
                slot.length = padLength;
                slot.direction = padDirection;
            }
            slot.active = into ? 1.0f : ((release || intoOther) ? 0.0f : slot.active);
            // A running slot whose counter reached its length starts a new cycle at 0; a slot just
            // fired is excluded because it already restarts.
            const bool cycleEnd = slot.active > 0.5f && slot.counter >= slot.length && !into;
            slotCounterNow[k] = (into || cycleEnd) ? 0 : slot.counter;
            // firstCycle clears at the first wrap, so the restart crossfade applies only from the
            // second cycle on.
            slot.firstCycle = into ? 1.0f : (cycleEnd ? 0.0f : slot.firstCycle);
        }
        padArm = padFire ? 0.0f : armState;
        // On release the code becomes -1, which differs from every real cell code, so the next
        // touch cannot be mistaken for the same cell.
        lastCellCode = release ? -1.0f : (padFire ? padCode : lastCellCode);
        padPreviousGate = padGate;
        padEngaged = engagedNow;
        t.padEngaged = engagedNow;
        t.padFire = padFire;
        t.slotSelector = slotSelector;
        t.padAnchor = padAnchor;

        // ---- 4. random draws ----
        std::array<float, 32> u {};
        std::array<std::uint32_t, 32> r {};
        r[0] = randomState;
        for (std::size_t k = 1; k <= 31; ++k)
        {
            r[k] = nextRandom (r[k - 1]);
            u[k] = drawFromRandom (r[k]);
        }
        randomState = r[31];

        // ---- 5. division lanes ----
        std::array<int, 9> cyclePosition {};
        for (std::size_t k = 0; k < 9; ++k)
        {
            DivisionVoice& lane = lanes[k];
            const float uFire = u[31 - 3 * k];
            const float uRedraw = u[30 - 3 * k];
            const float trigger = laneTrigger[k];
            const float probability = laneProbability[k];
            const bool released = trigger < 0.5f;
            const bool g = grid[k];

            // A rising trigger either arms the lane (quantise on, wait for the grid) or fires it
            // at once (quantise off).
            const bool edge = trigger > lane.previousTrigger;
            lane.previousTrigger = trigger;
            const float armed = (quantiseOn && edge) ? 1.0f : lane.arm;
            const bool fireByArm = armed > 0.5f && g;
            const bool fireNow = edge && quantiseOff;
            // Probability firing happens only for an inactive lane on its grid tick, and never on
            // the same sample as an immediate fire.
            const bool fireByProbability = lane.active < 0.5f && !fireNow && g && probability > uFire;
            const bool fire = fireNow || fireByArm || fireByProbability;
            if (fire)
            {
                lane.length = laneBlockLength[k];
                lane.byProbability = fireByProbability ? 1.0f : 0.0f;
                // Grid locking is recorded only for grid-timed fires while the transport plays.
                lane.gridLock = ((fireByProbability || fireByArm) && playing) ? 1.0f : 0.0f;
            }
            // Releasing the trigger stops a lane unless it was started by probability, which runs
            // on until a redraw stops it.
            const float tentative = (released && lane.byProbability < 0.5f) ? 0.0f : (fire ? 1.0f : lane.active);
            const float previousCounter = static_cast<float> (lane.counter);
            // A grid-locked lane ends its cycle on its cycle-grid tick, or at twice its length if
            // no tick comes; any other lane ends after exactly its length.
            const bool cycleRule = (playing && lane.gridLock > 0.5f)
                                       ? (previousCounter >= lane.length + lane.length || cycleGrid[k])
                                       : previousCounter >= lane.length;
            const bool cycleEnd = tentative > 0.5f && !fire && cycleRule;
            // At each cycle end a probability lane draws again and stops when the draw is not
            // below the probability.
            const bool stopByRedraw = cycleEnd && lane.byProbability > 0.5f && uRedraw >= probability;
            lane.active = stopByRedraw ? 0.0f : tentative;
            if (stopByRedraw)
                lane.byProbability = 0.0f;
            lane.arm = (1.0f - asFloat (fireByArm)) * armed;
            lane.firstCycle = fire ? 1.0f : (cycleEnd ? 0.0f : lane.firstCycle);
            if (fire)
            {
                // Lanes always read forward; only pad slots can read backward.
                lane.anchor = startAnchor;
                lane.direction = 1.0f;
            }
            // This sample's read offset within the cycle; the stored counter is advanced later.
            cyclePosition[k] = (fire || cycleEnd) ? 0 : lane.counter;
            if (fire)
            {
                t.laneFires |= 1u << k;
                ++counts.laneFires;
                if (lane.gridLock > 0.5f)
                    ++counts.gridLockedFires;
            }
            if (stopByRedraw)
                ++counts.redrawStops;
            if (lane.active > 0.5f)
                t.laneActive |= 1u << k;
        }
        t.laneCyclePosition = cyclePosition;

        // ---- 6. source choice, switch and engage ramps ----
        float activeSum = 0.0f;
        for (const auto& lane : lanes)
            activeSum += lane.active;
        const bool anyLane = activeSum > 0.5f;
        const bool padOn = padEngaged > 0.5f;
        const bool engaged = anyLane || padOn;
        // The pad overrides lanes; otherwise the lowest active lane 0..7 wins, and 8 remains the
        // candidate when only lane 8 is active. Indices 9 and 10 are the pad slots, and -1 means
        // nothing engaged.
        float candidate = 8.0f;
        if (padOn)
        {
            candidate = 9.0f + slotSelector;
        }
        else
        {
            for (std::size_t k = 0; k < 8; ++k)
            {
                if (lanes[k].active > 0.5f)
                {
                    candidate = static_cast<float> (k);
                    break;
                }
            }
        }
        const float previousSource = sourceIndex;
        const float source = engaged ? candidate : -1.0f;
        // A switch counts only between two engaged sources; engaging from nothing has no old voice
        // to fade.
        const bool switchEvent = engaged && previousSource > -0.5f && fabsf (candidate - previousSource) > 0.5f;
        const bool engagingFromNone = engaged && previousSource < -0.5f;
        sourceIndex = source;

        oldSourceIndex = switchEvent ? previousSource : (engaged ? oldSourceIndex : -1.0f);
        // A switch restarts the switch ramp at 0 so the old voice fades out over 128 samples;
        // engaging from nothing starts it at 1 with no crossfade.
        const float switchBase = switchEvent ? 0.0f : (engagingFromNone ? 1.0f : switchRamp);
        switchRamp = std::min (switchBase + rampStep, 1.0f);
        // The dry/repeat blend moves toward 1 while engaged and back toward 0 after, by one step
        // per sample.
        engageRamp = engaged ? engageRamp + rampStep : engageRamp - rampStep;
        engageRamp = std::min (std::max (engageRamp, 0.0f), 1.0f);
        const float s = switchRamp;
        const float g = engageRamp;
        const float oldSource = oldSourceIndex;

        // ---- 7. read positions ----
        auto voiceAt = [&] (int index)
        {
            VoiceView v;
            if (index <= 8)
            {
                const DivisionVoice& lane = lanes[static_cast<std::size_t> (index)];
                v.counter = cyclePosition[static_cast<std::size_t> (index)];
                v.anchor = lane.anchor;
                v.length = static_cast<int> (lane.length);
                v.direction = lane.direction;
                v.firstCycle = lane.firstCycle;
            }
            else
            {
                const std::size_t k = static_cast<std::size_t> (index - 9);
                const PadVoice& slot = slots[k];
                v.counter = slotCounterNow[k];
                v.anchor = slot.anchor;
                v.length = slot.length;
                v.direction = slot.direction;
                v.firstCycle = slot.firstCycle;
            }
            return v;
        };
        struct VoiceTaps
        {
            int loop = 0;
            int partner = 0;
            bool restartCrossfade = false;
            float restartRamp = 0.0f;
        };
        // Forward, loop reads the length samples that end at the anchor, and partner reads on past
        // the anchor. Backward, loop runs down from anchor - 1 and partner runs on below the loop
        // start. After the first cycle, the first 128 samples of each cycle blend from partner
        // into loop.
        auto tapsOf = [&] (const VoiceView& v)
        {
            VoiceTaps taps;
            if (v.direction > 0.0f)
            {
                taps.loop = wrapIndex (v.anchor - v.length + v.counter, captureRingSize);
                taps.partner = wrapIndex (v.anchor + v.counter, captureRingSize);
            }
            else
            {
                taps.loop = wrapIndex (v.anchor - 1 - v.counter, captureRingSize);
                taps.partner = wrapIndex (v.anchor - v.length - v.counter - 1, captureRingSize);
            }
            taps.restartCrossfade = v.firstCycle < 0.5f && v.counter < 128;
            taps.restartRamp = static_cast<float> (v.counter) / 128.0f;
            return taps;
        };
        // The source is clamped into 0..10, so with nothing engaged voice 0 is computed but not
        // used, and the read position falls back to the capture slot.
        const int currentIndex = static_cast<int> (std::min (std::max (source, 0.0f), 10.0f));
        const VoiceView currentVoice = voiceAt (currentIndex);
        const VoiceTaps current = tapsOf (currentVoice);
        repeatReadPosition = engaged ? current.loop : cap;
        const int oldIndex = static_cast<int> (std::min (std::max (oldSource, 0.0f), 10.0f));
        const VoiceTaps old = tapsOf (voiceAt (oldIndex));
        const bool mixOld = oldSource > -0.5f && s < 1.0f;
        counts.samples += 1;
        counts.playingSamples += playing ? 1 : 0;
        counts.heldSamples += hold ? 1 : 0;
        counts.padFires += padFire ? 1 : 0;
        counts.padSamples += padOn ? 1 : 0;
        counts.switchEvents += switchEvent ? 1 : 0;
        counts.oldVoiceSamples += (engaged && mixOld) ? 1 : 0;
        // Counts each restart crossfade once, at its first sample.
        counts.restartCrossfades += (engaged && current.restartCrossfade && currentVoice.counter == 0) ? 1 : 0;

        t.sourceIndex = source;
        t.oldSourceIndex = oldSource;
        t.switchEvent = switchEvent;
        t.switchRamp = s;
        t.engageRamp = g;
        t.currentCounter = currentVoice.counter;
        t.currentRead = current.loop;
        t.currentPartner = current.partner;
        t.repeatReadPosition = repeatReadPosition;

        // ---- 8. slice decisions, heads, send ramp ----
        int newOffset = 0;
        // On a slice tick, a successful draw picks k in 1..sliceCount - 1 slices back, e.g. 8
        // slices and u[3] = 0.5 give k = 4 and 44100 samples at 11025 per slice; a failed draw
        // gives 0, so the next tick returns to straight playback.
        if (sliceTick && rearrangeProbability > u[4])
        {
            int k = 1 + static_cast<int> (u[3] * (sliceCount - 1.0f));
            k = std::max (k, 1);
            k = std::min (k, 63);
            newOffset = static_cast<int> (static_cast<float> (k) * sliceLength);
        }
        // A changed offset keeps the old one and restarts the 128-sample crossfade between them.
        if (sliceTick && newOffset != rearrangeOffset)
        {
            previousOffset = rearrangeOffset;
            rearrangeOffset = newOffset;
            offsetRamp = 0.0f;
        }
        offsetRamp = std::min (offsetRamp + rampStep, 1.0f);

        // The decisions are drawn every sample but applied only on slice ticks; stop wins over
        // slow, and a stop slice is never reversed.
        const bool stopDecision = stopProbability > u[2] || stopButton;
        const bool slowDecision = slowProbability > u[1] || slowButton;
        const float oldReverseFlag = reverseFlag;
        if (sliceTick)
        {
            previousSliceMode = sliceMode;
            sliceMode = stopDecision ? 2.0f : (slowDecision ? 1.0f : 0.0f);
            reverseFlag = (reverseProbability > u[29] && !(sliceMode > 1.5f)) ? 1.0f : 0.0f;
        }
        if (sliceTick)
        {
            counts.sliceTicks += 1;
            counts.rearrangedSlices += rearrangeOffset != 0 ? 1 : 0;
            counts.slowSlices += (sliceMode > 0.5f && sliceMode < 1.5f) ? 1 : 0;
            counts.brakeStopSlices += (sliceMode > 1.5f && brake) ? 1 : 0;
            counts.cutStopSlices += (sliceMode > 1.5f && !brake) ? 1 : 0;
            counts.reversedSlices += reverseFlag > 0.5f ? 1 : 0;
        }
        const bool modeStop = sliceMode > 1.5f;
        const bool modeSlow = sliceMode > 0.5f && sliceMode < 1.5f;
        const bool modeNormal = sliceMode < 0.5f;
        const bool previousStop = previousSliceMode > 1.5f;
        const bool previousNormal = previousSliceMode < 0.5f;

        if (sliceTick)
        {
            // Head B takes over the previous slice's rate, so the previous slice can fade out
            // while head A plays the new one.
            headBRate = headARate;
            headARate = modeSlow ? slowRate : 1.0f;
        }
        float effectiveRateA = headARate;
        if (brake && modeStop)
        {
            // The brake curve takes the slice phase within 0..1, so that a free clock that lies
            // outside it cannot drive the rate above 1.
            const float fall = 1.0f - std::min (std::max (slicePhase, 0.0f), 1.0f);
            // In the first stop slice under brake the rate falls as (1 - phase)^2, e.g. phase 0.5
            // gives 0.25; a stop slice that follows another stays at rate 0.
            effectiveRateA = previousStop ? 0.0f : fall * fall;
        }
        // Head A jumps back to the write slot at every slice tick, except when a braked stop
        // continues, which leaves it where it halted.
        const bool restartA = sliceTick && !(brake && previousStop && modeStop);
        const float repeatIndexF = static_cast<float> (rep);
        const float baseA = restartA ? repeatIndexF : headAPosition;
        const float headABefore = headAPosition;
        headAPosition = baseA + effectiveRateA;
        const float rateBNow = (brake && previousStop) ? 0.0f : headBRate;
        const float baseB = sliceTick ? headABefore : headBPosition;
        headBPosition = baseB + rateBNow;
        varispeedRamp = std::min ((sliceTick ? 0.0f : varispeedRamp) + rampStep, 1.0f);
        // A head at the write slot in a normal slice outputs the stage input directly instead of
        // the interpolated ring read.
        const bool caughtA = baseA >= repeatIndexF - 0.5f && modeNormal;
        const bool caughtB = baseB >= repeatIndexF - 0.5f && previousNormal;

        int reverseBaseA = reverseHeadA;
        int reverseBaseB = reverseHeadB;
        // At each tick, reverse head A starts at this sample's write slot and head B continues
        // where head A was; both then step back one slot per sample.
        if (sliceTick)
        {
            previousReverseFlag = oldReverseFlag;
            reverseBaseA = rep;
            reverseBaseB = reverseHeadA;
        }
        reverseHeadA = reverseBaseA - 1;
        reverseHeadB = reverseBaseB - 1;
        reverseRamp = std::min ((sliceTick ? 0.0f : reverseRamp) + rampStep, 1.0f);

        // The echo send ramps up only while the pad is engaged and back down after it releases.
        sendRamp = padEngaged > 0.5f ? sendRamp + rampStep : sendRamp - rampStep;
        sendRamp = std::min (std::max (sendRamp, 0.0f), 1.0f);

        t.rearrangeOffset = rearrangeOffset;
        t.previousOffset = previousOffset;
        t.offsetRamp = offsetRamp;
        t.sliceMode = sliceMode;
        t.previousSliceMode = previousSliceMode;
        t.reverseFlag = reverseFlag;
        t.previousReverseFlag = previousReverseFlag;
        t.headABase = baseA;
        t.headBBase = baseB;
        t.effectiveRateA = effectiveRateA;
        t.reverseBaseA = reverseBaseA;
        t.reverseBaseB = reverseBaseB;
        t.sendRamp = sendRamp;

        // ---- 9. counter updates ----
        for (std::size_t k = 0; k < 9; ++k)
        {
            DivisionVoice& lane = lanes[k];
            // A voice that is fading out as the old source keeps advancing, so its audio moves on
            // during the crossfade.
            const bool fading = static_cast<float> (k) == oldSource && s < 1.0f;
            lane.counter = cyclePosition[k] + ((lane.active > 0.5f || fading) ? 1 : 0);
        }
        for (std::size_t k = 0; k < 2; ++k)
        {
            PadVoice& slot = slots[k];
            const bool fading = fabsf (oldSource - static_cast<float> (9 + k)) < 0.5f && s < 1.0f;
            slot.counter = slotCounterNow[k] + ((slot.active > 0.5f || fading) ? 1 : 0);
        }
        // Wraps the step counter within 0..47, e.g. 47 becomes 1 - 48 + 47 = 0.
        if (sixteenthTick)
            stepCounter = (1.0f - 48.0f * asFloat (stepCounter + 1.0f >= 48.0f)) + stepCounter;

        // shared smoothers and echo time
        fadeSmoother = smoothPole * fadeSmoother + fadeInput;
        // Snaps to the target once within 1e-4, so a settled fade equals the control exactly.
        const float fadeUsed = fabsf (fadeSmoother - fade) < 0.0001f ? fade : fadeSmoother;
        const float send = sendRamp * fadeUsed;
        counts.echoSendSamples += send > 0.0f ? 1 : 0;
        echoTimeSmoother = echoTimePole * echoTimeSmoother + echoTimeInput;
        // The delay is kept within 4..191996 samples; its whole part and fraction drive the
        // interpolated echo read.
        float delay = echoTimeSmoother > 4.0f ? echoTimeSmoother : 4.0f;
        delay = std::min (delay, 191996.0f);
        const int d = static_cast<int> (delay);
        const float frac = delay - floorf (delay);
        mixSmoother = smoothPole * mixSmoother + mixInput;
        const float mixUsed = fabsf (mixSmoother - mix) < 0.0001f ? mix : mixSmoother;
        t.fadeUsed = fadeUsed;
        t.mixUsed = mixUsed;
        t.echoDelay = delay;

        // Ring index of a head position: defined only inside the int range (see
        // firstUndefinedSampleInLastCall); outside it the reference reads index 0.
        auto headIndex = [&] (float base)
        {
            const float whole = floorf (base);
            if (whole >= -2147483648.0f && whole < 2147483648.0f)
                return static_cast<int> (whole);
            if (firstUndefinedInCall < 0)
                firstUndefinedInCall = i;
            return 0;
        };
        // The fraction uses floorf directly, so it stays valid even when the whole part falls
        // outside the int range and index 0 is used.
        const float fA = baseA - floorf (baseA);
        const int iA = headIndex (baseA);
        const float fB = baseB - floorf (baseB);
        const int iB = headIndex (baseB);

        // ---- 10. audio, channel 0 then channel 1 ----
        for (std::size_t chIndex = 0; chIndex < 2; ++chIndex)
        {
            ChannelState& ch = channels[chIndex];
            const float x = inputs[chIndex][i];

            // capture and rearrange
            ch.rawRing[static_cast<std::size_t> (cap)] = x;
            const float readNew =
                rearrangeOffset == 0
                    ? x
                    : ch.rawRing[static_cast<std::size_t> (wrapIndex (cap - rearrangeOffset, captureRingSize))];
            const float readOld =
                previousOffset == 0
                    ? x
                    : ch.rawRing[static_cast<std::size_t> (wrapIndex (cap - previousOffset, captureRingSize))];
            const float rearranged = offsetRamp * readNew + (1.0f - offsetRamp) * readOld;
            // With both offsets 0 the ring stores the input itself rather than the blend.
            ch.rearrangedRing[static_cast<std::size_t> (cap)] =
                (rearrangeOffset == 0 && previousOffset == 0) ? x : rearranged;

            // repeat stage
            const std::vector<float>& T = ch.rearrangedRing;
            auto voiceValue = [&] (const VoiceTaps& taps)
            {
                const float loop = T[static_cast<std::size_t> (taps.loop)];
                if (!taps.restartCrossfade)
                    return loop;
                return (1.0f - taps.restartRamp) * T[static_cast<std::size_t> (taps.partner)] + taps.restartRamp * loop;
            };
            const float cur = voiceValue (current);
            float repeatOutput = 0.0f;
            if (engaged)
            {
                if (mixOld)
                    repeatOutput = s * cur + (1.0f - s) * voiceValue (old);
                else
                    repeatOutput = s * cur + (1.0f - s) * cur;
            }
            // engageRamp blends the rearranged dry signal into the repeat output, and the result
            // is what the varispeed heads read.
            const float stageIn = (1.0f - g) * rearranged + g * repeatOutput;
            ch.repeatRing[static_cast<std::size_t> (rep)] = stageIn;

            // varispeed
            const std::vector<float>& R = ch.repeatRing;
            const float readA = (1.0f - fA) * R[static_cast<std::size_t> (wrapIndex (iA, repeatRingSize))] +
                                fA * R[static_cast<std::size_t> (wrapIndex (iA + 1, repeatRingSize))];
            // One-pole DC blocker on each head's read; its state updates every sample, but its
            // output is used only under brake stop.
            const float yA = (readA - ch.blockerA.input) + 0.995f * ch.blockerA.output;
            ch.blockerA.input = readA;
            ch.blockerA.output = yA;
            const float readB = (1.0f - fB) * R[static_cast<std::size_t> (wrapIndex (iB, repeatRingSize))] +
                                fB * R[static_cast<std::size_t> (wrapIndex (iB + 1, repeatRingSize))];
            const float yB = (readB - ch.blockerB.input) + 0.995f * ch.blockerB.output;
            ch.blockerB.input = readB;
            ch.blockerB.output = yB;

            // A stopping head under brake outputs its blocked read scaled by the falling rate; a
            // cut stop outputs silence.
            float outA = 0.0f;
            if (modeStop)
                outA = brake ? effectiveRateA * yA : 0.0f;
            else
                outA = caughtA ? stageIn : readA;
            float outB = 0.0f;
            if (previousStop)
                outB = brake ? rateBNow * yB : 0.0f;
            else
                outB = caughtB ? stageIn : readB;
            // Fades from the previous slice's head B to head A over 128 samples after each tick.
            const float v = varispeedRamp * outA + (1.0f - varispeedRamp) * outB;
            ch.varispeedRing[static_cast<std::size_t> (rep)] = v;

            // reverse
            const float reverseA =
                reverseFlag > 0.5f
                    ? ch.varispeedRing[static_cast<std::size_t> (wrapIndex (reverseBaseA, repeatRingSize))]
                    : v;
            const float reverseB =
                previousReverseFlag > 0.5f
                    ? ch.varispeedRing[static_cast<std::size_t> (wrapIndex (reverseBaseB, repeatRingSize))]
                    : v;
            const float stage = reverseRamp * reverseA + (1.0f - reverseRamp) * reverseB;

            // echo and mix
            const float lp = ((ch.echoPrevious1 + ch.echoPrevious2) - lowpassPole * ch.lowpass) * lowpassGain;
            ch.lowpass = lp;
            const float lineInput = stage * send + 0.45f * lp;
            // The mask keeps every index within 0..262143, and the unsigned subtraction below
            // wraps into the same range.
            ch.echoLine[echoWrite & 0x3FFFFu] = lineInput;
            const std::uint32_t du = static_cast<std::uint32_t> (d);
            // Linear interpolation between the taps d and d + 1 samples back; since d is at least
            // 4, the sample just written is not read.
            const float echo = (1.0f - frac) * ch.echoLine[(echoWrite - du) & 0x3FFFFu] +
                               frac * ch.echoLine[(echoWrite - (du + 1u)) & 0x3FFFFu];
            ch.echoPrevious2 = ch.echoPrevious1;
            ch.echoPrevious1 = echo;
            // The wet signal is the echo plus the stage output, blended against the dry input by
            // the smoothed mix.
            const float out = (echo + stage) * mixUsed + (1.0f - mixUsed) * x;

            t.rearranged[chIndex] = rearranged;
            t.repeatOut[chIndex] = stageIn;
            t.varispeedOut[chIndex] = v;
            t.stageOut[chIndex] = stage;
            t.echo[chIndex] = echo;

            outputs[chIndex][i] = stopAfterRepeatStage ? stageIn : out;
        }

        // ---- 11. end of sample ----
        ++echoWrite;
        // Only the first traceCapacity samples of each call are recorded, at their sample index,
        // overwriting the previous call's records.
        if (tracing && i < traceCapacity)
            traceRecords[static_cast<std::size_t> (i)] = t;
    }
}

} // namespace quillowtest::reference
