#pragma once

#include "EngineConstants.h"
#include "StereoSample.h"

#include <cstdint>
#include <cstring>

namespace quillow
{

// The echo delay line: a power-of-two length addressed by masking a free-running counter.
struct EchoLine
{
    StereoSample samples[kEchoLineSize];

    StereoSample& at (uint32_t position) noexcept { return samples[position & kEchoLineMask]; }
    void clear() noexcept { std::memset (samples, 0, sizeof (samples)); }
};

} // namespace quillow
