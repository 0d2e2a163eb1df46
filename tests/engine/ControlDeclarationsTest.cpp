// The control tree and metadata that the host-parameter bridge depends on: exact call order,
// labels, ranges, keys, and zones that stay put and carry values into compute.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

namespace
{

// Records every UI call as one line of text; zones are named by first appearance ("z0", ...).
struct RecordingUI : public UI
{
    // One string per UI callback, in call order, so a whole build can be compared line by line
    // against expectedCalls().
    std::vector<std::string> calls;
    // Distinct zone pointers in the order they were first seen; a zone's index here is its name,
    // and the size counts distinct zones.
    std::vector<float*> zoneOrder;

    // Finds a name by linear search, so the same pointer always maps to the same name, e.g. the
    // first zone seen is "z0" on every later use too. A null zone returns "null" and is never
    // stored, so box-level declares do not take up a name.
    std::string zoneName (float* zone)
    {
        if (zone == nullptr)
            return "null";
        for (size_t i = 0; i < zoneOrder.size(); ++i)
            if (zoneOrder[i] == zone)
                return "z" + std::to_string (i);
        zoneOrder.push_back (zone);
        return "z" + std::to_string (zoneOrder.size() - 1);
    }

    // Precision 9 is enough to print a float without loss, so 0.1f appears as 0.100000001; that is
    // why the expected widget strings carry those long digit runs.
    static std::string num (float v)
    {
        std::ostringstream s;
        s.precision (9);
        s << v;
        return s.str();
    }

    void openTabBox (const char* l) override { calls.push_back (std::string ("tab ") + l); }
    void openHorizontalBox (const char* l) override { calls.push_back (std::string ("hbox ") + l); }
    void openVerticalBox (const char* l) override { calls.push_back (std::string ("vbox ") + l); }
    void closeBox() override { calls.push_back ("close"); }
    void addButton (const char* l, float* z) override
    {
        calls.push_back ("button " + std::string (l) + " " + zoneName (z));
    }
    void addCheckButton (const char* l, float* z) override
    {
        calls.push_back ("check " + std::string (l) + " " + zoneName (z));
    }
    // Only horizontal sliders and number entries record init, min, max and step; a vertical slider
    // records its label and zone alone.
    void addVerticalSlider (const char* l, float* z, float, float, float, float) override
    {
        calls.push_back ("vslider " + std::string (l) + " " + zoneName (z));
    }
    void addHorizontalSlider (const char* l, float* z, float init, float mn, float mx, float step) override
    {
        calls.push_back ("hslider " + std::string (l) + " " + zoneName (z) + " " + num (init) + " " + num (mn) + " " +
                         num (mx) + " " + num (step));
    }
    void addNumEntry (const char* l, float* z, float init, float mn, float mx, float step) override
    {
        calls.push_back ("nentry " + std::string (l) + " " + zoneName (z) + " " + num (init) + " " + num (mn) + " " +
                         num (mx) + " " + num (step));
    }
    // Bargraph zones are not passed to zoneName, so they never enter zoneOrder and do not shift
    // the numbering of later zones.
    void addHorizontalBargraph (const char* l, float*, float, float) override
    {
        calls.push_back (std::string ("hbar ") + l);
    }
    void addVerticalBargraph (const char* l, float*, float, float) override
    {
        calls.push_back (std::string ("vbar ") + l);
    }
    void addSoundfile (const char* l, const char*, Soundfile**) override
    {
        calls.push_back (std::string ("sound ") + l);
    }
    // The value is quoted so that an empty value still shows up, as '', and a value with spaces
    // stays in one field.
    void declare (float* z, const char* key, const char* val) override
    {
        calls.push_back ("declare " + zoneName (z) + " " + key + " '" + val + "'");
    }
};

// One expected control. Its key is declared on its zone with an empty value, and
// extraKey/extraValue, when set, add a second declare before the widget call.
struct Control
{
    const char* key;
    // The '@' marks where expectedCalls() puts the zone name.
    const char* widget; // as recorded, after the zone name
    const char* extraKey = nullptr;
    const char* extraValue = nullptr;
};

// One expected box: its key is declared on a null zone right before the hbox with this label
// opens.
struct Box
{
    const char* key;
    const char* label;
    std::vector<Control> controls;
};

std::vector<Box> expectedTree()
{
    // The three named boxes hold 13, 4 and 2 controls; together with the nine lanes of 2 each,
    // that makes the 37 controls the tests expect.
    std::vector<Box> boxes = {
        { "0",
          "Global",
          {
              { "0", "hslider BPM @ 120 60 300 0.100000001" },
              { "10", "button Stop @" },
              { "11", "hslider Fade @ 0.300000012 0 1 0.00999999978" },
              { "12", "nentry Stop Mode @ 1 0 1 1", "style", "menu{'Cut':0;'Brake':1}" },
              { "1", "check Quantize @" },
              { "2", "hslider Reverse Prob @ 0 0 1 0.00999999978" },
              { "3", "hslider Mix @ 1 0 1 0.00999999978" },
              { "4", "hslider Rearrange Prob @ 0 0 1 0.00999999978" },
              { "5", "nentry Granularity @ 3 0 4 1", "style", "menu{'2':0;'4':1;'8':2;'16':3;'32':4}" },
              { "6", "hslider Slow Prob @ 0 0 1 0.00999999978" },
              { "7", "hslider Slow Amount @ 0.88499999 0 1 0.00100000005" },
              { "8", "hslider Stop Prob @ 0 0 1 0.00999999978" },
              { "9", "button Slow @" },
          } },
        { "10",
          "Pad",
          {
              { "0", "hslider X @ 0.5 0 1 0.00100000005" },
              { "1", "hslider Y @ 0 0 1 0.00100000005" },
              { "2", "button Touch @" },
              { "3", "check Hold @" },
          } },
        { "11",
          "Host",
          {
              { "0", "hslider Beat Phase @ 0 0 12 9.99999997e-07", "hidden", "1" },
              { "1", "check Playing @", "hidden", "1" },
          } },
    };
    static const char* const lanes[] = { "1-32", "1-16", "1-8T", "1-8", "1-4T", "1-4", "1-4D", "1-2", "1-1" };
    static const char* const keys[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9" };
    // Each lane box gets keys "1".."9" in lane order, from the shortest division to the longest,
    // and always holds a Prob slider followed by a Trig button.
    for (int i = 0; i < 9; ++i)
        boxes.push_back (
            { keys[i], lanes[i], { { "0", "hslider Prob @ 0 0 1 0.00999999978" }, { "1", "button Trig @" } } });
    return boxes;
}

// Each box gives three calls (declare, hbox, close) and each control two, plus one per extra
// declare. The count is 1 vbox + 12×3 + 37×2 + 4 extras + 1 final close = 116.
std::vector<std::string> expectedCalls()
{
    std::vector<std::string> calls = { "vbox Quillowmarsten" };
    // This counter runs on across boxes, matching RecordingUI's first-appearance naming, so the
    // engine must first show its zones in exactly this control order.
    int zone = 0;
    for (const auto& box : expectedTree())
    {
        calls.push_back (std::string ("declare null ") + box.key + " ''");
        calls.push_back (std::string ("hbox ") + box.label);
        for (const auto& c : box.controls)
        {
            const std::string z = "z" + std::to_string (zone++);
            calls.push_back ("declare " + z + " " + c.key + " ''");
            if (c.extraKey)
                calls.push_back ("declare " + z + " " + c.extraKey + " '" + c.extraValue + "'");
            std::string widget = c.widget;
            // For example, the second Global control "button Stop @" becomes "button Stop z1".
            widget.replace (widget.find ('@'), 1, z);
            calls.push_back (widget);
        }
        calls.push_back ("close");
    }
    calls.push_back ("close");
    return calls;
}

TEST (ControlTree, DescribesTheThirtySevenControlsInOrder)
{
    QuillowmarstenDSP* dsp = new QuillowmarstenDSP;
    RecordingUI ui;
    dsp->buildUserInterface (&ui);

    const auto expected = expectedCalls();
    // The size of the expectation is checked first, so a mistake in expectedCalls() fails here and
    // not as a confusing mismatch in the comparison below.
    ASSERT_EQ (expected.size(), 116u);
    ASSERT_EQ (ui.calls.size(), 116u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (ui.calls[i], expected[i]) << "call " << i;
    // Together with the per-call match, this shows that no zone is shared by two controls.
    EXPECT_EQ (ui.zoneOrder.size(), 37u); // 37 distinct zones
    delete dsp;
}

TEST (ControlTree, ZonesStayPutAcrossCallsAndInit)
{
    auto dsp = std::make_unique<QuillowmarstenDSP>();
    RecordingUI first, second;
    dsp->buildUserInterface (&first);
    // init comes between the two builds so the test also shows that init does not move or
    // reallocate any zone.
    dsp->init (44100);
    dsp->buildUserInterface (&second);
    EXPECT_EQ (first.zoneOrder, second.zoneOrder);
    // Every zone lies inside the engine object.
    const auto* begin = reinterpret_cast<const char*> (dsp.get());
    for (float* z : first.zoneOrder)
    {
        const auto* p = reinterpret_cast<const char*> (z);
        EXPECT_TRUE (p >= begin && p < begin + sizeof (QuillowmarstenDSP));
    }
}

TEST (ControlTree, InitSetsEveryZoneToItsInitialValue)
{
    quillowtest::Engine engine (48000);
    for (auto& [path, zone] : engine.map.zones)
        *zone = 123.0f;
    engine.dsp->init (48000);
    // instanceResetUserInterface alone does the same.
    for (auto& [path, zone] : engine.map.zones)
        *zone = -7.0f;
    // Scribbling the zones again before this call checks the reset on its own, without relying on
    // what init already set.
    engine.dsp->instanceResetUserInterface();

    // Every zone not listed here must reset to exactly 0.
    const std::map<std::string, float> nonZero = {
        { "Global/BPM", 120.0f },       { "Global/Fade", 0.3f },          { "Global/Stop Mode", 1.0f },
        { "Global/Granularity", 3.0f }, { "Global/Slow Amount", 0.885f }, { "Pad/X", 0.5f },
        { "Global/Mix", 1.0f },
    };
    ASSERT_EQ (engine.map.zones.size(), 37u);
    for (auto& [path, zone] : engine.map.zones)
    {
        const auto it = nonZero.find (path);
        EXPECT_EQ (*zone, it == nonZero.end() ? 0.0f : it->second) << path;
    }
}

struct RecordingMeta : public Meta
{
    // Keeps the declarations as pairs, in call order, with duplicates left in.
    std::vector<std::pair<std::string, std::string>> entries;
    void declare (const char* key, const char* value) override { entries.emplace_back (key, value); }
};

TEST (Metadata, DeclaresFortyTwoEntriesInKeyOrder)
{
    auto dsp = std::make_unique<QuillowmarstenDSP>();
    RecordingMeta meta;
    dsp->metadata (&meta);

    ASSERT_EQ (meta.entries.size(), 42u);
    EXPECT_EQ (meta.entries.front(), std::make_pair (std::string ("author"), std::string ("Tessaline Audio Works")));
    EXPECT_EQ (meta.entries.back(), std::make_pair (std::string ("version"), std::string ("0.7.2")));
    EXPECT_EQ (meta.entries.back().second, QUILLOW_PROJECT_VERSION) << "the build's project VERSION";
    // A strictly negative strcmp for each neighbouring pair shows that the keys are sorted and
    // that none repeats.
    for (size_t i = 1; i < meta.entries.size(); ++i)
        EXPECT_LT (std::strcmp (meta.entries[i - 1].first.c_str(), meta.entries[i].first.c_str()), 0) << i;

    const std::map<std::string, std::string> fixed = {
        { "name", "Quillowmarsten" },
        { "filename", "Quillowmarsten.dsp" },
        { "basics.lib/version", "1.22.0" },
        { "filters.lib/lowpass0_highpass1", "MIT-style STK-4.3 license" },
        { "maths.lib/license", "LGPL with exception" },
        { "noises.lib/name", "Faust Noise Generator Library" },
        { "signals.lib/version", "1.6.0" },
    };
    for (const auto& [key, value] : meta.entries)
    {
        // Only the keys listed in fixed are checked, and a listed key that is absent from the
        // entries does not fail the test.
        if (fixed.count (key))
        {
            EXPECT_EQ (value, fixed.at (key)) << key;
        }
    }
    const auto options = std::find_if (meta.entries.begin(), meta.entries.end(),
                                       [] (const auto& e) { return e.first == "compile_options"; });
    ASSERT_NE (options, meta.entries.end());
    // Only substrings are checked, so the rest of the option string can change without breaking
    // this test.
    EXPECT_NE (options->second.find ("QuillowmarstenDSP"), std::string::npos);
    EXPECT_NE (options->second.find ("-single"), std::string::npos);
}

} // namespace
