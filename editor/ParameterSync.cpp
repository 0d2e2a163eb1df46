// The editor's side of the value exchange with the page: values travel in each parameter's own
// units (Granularity as its option value), the host tempo travels under the BPM path, and every
// value that crosses is written to the trace log.

#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "TraceLog.h"
#include "WebBridge.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
const juce::String granularityPath { "/Quillowmarsten/Global/Granularity" };

constexpr float valueThreshold = 1.0e-6f;
constexpr float tempoThreshold = 0.001f;

// A page value as a number: finite, and within float range so that it converts exactly as
// far as float allows. Anything that is not a number counts as 0.
double toFiniteFloatRange (double value)
{
    if (std::isnan (value))
        return 0.0;

    return juce::jlimit (static_cast<double> (-FLT_MAX), static_cast<double> (FLT_MAX), value);
}
} // namespace

int QuillowmarstenAudioProcessorEditor::granularityIndexFor (int value) noexcept
{
    // Distances in 64 bits: no page value can overflow them. An equal option is at distance 0;
    // the options ascend and only a strictly nearer one replaces the best so far, so a tie goes
    // to the smaller option.
    const auto distance = [value] (size_t i)
    { return std::llabs (static_cast<long long> (kGranularityOptions[i]) - static_cast<long long> (value)); };

    size_t best = 0;

    for (size_t i = 1; i < kGranularityOptions.size(); ++i)
        if (distance (i) < distance (best))
            best = i;

    return static_cast<int> (best);
}

float QuillowmarstenAudioProcessorEditor::pageValueOf (const juce::String& path,
                                                       const juce::RangedAudioParameter& parameter)
{
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getValue());
    const auto& range = parameter.getNormalisableRange();
    auto value = range.snapToLegalValue (range.convertFrom0to1 (normalised));

    if (path == granularityPath)
    {
        const auto index = juce::jlimit (0L, 4L, std::lroundf (value));
        value = static_cast<float> (kGranularityOptions[static_cast<size_t> (index)]);
    }

    return value;
}

void QuillowmarstenAudioProcessorEditor::sendParamToUi (const juce::String& path, float value)
{
    if (webView == nullptr)
        return;

    webView->evaluateJavascript (quillow::setParamScript (path, value));

    if (traceLog != nullptr)
        traceLog->logMessage (quillow::dspToUiTraceLine (path, value));
}

void QuillowmarstenAudioProcessorEditor::timerCallback()
{
    if (uiIsReady)
        sendValuesToUi (false);
}

void QuillowmarstenAudioProcessorEditor::sendValuesToUi (bool all)
{
    for (const auto& [path, parameter] : paramsByPath)
    {
        if (path == QuillowmarstenAudioProcessor::bpmPath)
            continue;

        const auto value = pageValueOf (path, *parameter);
        const auto last = lastSentValues.find (path);

        if (all || last == lastSentValues.end() || std::abs (last->second - value) > valueThreshold)
        {
            sendParamToUi (path, value);
            lastSentValues[path] = value;
        }
    }

    // Unless everything is sent, a tempo that is not a number compares false and is never sent.
    const float bpm = audioProcessor.hostBpm.load (std::memory_order_relaxed);

    if (all || std::abs (bpm - lastSentBpm) > tempoThreshold)
    {
        sendParamToUi (QuillowmarstenAudioProcessor::bpmPath, bpm);
        lastSentBpm = bpm;
    }
}

void QuillowmarstenAudioProcessorEditor::handleUiReady()
{
    uiIsReady = true;
    sendValuesToUi (true);

    if (traceLog != nullptr)
        traceLog->logMessage (quillow::uiReadyTraceLine (paramsByPath.size()));
}

void QuillowmarstenAudioProcessorEditor::handleUiParamChange (const juce::var& payload)
{
    const auto path = payload.getProperty ("path", {}).toString();
    const auto found = paramsByPath.find (path);

    if (found == paramsByPath.end())
        return;

    auto& parameter = *found->second;

    // A number gives itself, true/false give 1/0, a string the number it starts with; a value
    // that is missing or of another kind gives 0.
    const auto pageValue = toFiniteFloatRange (static_cast<double> (payload.getProperty ("value", 0.0)));
    auto realValue = pageValue;

    if (path == granularityPath)
    {
        // Every value up to 2 gives index 0 and every value from 32 up gives 4, so limiting the
        // value first changes no result and keeps the rounding within range.
        const auto option = std::lround (juce::jlimit (0.0, 64.0, pageValue));
        realValue = granularityIndexFor (static_cast<int> (option));
    }

    const auto& range = parameter.getNormalisableRange();
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (realValue)));

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();

    if (traceLog != nullptr)
        traceLog->logMessage (quillow::uiToDspTraceLine (path, realValue, normalised));

    lastSentValues[path] = static_cast<float> (pageValue);
}
