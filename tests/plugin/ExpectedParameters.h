/*
 * A fixed table lists every host parameter with its id, display name, switch flag, range, step and
 * default, in the host's listing order. A parameter's position in the table is the index tests use
 * for it. indexOfParameter maps an id back to that position. Display names repeat across groups,
 * such as "Prob" and "Trig", so only the id identifies an entry.
 */
#pragma once

#include <array>
#include <string_view>

// The host parameters the plug-in must offer, in the order the host lists them.
namespace quillowtest
{
// min, max and default are in plain units, not normalised, and every entry in the table has max
// greater than min.
struct ExpectedParameter
{
    std::string_view id;
    std::string_view name;
    bool isBool;
    float min, max, step, defaultValue;

    // Switch entries return 0 whatever their default, which matches the table because every switch
    // defaults to 0. Other entries map linearly into 0 to 1; for BPM, (120 - 60) / (300 - 60) =
    // 0.25. Stop Mode is not a switch, although its range is 0 to 1 with step 1, so its default 1
    // normalises to 1.
    float normalisedDefault() const { return isBool ? 0.0f : (defaultValue - min) / (max - min); }
};

// The 35 entries are 13 global parameters, 4 pad parameters, and a Prob and Trig pair for each of
// nine note divisions.
inline constexpr std::array<ExpectedParameter, 35> expectedParameters { {
    { "/Quillowmarsten/Global/BPM", "BPM", false, 60.0f, 300.0f, 0.1f, 120.0f },
    { "/Quillowmarsten/Global/Stop", "Stop", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/Global/Fade", "Fade", false, 0.0f, 1.0f, 0.01f, 0.3f },
    { "/Quillowmarsten/Global/Stop_Mode", "Stop Mode", false, 0.0f, 1.0f, 1.0f, 1.0f },
    { "/Quillowmarsten/Global/Quantize", "Quantize", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/Global/Reverse_Prob", "Reverse Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/Global/Mix", "Mix", false, 0.0f, 1.0f, 0.01f, 1.0f },
    { "/Quillowmarsten/Global/Rearrange_Prob", "Rearrange Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/Global/Granularity", "Granularity", false, 0.0f, 4.0f, 1.0f, 3.0f },
    { "/Quillowmarsten/Global/Slow_Prob", "Slow Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/Global/Slow_Amount", "Slow Amount", false, 0.0f, 1.0f, 0.001f, 0.885f },
    { "/Quillowmarsten/Global/Stop_Prob", "Stop Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/Global/Slow", "Slow", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/Pad/X", "X", false, 0.0f, 1.0f, 0.001f, 0.5f },
    { "/Quillowmarsten/Pad/Y", "Y", false, 0.0f, 1.0f, 0.001f, 0.0f },
    { "/Quillowmarsten/Pad/Touch", "Touch", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/Pad/Hold", "Hold", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-32/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-32/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-16/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-16/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-8T/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-8T/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-8/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-8/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-4T/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-4T/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-4/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-4/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-4D/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-4D/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-2/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-2/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
    { "/Quillowmarsten/1-1/Prob", "Prob", false, 0.0f, 1.0f, 0.01f, 0.0f },
    { "/Quillowmarsten/1-1/Trig", "Trig", true, 0.0f, 1.0f, 1.0f, 0.0f },
} };

// This is a linear scan comparing string contents, and it returns the first position whose id
// matches. Ids are unique, so that is the only match.
inline int indexOfParameter (std::string_view id)
{
    for (size_t i = 0; i < expectedParameters.size(); ++i)
        if (expectedParameters[i].id == id)
            return static_cast<int> (i);

    // An unknown id gives -1, which is not a valid table index, so callers must check for it
    // before indexing.
    return -1;
}
} // namespace quillowtest
