#pragma once

#include "BlockValues.h"
#include "DspMath.h"
#include "PadVoice.h"
#include "SampleRing.h"

#include <cmath>

namespace quillow
{

// The X/Y pad. Touch or Hold engages it (at once, or on the next sixteenth tick with Quantize
// on); a move to another cell while engaged retriggers it into the other slot on the same
// anchor, so the old loop can fade out while the new one fades in.
struct XYPad
{
    static constexpr float kSlotASource = 9.0f;

    float previousGate;
    float armState; // 0 idle, 1 fire on the next sixteenth tick, 2 fire at once
    float engaged;
    float lastCellCode; // -1 after a release
    float slotSelector; // 0 = slot A, 1 = slot B
    int anchor;         // start anchor captured by a fresh engagement
    PadVoice slots[2];

    bool isEngaged() const noexcept { return engaged > 0.5f; }
    float sourceIndex() const noexcept { return kSlotASource + slotSelector; }

    // Within a block the gate and the cell do not change, so after a block's first sample the
    // pad can only fire on a sixteenth tick (a quantised press or cell change); otherwise only
    // its playing slot cycles.
    QUILLOW_PER_SAMPLE void step (const PadBlock& b, bool firstOfBlock, bool sixteenthTick, bool quantiseOff,
                                  int startAnchor) noexcept
    {
        if (!firstOfBlock && !sixteenthTick)
        {
            // Only the engaged pad has a playing slot.
            if (engaged > 0.5f)
            {
                slots[0].cycle();
                slots[1].cycle();
            }
            return;
        }
        const float armNow = b.gate > previousGate ? b.armValue : armState;
        previousGate = b.gate;

        const bool wasEngaged = engaged > 0.5f;
        const bool release = wasEngaged && b.released;
        const bool cellChanged =
            wasEngaged && std::fabs (b.cellCode - lastCellCode) > 0.5f && (sixteenthTick || quantiseOff);
        const bool fire = b.held && (armNow > 1.5f || (armNow > 0.5f && sixteenthTick) || cellChanged);

        engaged = release ? 0.0f : (fire ? 1.0f : engaged);

        const float candidate = wasEngaged ? 1.0f - slotSelector : slotSelector;
        if (fire)
            slotSelector = candidate;
        if (fire && !wasEngaged)
            anchor = startAnchor;

        // The slot loops the first part of the full cell window that ends at the pad anchor.
        const int windowEnd = CaptureRing::wrap (anchor - b.fullLength + b.length);
        const bool intoB = candidate > 0.5f;
        const bool intoA = candidate < 0.5f;
        slots[0].step (fire && intoA, release || (fire && intoB), b, windowEnd);
        slots[1].step (fire && intoB, release || (fire && intoA), b, windowEnd);

        armState = fire ? 0.0f : armNow;
        lastCellCode = release ? -1.0f : (fire ? b.cellCode : lastCellCode);
    }

    // The playing slot counts on, and so does the slot (0 or 1; other values: none) that fades
    // out as the repeat stage's old source.
    QUILLOW_PER_SAMPLE void advanceCounters (int fadingSlot) noexcept
    {
        if (engaged > 0.5f || fadingSlot == 0 || fadingSlot == 1)
        {
            slots[0].advanceCounter (fadingSlot == 0);
            slots[1].advanceCounter (fadingSlot == 1);
        }
    }
};

} // namespace quillow
