#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillow
{

// Step k of a sample as one affine jump from the sample's starting state: a^k * r0 + c_k.
struct GeneratorJump
{
    uint32_t multiplier;
    uint32_t offset;
};

inline constexpr int kDrawsPerSample = 31;
inline constexpr uint32_t kGeneratorMultiplier = 1103515245u;
inline constexpr uint32_t kGeneratorIncrement = 12345u;

constexpr std::array<GeneratorJump, kDrawsPerSample + 1> makeGeneratorJumps()
{
    std::array<GeneratorJump, kDrawsPerSample + 1> jumps {};
    jumps[0] = { 1u, 0u };
    for (std::size_t k = 1; k < jumps.size(); ++k)
        jumps[k] = { jumps[k - 1].multiplier * kGeneratorMultiplier,
                     (jumps[k - 1].offset + kGeneratorIncrement) * kGeneratorMultiplier };
    return jumps;
}

inline constexpr std::array<GeneratorJump, kDrawsPerSample + 1> kGeneratorJumps = makeGeneratorJumps();

static_assert (4.656613e-10f == 1.0f / 2147483648.0f, "the draw scale is exactly 2^-31");

// The shared linear congruential generator behind every probability test:
// r(k) = (r(k-1) + 12345) * 1103515245 mod 2^32, 31 steps per sample. Each of a sample's
// draws is one jump from the sample's starting state, so a draw is computed only when a test
// needs it, and the state advances by the single jump of 31 steps.
struct RandomGenerator
{
    // The draws of one sample: u(k) in [0, 1] for k = 1 .. 31.
    struct Draws
    {
        uint32_t start;

        uint32_t raw (int k) const noexcept
        {
            const GeneratorJump& jump = kGeneratorJumps[static_cast<std::size_t> (k)];
            return jump.multiplier * start + jump.offset;
        }

        float u (int k) const noexcept { return toUnit (raw (k)); }
    };

    // (r read as signed x 2^-31 + 1) / 2, in single precision.
    static float toUnit (uint32_t r) noexcept
    {
        return (static_cast<float> (static_cast<int32_t> (r)) * 4.656613e-10f + 1.0f) * 0.5f;
    }

    uint32_t state;

    Draws next() noexcept
    {
        const Draws draws { state };
        state = draws.raw (kDrawsPerSample);
        return draws;
    }
};

// Which draw feeds which decision.
namespace draw
{
inline constexpr int kSlow = 1;
inline constexpr int kStop = 2;
inline constexpr int kRearrangeAmount = 3;
inline constexpr int kRearrange = 4;
inline constexpr int kReverse = 29;
// Lane k fires with u(31 - 3k) and re-draws at a cycle end with u(30 - 3k).
constexpr int laneFire (int lane) noexcept
{
    return 31 - 3 * lane;
}
constexpr int laneRedraw (int lane) noexcept
{
    return 30 - 3 * lane;
}
} // namespace draw

} // namespace quillow
