/*
 * Turns the raw control zones into the values one compute call works with. Each zone is clamped
 * into its range, tempo-dependent lengths and clock increments are derived from bpm and the engine
 * constants, and the pad's X and Y position is mapped to a cell, a direction and a loop length.
 * readBlockValues fills one BlockValues per call and hands the pad part to readPad.
 */
#include "BlockValues.h"

#include "DspMath.h"

#include <cmath>

namespace quillow
{

namespace
{

// Sixteenths per pad column, from the edges (a 1/32 note) to the centre (a whole bar).
constexpr float kCellSixteenths[9] = { 0.5f, 1.0f, 1.333333f, 2.0f, 2.666667f, 4.0f, 6.0f, 8.0f, 16.0f };

int clampLength (int samples) noexcept
{
    return std::min (std::max (samples, kMinRepeatLength), kMaxRepeatLength);
}

PadBlock readPad (const EngineControls& c, const EngineConstants& k, float bpm, bool quantiseOn) noexcept
{
    PadBlock pad {};
    pad.gate = c.padHold > c.padTouch ? c.padHold : c.padTouch;
    pad.held = pad.gate >= 0.5f;
    pad.released = pad.gate < 0.5f;
    pad.armValue = quantiseOn ? 1.0f : 2.0f;

    const float x = clampZone (c.padX, 0.0f, 1.0f);
    const float y = clampZone (c.padY, 0.0f, 1.0f);
    const bool leftHalf = x < 0.5f;
    const float distanceFromCentre = std::min (2.0f * std::fabs (x - 0.5f), 1.0f);
    // Column 8 is the centre and 0 the edges: x = 0.5 gives distance 0 and (1 − 0) · 8.999 →
    // column 8, a whole bar; x = 0.25 gives distance 0.5, 4.4995 → column 4, 2.666667 sixteenths.
    // The 8.999 keeps the centre at 8 rather than 9.
    const int column = std::min (std::max (static_cast<int> ((1.0f - distanceFromCentre) * 8.999f), 0), 8);
    const int row = std::min (std::max (static_cast<int> (y * 3.999f), 0), 3);

    pad.direction = leftHalf ? -1.0f : 1.0f;
    // Every column, row and half gets its own code: column 8, row 2, right half gives 16 · 8 + 2 ·
    // 2 + 0 = 132.
    pad.cellCode = static_cast<float> (16 * column + 2 * row + (leftHalf ? 1 : 0));

    const float sixteenthLength = k.laneLengthFactor[kLane1_16] / bpm;
    pad.fullLength = clampLength (static_cast<int> (kCellSixteenths[column] * sixteenthLength + 0.5f));
    const float rowDivisor = powf (2.0f, static_cast<float> (row));
    // Row 0 keeps the full length and rows 1 to 3 divide it by 2, 4 and 8; the result is clamped
    // again.
    pad.length = clampLength (static_cast<int> ((1.0f / rowDivisor) * static_cast<float> (pad.fullLength)));
    return pad;
}

} // namespace

BlockValues readBlockValues (const EngineControls& c, const EngineConstants& k) noexcept
{
    BlockValues b {};

    b.playing = clampZone (c.playing, 0.0f, 1.0f) > 0.5f;
    // Clamped to 60–300, so the divisions by bpm below never see zero.
    b.bpm = clampZone (c.bpm, 60.0f, 300.0f);
    b.beatPhase = clampZone (c.beatPhase, 0.0f, 12.0f);
    b.sixteenthOffset = b.beatPhase * 4.0f;
    b.sixteenthIncrement = b.bpm * k.sixteenthStepPerBpm;
    // Granularity index 0–4 gives 2, 4, 8, 16 or 32 slices per bar: index 3 gives 2^4 = 16 and
    // sliceScale 16 · 0.0625 = 1.
    b.sliceCount = powf (2.0f, clampZone (c.granularity, 0.0f, 4.0f) + 1.0f);
    b.sliceScale = b.sliceCount * 0.0625f;
    b.sliceIncrement = k.barStepPerBpm * (b.sliceCount * b.bpm);
    b.barIncrement = b.bpm * k.barStepPerBpm;
    b.sliceLength = k.laneLengthFactor[kLane1_1] / (b.sliceCount * b.bpm);

    const float quantize = clampZone (c.quantize, 0.0f, 1.0f);
    b.quantiseOn = quantize > 0.5f;
    b.quantiseOff = quantize < 0.5f;

    for (int lane = 0; lane < kLaneCount; ++lane)
    {
        LaneBlock& l = b.lanes[lane];
        l.probability = clampZone (c.lanes[lane].probability, 0.0f, 1.0f);
        l.trigger = c.lanes[lane].trigger;
        l.released = l.trigger < 0.5f;
        // Rounded to the nearest whole sample before the clamp, then kept as a float.
        const int rounded = static_cast<int> (k.laneLengthFactor[lane] / b.bpm + 0.5f);
        l.length = clampZone (static_cast<float> (rounded), static_cast<float> (kMinRepeatLength),
                              static_cast<float> (kMaxRepeatLength));
    }

    b.pad = readPad (c, k, b.bpm, b.quantiseOn);

    b.rearrangeProbability = clampZone (c.rearrangeProb, 0.0f, 1.0f);
    b.stopProbability = clampZone (c.stopProb, 0.0f, 1.0f);
    b.slowProbability = clampZone (c.slowProb, 0.0f, 1.0f);
    b.reverseProbability = clampZone (c.reverseProb, 0.0f, 1.0f);
    b.stopButton = c.stop > 0.5f;
    b.slowButton = c.slow > 0.5f;
    b.brake = clampZone (c.stopMode, 0.0f, 1.0f) > 0.5f;
    // Slow Amount 0 keeps full speed 1; the default 0.885 gives 1 − 0.565 · 0.885 ≈ 0.50; 1 gives
    // 0.435.
    b.slowRate = std::min (std::max (1.0f - 0.565f * clampZone (c.slowAmount, 0.0f, 1.0f), 0.02f), 1.0f);

    b.smoothPole = k.smoothPole;
    b.echoTimePole = k.echoTimePole;
    b.lowpassPole = k.lowpassPole;
    b.lowpassGain = k.lowpassGain;
    b.fade = clampZone (c.fade, 0.0f, 1.0f);
    b.fadeInput = b.fade * k.smoothGain;
    b.mix = clampZone (c.mix, 0.0f, 1.0f);
    b.mixInput = b.mix * k.smoothGain;
    b.echoTimeInput = k.echoTimeGain / b.bpm;
    return b;
}

} // namespace quillow
