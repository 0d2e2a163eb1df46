#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// What the engine takes from the host's transport for one block.
namespace quillow::host
{
using Position = juce::Optional<juce::AudioPlayHead::PositionInfo>;

struct BeatPosition
{
    float beatPhase = 0.0f; // host position reduced into [0, 12) quarter notes (12 after rounding)
    float playing = 0.0f;   // 1 while the host plays and reports a musical position, else 0
};

// The host tempo when it reports a usable one: above zero and finite once stored as a float.
std::optional<float> tempoOf (const Position& position) noexcept;

// The Beat Phase and Playing values for the engine. Without a position, or without a (finite)
// position in quarter notes, the engine sees position 0 and a stopped transport.
BeatPosition beatPositionOf (const Position& position) noexcept;
} // namespace quillow::host
