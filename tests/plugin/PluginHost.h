#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

// Loads the built Quillowmarsten.vst3 the way a DAW does: through the framework's VST3 hosting,
// from the bundle on disk; the test hands it a TestPlayHead.
namespace quillowtest
{
juce::File pluginBundle();

// The single effect class the bundle describes.
juce::PluginDescription describePlugin();

std::unique_ptr<juce::AudioPluginInstance> loadPlugin();

// Loads and prepares an instance for stereo processing.
std::unique_ptr<juce::AudioPluginInstance> loadPreparedPlugin (double sampleRate, int blockSize);

// The 35 engine parameters followed by the framework's bypass, as the host lists them.
juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, int index);

// Sets a parameter from the host side, in the parameter's own units.
void setParameterValue (juce::AudioPluginInstance& instance, int index, float realValue);

// Reads a parameter back from the host side, in the parameter's own units.
float parameterValue (juce::AudioPluginInstance& instance, int index);

// The component state a host saves with its project: the plug-in's own blob followed by the
// framework's private trailer.
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance);

// Hands the given component state to the plug-in as a host does when it reloads a project.
void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

// The plug-in's own blob inside a component state (the framework's trailer removed).
juce::MemoryBlock withoutPrivateTrailer (const juce::MemoryBlock& componentState);

// A state blob as the plug-in writes it: magic, length, XML text, terminating zero.
juce::MemoryBlock makeBlob (const juce::String& xmlText);
} // namespace quillowtest
