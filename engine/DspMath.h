#pragma once

#include <algorithm>

namespace quillow
{

// Clamp of a zone value: the lower bound wins for anything not above it, NaN included.
inline float clampZone(float value, float lo, float hi) noexcept
{
    return std::min(value > lo ? value : lo, hi);
}

inline float square(float x) noexcept
{
    return x * x;
}

// Linear ramp toward 1 in steps of 1/128, restarted from 0 when asked.
inline float advanceRamp(float ramp, bool restart, float step) noexcept
{
    return std::min((restart ? 0.0f : ramp) + step, 1.0f);
}

inline float flag(bool b) noexcept
{
    return b ? 1.0f : 0.0f;
}

} // namespace quillow
