#pragma once

namespace quillow
{

// How a slice plays, decided at its slice tick. Held as a float and tested with fixed
// thresholds, so in-between values still fall into one of the three modes.
struct SliceMode
{
    static constexpr float normal = 0.0f;
    static constexpr float slow = 1.0f;
    static constexpr float stop = 2.0f;

    float value;

    bool isStop() const noexcept { return value > 1.5f; }
    bool isSlow() const noexcept { return value > 0.5f && value < 1.5f; }
    bool isNormal() const noexcept { return value < 0.5f; }
};

} // namespace quillow
