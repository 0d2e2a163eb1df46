// The shared generator: its draws come from affine jumps, which must equal the plain chain of
// 31 steps per sample bit for bit.

#include "RandomGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using quillow::RandomGenerator;

uint32_t step (uint32_t r)
{
    return (r + 12345u) * 1103515245u;
}

TEST (RandomDraws, FirstDrawsAfterReset)
{
    RandomGenerator generator { 0u };
    const auto draws = generator.next();
    EXPECT_EQ (draws.raw (1), 12345u * 1103515245u);
    EXPECT_FLOAT_EQ (draws.u (1), 0.32757413f);
    EXPECT_FLOAT_EQ (draws.u (2), 0.15240428f);
    EXPECT_FLOAT_EQ (draws.u (3), 0.33747745f);
    EXPECT_FLOAT_EQ (draws.u (4), 0.55338138f);
}

TEST (RandomDraws, JumpsEqualTheStepChainOverManySamples)
{
    RandomGenerator generator { 0u };
    uint32_t chain = 0u;
    for (int sample = 0; sample < 20000; ++sample)
    {
        const auto draws = generator.next();
        for (int k = 1; k <= 31; ++k)
        {
            chain = step (chain);
            ASSERT_EQ (draws.raw (k), chain) << "sample " << sample << " draw " << k;
        }
        ASSERT_EQ (generator.state, chain);
    }
}

TEST (RandomDraws, UnitScaleEdges)
{
    struct Case
    {
        uint32_t raw;
        float u;
    };
    const Case cases[] = {
        { 0x80000000u, 0.0f }, // read as -2^31
        { 0u, 0.5f },
        { 0x7FFFFFFFu, 1.0f },
        { 0x7FFFFFFFu - 190u, 1.0f }, // the lowest of the 191 values that round to 1
        { 0x7FFFFFFFu - 191u, 0.99999994f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RandomGenerator::toUnit (c.raw), c.u) << c.raw;
}

} // namespace
