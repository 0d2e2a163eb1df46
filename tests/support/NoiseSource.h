#pragma once

// Test support: the noise every test and benchmark feeds its engine or plug-in, from one small
// generator that needs nothing but the standard library (the engine's tests build without the
// framework). The same seed gives the same samples on every machine.

#include <cstddef>
#include <cstdint>

namespace quillowtest
{

// Pseudo-random samples in [-1, 1), from a 32-bit linear congruential generator read as a signed
// integer.
class NoiseSource
{
public:
    explicit NoiseSource (uint32_t seed = 1)
        : state (seed)
    {
    }

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (static_cast<int32_t> (state)) * 4.656613e-10f;
    }

    // The next `count` samples, scaled by `level`.
    void fill (float* samples, size_t count, float level = 1.0f)
    {
        for (size_t i = 0; i < count; ++i)
            samples[i] = next() * level;
    }

private:
    uint32_t state;
};

} // namespace quillowtest
