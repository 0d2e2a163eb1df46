#include "TraceLog.h"

#include "PrivateTempFolder.h"

namespace quillow
{
namespace
{
// Every number in the trace has exactly four decimals, in fixed notation.
juce::String fourDecimals (double value)
{
    return juce::String (value, 4);
}
} // namespace

std::unique_ptr<juce::FileLogger> openTraceLog (const std::optional<juce::File>& folder)
{
    if (!folder.has_value())
        return nullptr;

    const auto file = folder->getChildFile (kTraceLogFileName);

    // The folder is private to the user, so nobody else can swap the entry after this check.
    if (!isPlainFileOrMissing (file))
        return nullptr;

    return std::make_unique<juce::FileLogger> (file, kTraceLogTitle);
}

juce::String dspToUiTraceLine (const juce::String& path, float value)
{
    return "[DSP->UI] path=" + path + " value=" + fourDecimals (static_cast<double> (value));
}

juce::String uiToDspTraceLine (const juce::String& path, double realValue, float normalised)
{
    return "[UI->DSP] path=" + path + " realValue=" + fourDecimals (realValue) +
           " normalised=" + fourDecimals (static_cast<double> (normalised));
}

juce::String uiReadyTraceLine (size_t numParameters)
{
    return "[UI READY] full state sync sent (" + juce::String (static_cast<juce::uint64> (numParameters)) +
           " params + BPM)";
}

} // namespace quillow
