/*
 * Loads the built VST3 bundle through JUCE's hosting and gives the tests small conversions around
 * it. The bundle is found from the module path, scanned for its single class and instantiated at
 * 48 kHz with 512-sample blocks. Parameter values are moved between real and normalised form using
 * the ranges in expectedParameters. The component state is cut out of, or wrapped into, the XML
 * state that the JUCE host keeps.
 */
#include "PluginHost.h"

#include "ExpectedParameters.h"

#include <gtest/gtest.h>

namespace quillowtest
{
juce::File pluginBundle()
{
    // The module lives in Quillowmarsten.vst3/Contents/<architecture>-linux/.
    return juce::File { QUILLOW_VST3_MODULE }.getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::PluginDescription describePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, pluginBundle().getFullPathName());

    // Zero classes or more than one both throw, so every caller works on the one plug-in class.
    if (types.size() != 1)
        throw std::runtime_error ("expected exactly one plug-in class in " +
                                  pluginBundle().getFullPathName().toStdString());

    return *types[0];
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describePlugin(), 48000.0, 512, error);

    if (instance == nullptr)
        throw std::runtime_error ("could not load the plug-in: " + error.toStdString());

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadPreparedPlugin (double sampleRate, int blockSize)
{
    auto instance = loadPlugin();
    // Two inputs and two outputs, matching the only layout the plug-in accepts.
    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, int index)
{
    auto* p = instance.getParameters()[index];

    // Array's operator[] gives null for an index out of range, which is turned into an exception
    // here.
    if (p == nullptr)
        throw std::runtime_error ("no parameter at index " + std::to_string (index));

    return *p;
}

void setParameterValue (juce::AudioPluginInstance& instance, int index, float realValue)
{
    const auto& expected = expectedParameters[static_cast<size_t> (index)];
    auto& p = parameter (instance, index);
    p.beginChangeGesture();
    // Normalises linearly from the declared range: with min 0 and max 10, a real value of 2.5
    // sends 0.25. The begin and end calls bracket the change as one host gesture.
    p.setValueNotifyingHost ((realValue - expected.min) / (expected.max - expected.min));
    p.endChangeGesture();
}

float parameterValue (juce::AudioPluginInstance& instance, int index)
{
    const auto& expected = expectedParameters[static_cast<size_t> (index)];
    // Inverse of the mapping above: 0.25 in a range of 0 to 10 reads back as 2.5.
    return expected.min + parameter (instance, index).getValue() * (expected.max - expected.min);
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

    // The IComponent element holds the component state in base64.
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        throw std::runtime_error ("host state without a component state");

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return component;
}

void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    // Only the component part is given; no controller state goes with it.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (hostState, data);
    instance.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
}

juce::MemoryBlock withoutPrivateTrailer (const juce::MemoryBlock& componentState)
{
    // The trailer ends in its identifier, preceded by its size; a zero int64 precedes the data.
    const juce::String identifier ("JUCEPrivateData");
    const auto idSize = static_cast<size_t> (identifier.length());
    const auto* bytes = static_cast<const char*> (componentState.getData());
    const auto size = componentState.getSize();

    // If the state is too short for the identifier plus two int64 values, or does not end in the
    // identifier, it has no trailer and comes back whole.
    if (size < idSize + 16 || juce::String (juce::CharPointer_UTF8 (bytes + size - idSize), idSize) != identifier)
        return componentState;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - idSize - sizeof (privateSize), sizeof (privateSize));
    // Example: the 15-character identifier makes the framing 31 bytes, so a 100-byte state
    // carrying 20 private bytes is cut to 49.
    const auto framing = idSize + 2 * sizeof (juce::uint64);

    // A recorded size larger than the bytes before the framing cannot be a trailer, so the state
    // is returned unchanged.
    if (privateSize > size - framing)
        return componentState;

    return { bytes, size - framing - static_cast<size_t> (privateSize) };
}

juce::MemoryBlock makeBlob (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    const auto utf8 = xmlText.toUTF8();
    // sizeInBytes counts the terminating zero. It is left out of the length and written on its own
    // after the text, so "<a/>" gives a 13-byte blob.
    const auto length = utf8.sizeInBytes() - 1;
    out.writeInt (static_cast<int> (length));
    out.write (utf8.getAddress(), length);
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace quillowtest
