/*
 * ParameterHost is an audio processor that does nothing except own a parameter state built from a
 * given layout, so tests can read parameters as a real processor would hold them. Every
 * processing, program and state override is a no-op or returns a fixed value, so only the
 * parameters in the state carry test-visible content.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FaustAPVTSBuilder.h"

#include <memory>

// Holds a parameter layout in a real parameter state so that the parameters can be inspected
// as the processor would own them.
namespace quillowtest
{
class ParameterHost final : public juce::AudioProcessor
{
public:
    // The state is bound to this processor with no undo manager and "Fixture" as its identifier.
    // The layout is moved in, so the caller's layout object is used up.
    explicit ParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "Fixture", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Fixture"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Saving and restoring do nothing, so the processor never writes the tree out; tests read it
    // through the public field instead.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // This is the only data member. It is built in the constructor after the AudioProcessor base,
    // which it needs as its owner.
    juce::AudioProcessorValueTreeState state;
};
} // namespace quillowtest
