#include "HostTiming.h"

#include <cmath>

namespace quillow::host
{
namespace
{
// Length of the engine's host-position cycle, in quarter notes.
constexpr double beatPhaseCycle = 12.0;

// ppq reduced into [0, 12) in double precision; only the caller rounds it to float.
double reduceToBeatPhase (double ppq) noexcept
{
    return std::fmod (std::fmod (ppq, beatPhaseCycle) + beatPhaseCycle, beatPhaseCycle);
}
} // namespace

std::optional<float> tempoOf (const Position& position) noexcept
{
    if (!position.hasValue())
        return std::nullopt;

    const auto bpm = position->getBpm();

    // NaN fails the comparison; a tempo too large for a float would reach the engine as infinity.
    if (!bpm.hasValue() || !(*bpm > 0.0))
        return std::nullopt;

    const auto tempo = static_cast<float> (*bpm);

    if (!std::isfinite (tempo))
        return std::nullopt;

    return tempo;
}

BeatPosition beatPositionOf (const Position& position) noexcept
{
    BeatPosition result;

    if (!position.hasValue())
        return result;

    const auto ppq = position->getPpqPosition();

    // A host that reports no musical position (or a non-finite one) counts as stopped at 0.
    if (!ppq.hasValue() || !std::isfinite (*ppq))
        return result;

    result.beatPhase = static_cast<float> (reduceToBeatPhase (*ppq));
    result.playing = position->getIsPlaying() ? 1.0f : 0.0f;
    return result;
}
} // namespace quillow::host
