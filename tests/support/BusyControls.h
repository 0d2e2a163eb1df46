#pragma once

// Test support: the busy scenario, everything moving at once (every lane by probability, all
// slice effects, the pad held), as the tests, the benchmarks and the callgrind workload set it.
// Controls are named by box and label: the engine's zone "Global/Rearrange Prob" is the host
// parameter "/Quillowmarsten/Global/Rearrange_Prob".

#include <string>

namespace quillowtest
{

struct ControlSetting
{
    const char* box;
    const char* label;
    float value;

    // The engine's zone, as EngineZones names it.
    std::string zonePath() const { return std::string (box) + "/" + label; }
};

inline constexpr ControlSetting busyControls[] = {
    { "1-32", "Prob", 0.5f },
    { "1-16", "Prob", 0.5f },
    { "1-8T", "Prob", 0.5f },
    { "1-8", "Prob", 0.5f },
    { "1-4T", "Prob", 0.5f },
    { "1-4", "Prob", 0.5f },
    { "1-4D", "Prob", 0.5f },
    { "1-2", "Prob", 0.5f },
    { "1-1", "Prob", 0.5f },
    { "Global", "Rearrange Prob", 0.3f },
    { "Global", "Slow Prob", 0.3f },
    { "Global", "Stop Prob", 0.2f },
    { "Global", "Reverse Prob", 0.3f },
    { "Pad", "Hold", 1.0f },
    { "Pad", "X", 0.3f },
    { "Global", "Mix", 0.8f },
};

} // namespace quillowtest
