#include "EditorFixture.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
TestHost* theHost = nullptr;

class SharedHostEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        theHost = new TestHost (juce::File (QUILLOW_PLUGIN_BUNDLE));

        if (theHost->isLoaded())
            theHost->startAudio();
    }

    void TearDown() override
    {
        delete theHost;
        theHost = nullptr;
    }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new SharedHostEnvironment());
} // namespace

TestHost* sharedHost()
{
    return theHost;
}

juce::String js (const juce::String& text)
{
    return juce::JSON::toString (juce::var (text));
}

juce::String probeSocket()
{
    return juce::String (std::getenv ("QUILLOW_PAGE_PROBE_SOCKET"));
}

double pageValue (PageProbe& probe, const juce::String& path)
{
    const auto value = probe.run ("return window.getParam(" + js (path) + ");");
    return value.has_value() && (value->isDouble() || value->isInt() || value->isInt64()) ? static_cast<double> (*value)
                                                                                          : std::nan ("");
}

double numberAfter (const juce::String& line, const juce::String& key)
{
    return line.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

int gesturesOf (const std::vector<ParameterEvent>& events, const juce::String& path)
{
    int depth = 0, gestures = 0;

    for (const auto& e : events)
    {
        if (e.path != path)
            continue;

        switch (e.kind)
        {
        case ParameterEvent::Kind::gestureBegin:
            ++depth;
            ++gestures;
            break;
        case ParameterEvent::Kind::gestureEnd:
            EXPECT_GT (depth, 0) << path;
            --depth;
            break;
        case ParameterEvent::Kind::value:
            EXPECT_GT (depth, 0) << path << " changed outside a gesture";
            break;
        }
    }

    EXPECT_EQ (depth, 0) << path << " gesture left open";
    return gestures;
}

//==============================================================================
void EditorFixture::SetUp()
{
    ASSERT_NE (sharedHost(), nullptr);
    ASSERT_TRUE (sharedHost()->isLoaded()) << sharedHost()->loadError;
    host = sharedHost();
    openAndAwaitReady();
}

void EditorFixture::TearDown()
{
    probe.disconnect();
    host->closeEditor();
}

void EditorFixture::openAndAwaitReady()
{
    sessionStart = traceLines().size();
    host->openEditor();
    ASSERT_TRUE (awaitLine ("[UI READY]", sessionStart, 30000)) << "the page never announced itself";
    ASSERT_TRUE (probe.waitUntilReachable (10000)) << probe.lastError;
    ASSERT_TRUE (awaitPageHoldsValuesSentSince (sessionStart)) << "the page did not take the values it was sent";
}

juce::StringArray EditorFixture::linesSince (int first)
{
    const auto all = traceLines();
    juce::StringArray lines;

    for (int i = first; i < all.size(); ++i)
        lines.add (all[i]);

    return lines;
}

int EditorFixture::indexOfLine (const juce::String& start, int from)
{
    return indexOfLineStartingWith (traceLines(), start, from);
}

bool EditorFixture::awaitLine (const juce::String& start, int from, int timeoutMs)
{
    return waitUntil ([&] { return indexOfLine (start, from) >= 0; }, timeoutMs);
}

bool EditorFixture::awaitPageValue (const juce::String& path, double expected, int timeoutMs)
{
    return waitUntil ([&] { return std::abs (pageValue (path) - expected) < 1.0e-4; }, timeoutMs);
}

bool EditorFixture::awaitPageHoldsValuesSentSince (int first)
{
    // The last value sent for each path, as the trace log has it (to four decimals).
    std::map<juce::String, double> sent;

    for (const auto& line : linesSince (first))
        if (line.startsWith ("[DSP->UI] path="))
            sent[line.fromFirstOccurrenceOf ("path=", false, false).upToFirstOccurrenceOf (" ", false, false)] =
                numberAfter (line, "value=");

    juce::DynamicObject::Ptr expected = new juce::DynamicObject();

    for (const auto& [path, value] : sent)
        expected->setProperty (path, value);

    const auto check = "const sent = " + juce::JSON::toString (juce::var (expected.get()), true) +
                       ";"
                       "return Object.keys(sent).every(function (p) {"
                       "  return Math.abs(window.getParam(p) - sent[p]) < 1e-4; });";

    return waitUntil (
        [&]
        {
            const auto holds = probe.run (check);
            return holds.has_value() && static_cast<bool> (*holds);
        },
        tickDeadlineMs);
}

void EditorFixture::emitParamChange (const juce::String& payload)
{
    const auto done = probe.run ("window.__JUCE__.backend.emitEvent('uiParamChange', " + payload + "); return true;");
    ASSERT_TRUE (done.has_value()) << probe.lastError;
}

int EditorFixture::fence()
{
    // Always a change: never the value the host holds already.
    const auto value = host->normalisedValue (stopProbPath) > 0.5f ? 0.25f : 0.75f;
    const auto from = traceLines().size();
    emitParamChange ("{ path: " + js (stopProbPath) + ", value: " + juce::String (value) + " }");
    const auto line = "[UI->DSP] path=" + stopProbPath + " realValue=" + juce::String (value, 4);
    EXPECT_TRUE (awaitLine (line, from));
    return indexOfLine (line, from);
}

bool EditorFixture::awaitTick()
{
    // The editor sends a value that differs from the last one it sent or was sent by the page.
    // That is the value the page holds or one of the page fence's two values, 0.25 and 0.75, so a
    // value from 0.30 to 0.69 that the page does not hold is always sent, and the page cannot hold
    // it before it is.
    const auto shown = pageValue (stopProbPath);
    float value = 0.0f;

    do
        value = 0.3f + 0.01f * static_cast<float> (ticksAwaited++ % 40);
    while (std::abs (static_cast<double> (value) - shown) < 1.0e-3);

    host->setParameterFromHost (stopProbPath, value);

    if (!awaitPageValue (stopProbPath, value))
        return false;

    // The page can hold the value before the tick that sent it has written its trace lines; a
    // call on the message thread runs only once that tick is over.
    onMessageThread ([] {});
    return true;
}
