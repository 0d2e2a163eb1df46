#pragma once

#include <cstdint>

namespace quillow
{

// The shared linear congruential generator behind every probability test.
struct NoiseGenerator
{
    uint32_t state;
};

} // namespace quillow
