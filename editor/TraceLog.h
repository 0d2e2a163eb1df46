#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace quillow
{

inline constexpr const char* kTraceLogFileName = "ui_trace.log";
inline constexpr const char* kTraceLogTitle = "Quillowmarsten UI<->DSP trace";

/** Opens the trace log "ui_trace.log" in `folder` (the product's private temporary folder),
    creating the file when it is missing and writing the logger's header.

    Gives nothing when there is no trusted folder, or when the log's name is taken by something
    other than a regular file (a symbolic link planted in its place is never followed): the trace
    is then simply not written. */
std::unique_ptr<juce::FileLogger> openTraceLog (const std::optional<juce::File>& folder);

/** "[DSP->UI] path=<path> value=<value>": a value sent to the page. */
juce::String dspToUiTraceLine (const juce::String& path, float value);

/** "[UI->DSP] path=<path> realValue=<real> normalised=<norm>": a change received from the page. */
juce::String uiToDspTraceLine (const juce::String& path, double realValue, float normalised);

/** "[UI READY] full state sync sent (<n> params + BPM)": the full push after "uiReady". */
juce::String uiReadyTraceLine (size_t numParameters);

} // namespace quillow
