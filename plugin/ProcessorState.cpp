// Saving and restoring the parameter state as the framework's binary-wrapped XML.

#include "PluginProcessor.h"

#include <cmath>

namespace
{
// A "value" that reads as NaN would pass the framework's clamping unchanged and leave the
// parameter, and the engine zone behind it, at NaN. Such a document is malformed.
bool holdsNaNValue (const juce::XmlElement& root)
{
    for (const auto* child : root.getChildIterator())
    {
        if (child->hasAttribute ("value") && std::isnan (child->getStringAttribute ("value").getDoubleValue()))
            return true;
    }

    return false;
}
} // namespace

void QuillowmarstenAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuillowmarstenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Anything that does not decode to this plug-in's state is ignored and changes nothing.
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType()) || holdsNaNValue (*xml))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    keepValuesOfUnnamedParameters (restored);
    parameters.replaceState (restored);
}

void QuillowmarstenAudioProcessor::keepValuesOfUnnamedParameters (juce::ValueTree& restored)
{
    // The parameter state would give a parameter that the restored document does not name its
    // default value. A blob that names only some parameters changes only those: the others are
    // added behind the document's own elements, with the values they hold now.
    static const juce::Identifier elementType ("PARAM"), idKey ("id"), valueKey ("value");

    for (const auto& [id, zone] : parameterZones)
    {
        if (restored.getChildWithProperty (idKey, id).isValid())
            continue;

        juce::ValueTree element (elementType);
        element.setProperty (idKey, id, nullptr);
        element.setProperty (valueKey, parameters.getRawParameterValue (id)->load(), nullptr);
        restored.appendChild (element, nullptr);
    }
}
