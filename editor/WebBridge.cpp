/*
 * Serves the one embedded page to the browser view and builds the one-line scripts that push a
 * value into it.
 */
#include "WebBridge.h"

#include <BinaryData.h>

#include <cstddef>
#include <vector>

namespace quillow
{

std::optional<juce::WebBrowserComponent::Resource> servePageResource (const juce::String& path)
{
    // Every other path, including any file the page might link, gets no resource.
    if (path.isNotEmpty() && path != "/")
        return std::nullopt;

    // The resource's size excludes the zero byte that the resource compiler appends.
    const auto* first = reinterpret_cast<const std::byte*> (BinaryData::Quillowmarsten_html);
    const auto size = static_cast<size_t> (BinaryData::Quillowmarsten_htmlSize);

    return juce::WebBrowserComponent::Resource { std::vector<std::byte> (first, first + size), "text/html" };
}

juce::String setParamScript (const juce::String& path, float value)
{
    // The path goes through JSON so quotes or backslashes in it cannot break the script; a value
    // of 120 is written as 120.000000.
    return "window.setParam(" + juce::JSON::toString (juce::var (path)) + ", " +
           juce::String (static_cast<double> (value), 6) + ");";
}

} // namespace quillow
