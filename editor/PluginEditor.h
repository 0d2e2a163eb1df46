#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuillowmarstenAudioProcessor;

// Placeholder editor: replaced by the browser-view editor.
class QuillowmarstenAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuillowmarstenAudioProcessorEditor (QuillowmarstenAudioProcessor&);
    ~QuillowmarstenAudioProcessorEditor() override = default;

    void paint (juce::Graphics&) override;
};
