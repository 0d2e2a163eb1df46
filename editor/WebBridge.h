#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace quillowmarsten
{

/** The script injected into every document of the browser view, before the document's own
    scripts: it defines window.onParamChange, which turns each change the page reports into a
    "uiParamChange" event, and announces the page with one "uiReady" event as soon as the page
    has defined window.setParam (checked at once and then every 50 ms). */
const char* bridgeScriptText() noexcept;

/** Answers the browser view's requests under the resource-provider root: the root itself (an
    empty path or exactly "/") gets a fresh copy of the embedded page as "text/html"; every other
    path gets nothing. */
std::optional<juce::WebBrowserComponent::Resource> servePageResource (const juce::String& path);

/** The script that hands one value to the page: window.setParam("<path>", <value>); with the
    path as a JSON string and the value in fixed notation with six decimals. */
juce::String setParamScript (const juce::String& path, float value);

} // namespace quillowmarsten
