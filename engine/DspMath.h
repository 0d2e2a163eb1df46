#pragma once

#include <algorithm>
#include <cstdint>

// The per-sample stages are small functions in headers; they are forced inline so that the
// per-sample frame of compute compiles into one loop without calls.
#define QUILLOW_PER_SAMPLE [[gnu::always_inline]] inline

namespace quillow
{

// Clamp of a zone value: the lower bound wins for anything not above it, NaN included.
QUILLOW_PER_SAMPLE float clampZone (float value, float lo, float hi) noexcept
{
    return std::min (value > lo ? value : lo, hi);
}

// floor for the engine's positions, which are never negative (nor -0) and stay far below
// 2^31: truncation is the floor there, and cheaper than a library call. (The host position is
// at most 2^24 samples times 20 sixteenths; the read heads move at most one sample per sample
// and a float position stops growing at 2^24; the echo delay is at most 191996.)
QUILLOW_PER_SAMPLE float floorOfPosition (float x) noexcept
{
    return static_cast<float> (static_cast<int32_t> (x));
}

QUILLOW_PER_SAMPLE float square (float x) noexcept
{
    return x * x;
}

// Linear ramp toward 1 in steps of 1/128, restarted from 0 when asked.
QUILLOW_PER_SAMPLE float advanceRamp (float ramp, bool restart, float step) noexcept
{
    return std::min ((restart ? 0.0f : ramp) + step, 1.0f);
}

QUILLOW_PER_SAMPLE float flag (bool b) noexcept
{
    return b ? 1.0f : 0.0f;
}

} // namespace quillow
