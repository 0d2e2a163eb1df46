#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace quillow
{

/** Answers the browser view's requests under the resource-provider root: the root itself (an
    empty path or exactly "/") gets a fresh copy of the embedded page as "text/html"; every other
    path gets nothing. */
std::optional<juce::WebBrowserComponent::Resource> servePageResource (const juce::String& path);

/** The script that hands one value to the page: window.setParam("<path>", <value>); with the
    path as a JSON string and the value in fixed notation with six decimals. */
juce::String setParamScript (const juce::String& path, float value);

} // namespace quillow
