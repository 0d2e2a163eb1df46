// The rule that turns group and control labels into parameter paths, seen through the bridge.

#include "BuilderFixture.h"

#include <gtest/gtest.h>

namespace
{
using quillowtest::ParameterHost;

// One label placed under a chain of vertical boxes, with the path the builder must give it.
struct PathCase
{
    const char* what;
    std::vector<const char*> groups;
    const char* label;
    const char* expectedPath;
};

TEST (PathRule, LabelsBecomePaths)
{
    // A space, #, *, comma, ?, square brackets, braces, parentheses and the slash each become an
    // underscore. Every other byte is kept as it is.
    const PathCase cases[] {
        { "plain", { "Quillowmarsten", "Global" }, "BPM", "/Quillowmarsten/Global/BPM" },
        { "blank", { "Quillowmarsten", "Global" }, "Stop Mode", "/Quillowmarsten/Global/Stop_Mode" },
        { "each reserved character",
          { "Quillowmarsten", "G" },
          "a b#c*d,e?f[g]h{i}j(k)l",
          "/Quillowmarsten/G/a_b_c_d_e_f_g_h_i_j_k_l" },
        { "slash in a control label adds no level",
          { "Quillowmarsten", "G" },
          "Left/Right",
          "/Quillowmarsten/G/Left_Right" },
        { "slash in a group label adds no level", { "Quillowmarsten", "A/B" }, "x", "/Quillowmarsten/A_B/x" },
        { "reserved characters in a group label",
          { "Quillowmarsten", "My (Group)" },
          "x",
          "/Quillowmarsten/My__Group_/x" },
        { "dash and dot stay", { "Quillowmarsten", "1-4D" }, "v1.2-b", "/Quillowmarsten/1-4D/v1.2-b" },
        { "other bytes stay, UTF-8 included",
          { "Quillowmarsten", "Zeit" },
          "Tempo\xe2\x80\x93Wert",
          "/Quillowmarsten/Zeit/Tempo\xe2\x80\x93Wert" },
        { "tabs, underscores and colons stay", { "Quillowmarsten", "G" }, "a\tb_c:d", "/Quillowmarsten/G/a\tb_c:d" },
        { "three levels", { "Quillowmarsten", "Outer", "Inner" }, "x", "/Quillowmarsten/Outer/Inner/x" },
        { "no level", {}, "x", "/x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh builder per case keeps parameterZones at exactly one entry.
        FaustAPVTSBuilder builder;
        float zone = 0.0f;

        for (auto* group : c.groups)
            builder.openVerticalBox (group);
        builder.addHorizontalSlider (c.label, &zone, 0.5f, 0.0f, 1.0f, 0.1f);
        // Closes as many boxes as were opened. With no groups, as in the last case, nothing is
        // opened and the path is just "/x".
        for (size_t i = 0; i < c.groups.size(); ++i)
            builder.closeBox();

        ASSERT_EQ (builder.parameterZones.size(), 1u);
        // Read as UTF-8, so the case with the multi-byte dash compares as the same text.
        EXPECT_EQ (builder.parameterZones[0].first, juce::String::fromUTF8 (c.expectedPath));

        // The host sees the bare label as the name, whatever the path became.
        ParameterHost host (std::move (builder.layout));
        ASSERT_EQ (host.getParameters().size(), 1);
        // IDs and names are read through RangedAudioParameter, the base shared by the bridge's
        // float and bool parameters.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (host.getParameters()[0]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String::fromUTF8 (c.expectedPath));
        // The name keeps the reserved characters and slashes that the ID replaced.
        EXPECT_EQ (p->getName (256), juce::String::fromUTF8 (c.label));
    }
}

// Tab, horizontal and vertical boxes each add one level and each closeBox drops one, so d lands
// back at /Tabs/d.
TEST (PathRule, EveryGroupKindOpensOneLevel)
{
    FaustAPVTSBuilder builder;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;

    builder.openTabBox ("Tabs");
    builder.addButton ("a", &a);
    builder.openHorizontalBox ("Row");
    builder.addButton ("b", &b);
    builder.openVerticalBox ("Column");
    builder.addButton ("c", &c);
    builder.closeBox();
    builder.closeBox();
    builder.addButton ("d", &d);
    builder.closeBox();

    const std::vector<juce::String> expected { "/Tabs/a", "/Tabs/Row/b", "/Tabs/Row/Column/c", "/Tabs/d" };
    ASSERT_EQ (builder.parameterZones.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (builder.parameterZones[i].first, expected[i]);
}
} // namespace
