#pragma once

namespace quillow
{

// One of the pad's two alternating slots, as the repeat stage reads it.
struct PadVoice
{
    float active;
    int anchor;
    int length;
    int counter;
    float direction;   // -1 backward, +1 forward
    float firstCycle;
};

// The X/Y pad: gate, arming and engagement, and its two slots A (source 9) and B (source 10).
struct XYPad
{
    float previousGate;
    float armState;       // 0 idle, 1 fire on the next sixteenth tick, 2 fire at once
    float engaged;
    float lastCellCode;   // -1 after a release
    float slotSelector;   // 0 = slot A, 1 = slot B
    int anchor;           // start anchor captured by a fresh engagement
    PadVoice slots[2];
};

} // namespace quillow
