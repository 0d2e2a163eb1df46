#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FaustAPVTSBuilder.h"
#include "QuillowmarstenDSP.h"

#include <atomic>
#include <vector>

// The host-facing side of the plug-in: declares the stereo buses, builds the host parameters from
// the engine's controls, feeds parameters and host timing into the engine before every block and
// saves and restores the parameter state.
class QuillowmarstenAudioProcessor : public juce::AudioProcessor
{
public:
    QuillowmarstenAudioProcessor();
    ~QuillowmarstenAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The BPM parameter's path. The host tempo overrides this parameter inside the engine and
    // travels to the page under the same path.
    static constexpr const char* bpmPath = "/Quillowmarsten/Global/BPM";

    // The host tempo last applied by the audio callback (120 until the host reports a positive
    // one). Stored by the audio thread and loaded by the editor, both with relaxed ordering.
    std::atomic<float> hostBpm { 120.0f };

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void feedParameters() noexcept;
    void feedHostTiming() noexcept;
    void keepValuesOfUnnamedParameters (juce::ValueTree& restored);

    QuillowmarstenDSP engine;
    FaustAPVTSBuilder::ZoneList parameterZones;
    FAUSTFLOAT* bpmZone = nullptr;
    FAUSTFLOAT* beatPhaseZone = nullptr;
    FAUSTFLOAT* playingZone = nullptr;
    juce::AudioProcessorValueTreeState parameters;
    juce::AudioBuffer<float> inputBuffer;
    // The parameter state's value of each entry of parameterZones, in the same order. Looked up
    // by ID once: a lookup per parameter and block would cost more than the engine itself at
    // small block sizes.
    std::vector<std::atomic<float>*> parameterValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillowmarstenAudioProcessor)
};
