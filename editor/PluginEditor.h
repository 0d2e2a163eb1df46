#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <memory>
#include <unordered_map>

class QuillowmarstenAudioProcessor;

/** The plug-in's window: a browser view showing the embedded page fills it completely. The
    editor relays values between the page and the host parameters, sends the host tempo to the
    page, and writes every exchanged value to the trace log. */
class QuillowmarstenAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit QuillowmarstenAudioProcessorEditor (QuillowmarstenAudioProcessor&);
    ~QuillowmarstenAudioProcessorEditor() override;

    void resized() override;

    /** Granularity's page values: entry i is what the page shows for the parameter's index i. */
    static constexpr std::array<int, 5> kGranularityOptions { 2, 4, 8, 16, 32 };

    /** The Granularity index for a page value: the equal option, or else the nearest one, a tie
        going to the smaller option. */
    static int granularityIndexFor (int value) noexcept;

private:
    void timerCallback() override;

    juce::WebBrowserComponent::Options createWebOptions();

    void handleUiReady();
    // Sends every value, or (all == false) only those that moved since they were last sent.
    void sendValuesToUi (bool all);
    void handleUiParamChange (const juce::var& payload);
    void sendParamToUi (const juce::String& path, float value);

    static float pageValueOf (const juce::String& path, const juce::RangedAudioParameter& parameter);

    QuillowmarstenAudioProcessor& audioProcessor;
    std::unordered_map<juce::String, juce::RangedAudioParameter*> paramsByPath;
    std::unordered_map<juce::String, float> lastSentValues;
    float lastSentBpm = -1.0f;
    bool uiIsReady = false;
    std::unique_ptr<juce::WebBrowserComponent> webView;
    std::unique_ptr<juce::FileLogger> traceLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillowmarstenAudioProcessorEditor)
};
