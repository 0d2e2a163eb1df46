#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <faust/gui/PathBuilder.h>
#include <faust/gui/UI.h>

#include <set>
#include <utility>
#include <vector>

// Turns the engine's control description into host parameters.
//
// The engine walks its control tree on this object once. Every button and check button becomes
// a boolean host parameter, every slider and number entry a float parameter over the control's
// range and step, each identified by the control's path. Controls declared "hidden" get no
// parameter; their zones are collected so that the holder can feed them itself. The builder
// never reads or writes a zone's value: it only remembers the addresses.
class FaustAPVTSBuilder : public UI, public PathBuilder
{
public:
    using ZoneList = std::vector<std::pair<juce::String, FAUSTFLOAT*>>;

    FaustAPVTSBuilder() = default;
    ~FaustAPVTSBuilder() override = default;

    void openTabBox (const char* label) override;
    void openHorizontalBox (const char* label) override;
    void openVerticalBox (const char* label) override;
    void closeBox() override;

    void addButton (const char* label, FAUSTFLOAT* zone) override;
    void addCheckButton (const char* label, FAUSTFLOAT* zone) override;
    void addVerticalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max,
                            FAUSTFLOAT step) override;
    void addHorizontalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max,
                              FAUSTFLOAT step) override;
    void addNumEntry (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max,
                      FAUSTFLOAT step) override;

    void addHorizontalBargraph (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT min, FAUSTFLOAT max) override;
    void addVerticalBargraph (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT min, FAUSTFLOAT max) override;
    void addSoundfile (const char* label, const char* filename, Soundfile** soundfileZone) override;

    void declare (FAUSTFLOAT* zone, const char* key, const char* value) override;

    // The host parameters made so far, in the order the controls were added.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // (parameter ID, zone) for every parameter in layout, in the same order.
    ZoneList parameterZones;
    // (path, zone) for every control that was declared hidden before it was added.
    ZoneList hiddenZones;
    // Every zone named by a "hidden" declaration.
    std::set<FAUSTFLOAT*> hiddenSet;

private:
    void addToggle (const char* label, FAUSTFLOAT* zone);
    void addRanged (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max,
                    FAUSTFLOAT step);
    // Records zone as hidden under path and returns true when it was declared hidden.
    bool collectIfHidden (const juce::String& path, FAUSTFLOAT* zone);
    juce::String pathFor (const char* label);

    JUCE_DECLARE_NON_COPYABLE (FaustAPVTSBuilder)
};
