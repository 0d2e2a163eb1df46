#include "PluginEditor.h"

#include "PluginProcessor.h"

QuillowmarstenAudioProcessorEditor::QuillowmarstenAudioProcessorEditor (QuillowmarstenAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (1400, 781);
}

void QuillowmarstenAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff08161c));
}
