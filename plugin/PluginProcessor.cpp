/*
 * Sets up the processor. The constructor builds the parameter state from the engine's own control
 * walk, then caches each parameter's raw value pointer in parameterZones order for the audio
 * thread. createParameterLayout also picks out the BPM zone among the visible parameters and the
 * beat-phase and playing zones among the hidden ones. The remaining members report fixed traits:
 * stereo only, no MIDI, no tail, one program.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"

namespace
{
const juce::String beatPhasePath { "/Quillowmarsten/Host/Beat_Phase" };
const juce::String playingPath { "/Quillowmarsten/Host/Playing" };
} // namespace

QuillowmarstenAudioProcessor::QuillowmarstenAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("Quillowmarsten"), createParameterLayout())
{
    parameterValues.reserve (parameterZones.size());

    // Each pointer is looked up by ID once, and parameterValues[i] pairs with parameterZones[i].
    for (const auto& [id, zone] : parameterZones)
        parameterValues.push_back (parameters.getRawParameterValue (id));
}

QuillowmarstenAudioProcessor::~QuillowmarstenAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuillowmarstenAudioProcessor::createParameterLayout()
{
    FaustAPVTSBuilder builder;
    engine.buildUserInterface (&builder);

    parameterZones = std::move (builder.parameterZones);

    // If no visible parameter has bpmPath, bpmZone stays null and the host tempo is never written
    // to the engine.
    for (const auto& [id, zone] : parameterZones)
        if (id == bpmPath)
            bpmZone = zone;

    // These two zones are searched only among the hidden controls; if either is missing, the
    // beat-phase and playing feed is skipped.
    for (const auto& [path, zone] : builder.hiddenZones)
    {
        if (path == beatPhasePath)
            beatPhaseZone = zone;
        else if (path == playingPath)
            playingZone = zone;
    }

    // Only the layout leaves; the builder and its hiddenZones list end here, so a hidden zone not
    // captured above is not kept.
    return std::move (builder.layout);
}

const juce::String QuillowmarstenAudioProcessor::getName() const
{
    return "Quillowmarsten";
}

double QuillowmarstenAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool QuillowmarstenAudioProcessor::acceptsMidi() const
{
    return false;
}
bool QuillowmarstenAudioProcessor::producesMidi() const
{
    return false;
}
bool QuillowmarstenAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* QuillowmarstenAudioProcessor::createEditor()
{
    return new QuillowmarstenAudioProcessorEditor (*this);
}

bool QuillowmarstenAudioProcessor::hasEditor() const
{
    return true;
}

// One fixed program: everything the user sets lives in the host parameters.
int QuillowmarstenAudioProcessor::getNumPrograms()
{
    return 1;
}
int QuillowmarstenAudioProcessor::getCurrentProgram()
{
    return 0;
}
void QuillowmarstenAudioProcessor::setCurrentProgram (int) {}
const juce::String QuillowmarstenAudioProcessor::getProgramName (int)
{
    return {};
}
void QuillowmarstenAudioProcessor::changeProgramName (int, const juce::String&) {}

bool QuillowmarstenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Stereo in, stereo out: a missing or disabled bus has an empty channel set and fails.
    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// The plug-in wrapper calls this entry point to create each instance and takes ownership of the
// returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillowmarstenAudioProcessor();
}
