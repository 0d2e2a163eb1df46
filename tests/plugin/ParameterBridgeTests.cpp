// The bridge from the engine's control description to host parameters.

#include "BuilderFixture.h"
#include "ExpectedParameters.h"

#include "QuillowmarstenDSP.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace quillowtest;

// Notes the zone of every control by its path, as the engine hands them out.
struct ZoneRecorder final : public UI, public PathBuilder
{
    // Each box pushes its label and closeBox pops it. A control's path therefore carries every
    // enclosing group, the same shape of path the builder gives as a parameter ID.
    void openTabBox (const char* label) override { pushLabel (label); }
    void openHorizontalBox (const char* label) override { pushLabel (label); }
    void openVerticalBox (const char* label) override { pushLabel (label); }
    void closeBox() override { popLabel(); }
    void addButton (const char* label, float* zone) override { note (label, zone); }
    void addCheckButton (const char* label, float* zone) override { note (label, zone); }
    void addVerticalSlider (const char* label, float* zone, float, float, float, float) override { note (label, zone); }
    void addHorizontalSlider (const char* label, float* zone, float, float, float, float) override
    {
        note (label, zone);
    }
    void addNumEntry (const char* label, float* zone, float, float, float, float) override { note (label, zone); }
    // Bargraphs and soundfiles are not noted, so the map holds only the input controls counted as
    // 37 below.
    void addHorizontalBargraph (const char*, float*, float, float) override {}
    void addVerticalBargraph (const char*, float*, float, float) override {}
    void addSoundfile (const char*, const char*, Soundfile**) override {}

    // Keyed by the built path. A second control with the same path would replace the first entry.
    void note (const char* label, float* zone) { zones[juce::String (buildPath (label))] = zone; }

    // Maps each path to the engine's zone for that control, ordered by path rather than by
    // declaration.
    std::map<juce::String, float*> zones;
};

// Runs one engine's description through both the bridge and the recorder, so each parameter zone
// can be compared with the engine's zone for the same path.
class EngineBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<QuillowmarstenDSP>();
        engine->buildUserInterface (&builder);
        engine->buildUserInterface (&recorder);
    }

    // Declared before builder and recorder, so it is destroyed after them and the zones they point
    // into stay valid for their whole life.
    std::unique_ptr<QuillowmarstenDSP> engine;
    FaustAPVTSBuilder builder;
    ZoneRecorder recorder;
};

TEST_F (EngineBridge, MakesTheThirtyFiveParametersInDeclarationOrder)
{
    // One zone per expected parameter. Hidden controls are listed apart and do not count here.
    ASSERT_EQ (builder.parameterZones.size(), expectedParameters.size());
    ParameterHost host (std::move (builder.layout));
    const auto& parameters = host.getParameters();
    ASSERT_EQ (parameters.size(), 35);
    // The state tree gets one child per parameter and the tree has no subgroups: the boxes shape
    // only the IDs, not a parameter hierarchy.
    EXPECT_EQ (host.state.state.getNumChildren(), 35);
    EXPECT_EQ (host.getParameterTree().getSubgroups (false).size(), 0);

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        const juce::String id (expected.id.data(), expected.id.size());
        SCOPED_TRACE (id.toStdString());

        // Toggles must come out as AudioParameterBool and everything else as AudioParameterFloat.
        // Both are read here through RangedAudioParameter for the ID and name.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (256), juce::String (expected.name.data(), expected.name.size()));
        EXPECT_EQ (ranged->getLabel(), juce::String());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());

        if (expected.isBool)
        {
            auto* toggle = dynamic_cast<juce::AudioParameterBool*> (ranged);
            ASSERT_NE (toggle, nullptr);
            EXPECT_FALSE (toggle->get());
            EXPECT_EQ (ranged->getDefaultValue(), 0.0f);
        }
        else
        {
            auto* number = dynamic_cast<juce::AudioParameterFloat*> (ranged);
            ASSERT_NE (number, nullptr);
            const auto& range = number->getNormalisableRange();
            EXPECT_EQ (range.start, expected.min);
            EXPECT_EQ (range.end, expected.max);
            EXPECT_EQ (range.interval, expected.step);
            // A skew of 1 is a linear mapping, which is what setParameterValue and parameterValue
            // in the host helpers assume.
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_FALSE (range.symmetricSkew);
            EXPECT_EQ (number->get(), expected.defaultValue);
            // A round trip through the normalised default must land back on the declared default.
            EXPECT_FLOAT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        }

        // The zone behind each parameter is the engine's own zone for that path.
        EXPECT_EQ (builder.parameterZones[i].first, id);
        // at throws if the recorder never saw this path, so a missing path fails the test instead
        // of comparing against a null.
        EXPECT_EQ (builder.parameterZones[i].second, recorder.zones.at (id));
    }
}

TEST_F (EngineBridge, HidesTheTwoHostControls)
{
    // The two Host controls get zones but no parameter. The 35 parameters plus these 2 hidden
    // controls make the 37 zones counted below.
    ASSERT_EQ (builder.hiddenZones.size(), 2u);
    EXPECT_EQ (builder.hiddenZones[0].first, "/Quillowmarsten/Host/Beat_Phase");
    EXPECT_EQ (builder.hiddenZones[1].first, "/Quillowmarsten/Host/Playing");
    EXPECT_EQ (builder.hiddenZones[0].second, recorder.zones.at ("/Quillowmarsten/Host/Beat_Phase"));
    EXPECT_EQ (builder.hiddenZones[1].second, recorder.zones.at ("/Quillowmarsten/Host/Playing"));
    EXPECT_EQ (builder.hiddenSet.size(), 2u);

    // 37 controls, each with a zone of its own.
    EXPECT_EQ (recorder.zones.size(), 37u);
    // A set of the pointers catches two paths sharing one zone, which the map size alone would
    // miss.
    std::set<float*> distinct;
    for (const auto& [path, zone] : recorder.zones)
        distinct.insert (zone);
    EXPECT_EQ (distinct.size(), 37u);
}

TEST (ParameterBridge, WidgetKindsAndDeclarations)
{
    FaustAPVTSBuilder builder;
    // The checks compare these addresses with the zones the builder records.
    float zones[12] {};

    builder.openVerticalBox ("Q");
    // A declaration without a zone adds no parameter and changes none of the IDs expected below.
    builder.declare (nullptr, "0", "");
    builder.openHorizontalBox ("G");
    // Hiding is keyed by the zone declared before the control is added, so even the value "0"
    // hides it.
    builder.declare (&zones[0], "hidden", "0"); // any value hides
    builder.addCheckButton ("hiddenToggle", &zones[0]);
    builder.addButton ("laterHidden", &zones[1]);
    builder.declare (&zones[1], "hidden", "1"); // after the control was added: no effect on it
    builder.declare (&zones[2], "style", "menu{'A':0;'B':1}");
    builder.addNumEntry ("menu", &zones[2], 1.0f, 0.0f, 1.0f, 1.0f);
    // Bargraphs and soundfiles produce neither a parameter nor a hidden entry.
    builder.addHorizontalBargraph ("meterH", &zones[3], 0.0f, 1.0f);
    builder.addVerticalBargraph ("meterV", &zones[4], 0.0f, 1.0f);
    builder.addSoundfile ("sound", "file.wav", nullptr);
    builder.declare (&zones[5], "unit", "Hz");
    builder.addVerticalSlider ("vertical", &zones[5], 2.0f, -4.0f, 4.0f, 0.5f);
    builder.declare (&zones[6], "hidden", "");
    builder.addHorizontalSlider ("hiddenSlider", &zones[6], 0.0f, 0.0f, 1.0f, 0.1f);
    builder.addCheckButton ("check", &zones[7]);
    builder.closeBox();
    builder.closeBox();

    // Of the nine controls added, two are hidden and two bargraphs plus a soundfile add nothing.
    // That leaves these four, in order of addition.
    const std::vector<juce::String> expectedIds { "/Q/G/laterHidden", "/Q/G/menu", "/Q/G/vertical", "/Q/G/check" };
    ASSERT_EQ (builder.parameterZones.size(), expectedIds.size());
    for (size_t i = 0; i < expectedIds.size(); ++i)
        EXPECT_EQ (builder.parameterZones[i].first, expectedIds[i]);
    EXPECT_EQ (builder.parameterZones[0].second, &zones[1]);

    ASSERT_EQ (builder.hiddenZones.size(), 2u);
    EXPECT_EQ (builder.hiddenZones[0], std::make_pair (juce::String ("/Q/G/hiddenToggle"), &zones[0]));
    EXPECT_EQ (builder.hiddenZones[1], std::make_pair (juce::String ("/Q/G/hiddenSlider"), &zones[6]));

    ParameterHost host (std::move (builder.layout));
    const auto& parameters = host.getParameters();
    ASSERT_EQ (parameters.size(), 4);
    // A button and a check button both become toggles. The number entry styled as a menu stays a
    // float with a step of 1 and keeps its initial value of 1.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[0]), nullptr);
    auto* menu = dynamic_cast<juce::AudioParameterFloat*> (parameters[1]);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getNormalisableRange().interval, 1.0f);
    EXPECT_EQ (menu->get(), 1.0f);
    auto* vertical = dynamic_cast<juce::AudioParameterFloat*> (parameters[2]);
    ASSERT_NE (vertical, nullptr);
    EXPECT_EQ (vertical->getNormalisableRange().start, -4.0f);
    EXPECT_EQ (vertical->get(), 2.0f);
    EXPECT_EQ (vertical->getLabel(), juce::String()); // unit declarations are not used
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[3]), nullptr);
}
} // namespace
