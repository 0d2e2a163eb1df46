/*
 * Implements the callbacks through which the engine describes its controls. The box callbacks keep
 * the label path current, buttons and check buttons end in addToggle, sliders and number entries
 * end in addRanged, and declare marks zones as hidden. Both add helpers derive the path and divert
 * hidden zones to hiddenZones. Any other control gets a parameter appended to layout and its
 * (path, zone) pair appended to parameterZones, so the two lists stay in step. Bargraphs and sound
 * files are dropped.
 */
#include "FaustAPVTSBuilder.h"

#include <cstring>
#include <memory>

namespace
{
juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}
} // namespace

// Every open must be matched by closeBox, or the paths of all later controls keep the extra label.
void FaustAPVTSBuilder::openTabBox (const char* label)
{
    pushLabel (label);
}
void FaustAPVTSBuilder::openHorizontalBox (const char* label)
{
    pushLabel (label);
}
void FaustAPVTSBuilder::openVerticalBox (const char* label)
{
    pushLabel (label);
}
void FaustAPVTSBuilder::closeBox()
{
    popLabel();
}

void FaustAPVTSBuilder::addButton (const char* label, FAUSTFLOAT* zone)
{
    addToggle (label, zone);
}
void FaustAPVTSBuilder::addCheckButton (const char* label, FAUSTFLOAT* zone)
{
    addToggle (label, zone);
}

void FaustAPVTSBuilder::addVerticalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min,
                                           FAUSTFLOAT max, FAUSTFLOAT step)
{
    addRanged (label, zone, init, min, max, step);
}

void FaustAPVTSBuilder::addHorizontalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min,
                                             FAUSTFLOAT max, FAUSTFLOAT step)
{
    addRanged (label, zone, init, min, max, step);
}

void FaustAPVTSBuilder::addNumEntry (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min,
                                     FAUSTFLOAT max, FAUSTFLOAT step)
{
    // A menu-styled number entry stays a plain float parameter over its index range.
    addRanged (label, zone, init, min, max, step);
}

// Meters and sound files have nothing the host could set.
void FaustAPVTSBuilder::addHorizontalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) {}
void FaustAPVTSBuilder::addVerticalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) {}
void FaustAPVTSBuilder::addSoundfile (const char*, const char*, Soundfile**) {}

// A hidden declaration affects a control only if it arrives before that control's add call,
// because collectIfHidden checks the set at that moment.
void FaustAPVTSBuilder::declare (FAUSTFLOAT* zone, const char* key, const char*)
{
    // Only whether a control is hidden matters here; its value is not examined.
    if (key != nullptr && std::strcmp (key, "hidden") == 0)
        hiddenSet.insert (zone);
}

juce::String FaustAPVTSBuilder::pathFor (const char* label)
{
    // The path comes from buildPath, using the labels the open boxes pushed plus this label, and
    // is decoded as UTF-8 with its explicit byte length.
    return fromUtf8 (buildPath (label));
}

bool FaustAPVTSBuilder::collectIfHidden (const juce::String& path, FAUSTFLOAT* zone)
{
    if (hiddenSet.count (zone) == 0)
        return false;

    hiddenZones.emplace_back (path, zone);
    return true;
}

void FaustAPVTSBuilder::addToggle (const char* label, FAUSTFLOAT* zone)
{
    const auto path = pathFor (label);

    if (collectIfHidden (path, zone))
        return;

    // The ID is the full path at version 1, while the name is the bare label, so same-labelled
    // controls in different boxes get distinct IDs but equal names; the parameter starts off.
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { path, 1 }, juce::String::fromUTF8 (label), false, juce::AudioParameterBoolAttributes {}));
    parameterZones.emplace_back (path, zone);
}

void FaustAPVTSBuilder::addRanged (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max,
                                   FAUSTFLOAT step)
{
    const auto path = pathFor (label);

    if (collectIfHidden (path, zone))
        return;

    // init becomes the default, with linear skew 1 and step as the interval: with min 0, max 10
    // and step 0.5, the legal values are 0, 0.5, and so on up to 10, so 3.3 snaps to 3.5.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { path, 1 }, juce::String::fromUTF8 (label),
        juce::NormalisableRange<float> { min, max, step, 1.0f, false }, init, juce::AudioParameterFloatAttributes {}));
    // Appended only after layout.add, so parameterZones[i] belongs to the i-th parameter of
    // layout, the pairing the processor's value lookup relies on.
    parameterZones.emplace_back (path, zone);
}
