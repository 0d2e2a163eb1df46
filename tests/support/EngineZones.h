/*
 * Collects the engine's control zones while a Faust UI walks its interface. Opening a box pushes
 * its label on a stack and closing a box pops it. Each input control is stored under the innermost
 * box label joined to its own label. Output bargraphs and soundfiles are skipped, because only
 * settable controls are addressed.
 */
#pragma once

// Test support: finds the engine's control zones by "box/label" ("Global/BPM", "1-16/Trig",
// "Host/Beat Phase"), the way the tests, the benchmark and the reference comparison address
// the engine's controls.

#include <faust/gui/UI.h>

#include <map>
#include <string>
#include <vector>

namespace quillowtest
{

struct EngineZones final : public UI
{
    // The pointers point into the object that registered them, so they stay usable only while that
    // object lives.
    std::map<std::string, FAUSTFLOAT*> zones;

    void openTabBox (const char* label) override { boxes.emplace_back (label); }
    void openHorizontalBox (const char* label) override { boxes.emplace_back (label); }
    void openVerticalBox (const char* label) override { boxes.emplace_back (label); }
    void closeBox() override { boxes.pop_back(); }
    void addButton (const char* label, FAUSTFLOAT* zone) override { add (label, zone); }
    void addCheckButton (const char* label, FAUSTFLOAT* zone) override { add (label, zone); }
    void addVerticalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT,
                            FAUSTFLOAT) override
    {
        add (label, zone);
    }
    void addHorizontalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT,
                              FAUSTFLOAT) override
    {
        add (label, zone);
    }
    void addNumEntry (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) override
    {
        add (label, zone);
    }
    void addHorizontalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) override {}
    void addVerticalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) override {}
    void addSoundfile (const char*, const char*, Soundfile**) override {}

private:
    void add (const char* label, FAUSTFLOAT* zone)
    {
        // Only the innermost box names a control, so "Global/BPM" is the same however deeply
        // Global is nested. A control outside any box gets a key starting with "/". If two
        // controls produce the same key, the zone registered last is kept.
        zones[(boxes.empty() ? std::string() : boxes.back()) + "/" + label] = zone;
    }

    std::vector<std::string> boxes;
};

} // namespace quillowtest
