// Parameter values between page and host: host changes and the host tempo reach the page on the
// editor's timer ticks, page events change host parameters (malformed ones as the contract says),
// and an idle page is left alone.

#include "EditorFixture.h"

#include <limits>

namespace
{
class EditorSync : public EditorFixture
{
};

TEST_F (EditorSync, HostChangesReachThePageAndOffGridValuesComeBackSnapped)
{
    auto from = traceLines().size();

    struct Case
    {
        juce::String path;
        float normalised;
        double shown;
    };
    const Case cases[] = {
        { mixPath, 0.5f, 0.5 },
        { granularityPath, 0.0f, 2.0 },
        { granularityPath, 0.75f, 16.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + " " + juce::String (c.normalised));
        host->setParameterFromHost (c.path, c.normalised);
        EXPECT_TRUE (awaitPageValue (c.path, c.shown));
        EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + c.path + " value=" + juce::String (c.shown, 4), from));
    }

    // The host tempo, through the audio callback.
    host->hostTempo = 128.0;
    EXPECT_TRUE (awaitPageValue (bpmPath, 128.0));
    EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + bpmPath + " value=128.0000", from));

    from = traceLines().size();
    host->hostTempo = 128.0005;
    ASSERT_TRUE (host->awaitFreshAudioBlock());
    ASSERT_TRUE (awaitTick());
    EXPECT_EQ (indexOfLine ("[DSP->UI] path=" + bpmPath, from), -1) << "a tempo change below 0.001 was sent";

    // The BPM parameter itself never reaches the page; the path carries the host tempo only.
    host->setParameterFromHost (bpmPath, 0.9f);
    ASSERT_TRUE (awaitTick());
    EXPECT_EQ (indexOfLine ("[DSP->UI] path=" + bpmPath, from), -1);
    EXPECT_NEAR (pageValue (bpmPath), 128.0, 1.0e-3);

    host->hostTempo = 120.0;
    EXPECT_TRUE (awaitPageValue (bpmPath, 120.0));

    // A page value between two steps comes back snapped to the step.
    from = traceLines().size();
    ASSERT_TRUE (probe.run ("window.onParamChange(" + js (padXPath) + ", 0.12345); return true;").has_value());
    EXPECT_TRUE (awaitLine ("[UI->DSP] path=" + padXPath + " realValue=0.1235 normalised=0.1230", from));
    EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + padXPath + " value=0.1230", from));
    EXPECT_TRUE (awaitPageValue (padXPath, 0.123));
    EXPECT_NEAR (host->normalisedValue (padXPath), 0.123f, 1.0e-6f);

    // A value on the grid is not sent back.
    from = traceLines().size();
    ASSERT_TRUE (probe.run ("window.onParamChange(" + js (padXPath) + ", 0.5); return true;").has_value());
    EXPECT_TRUE (awaitLine ("[UI->DSP] path=" + padXPath + " realValue=0.5000 normalised=0.5000", from));
    ASSERT_TRUE (awaitTick());
    EXPECT_EQ (indexOfLine ("[DSP->UI] path=" + padXPath, from), -1);
}

TEST_F (EditorSync, IdlePageGetsNoScriptCalls)
{
    ASSERT_TRUE (
        probe
            .run ("window.__setParamCalls = []; const original = window.setParam;"
                  "window.setParam = function (p, v) { window.__setParamCalls.push(p); return original(p, v); };"
                  "return true;")
            .has_value());
    const auto from = traceLines().size();

    // Timer ticks, each shown by a Stop Prob change from the host that the tick sends: besides
    // those changes the page gets nothing.
    constexpr int ticks = 12;

    for (int i = 0; i < ticks; ++i)
        ASSERT_TRUE (awaitTick());

    const auto calls = probe.run ("return window.__setParamCalls;");
    ASSERT_TRUE (calls.has_value() && calls->isArray());
    juce::StringArray called;

    for (const auto& path : *calls->getArray())
        called.add (path.toString());

    EXPECT_EQ (called.size(), ticks) << called.joinIntoString (" ");
    EXPECT_EQ (countLinesStartingWith (called, stopProbPath), ticks);

    const auto lines = linesSince (from);
    EXPECT_EQ (lines.size(), ticks) << lines.joinIntoString ("\n");
    EXPECT_EQ (countLinesStartingWith (lines, "[DSP->UI] path=" + stopProbPath + " "), ticks);
}

TEST_F (EditorSync, MalformedPageEventsAreHandledAsTheContractSays)
{
    struct Case
    {
        const char* name;
        juce::String payload;
        juce::String expectedLine; // empty: the event is ignored
        juce::String sentBack;     // the value line the next tick sends back, if any
    };

    const auto change = [] (const juce::String& path, const juce::String& value)
    { return "{ path: " + js (path) + (value.isEmpty() ? juce::String() : ", value: " + value) + " }"; };

    const Case cases[] = {
        { "no path", "{ value: 1 }", {}, {} },
        { "unknown path", change ("/Quillowmarsten/Global/Nope", "1"), {}, {} },
        { "path in other case", change ("/quillowmarsten/global/mix", "0.3"), {}, {} },
        { "number payload", "42", {}, {} },
        { "string payload", js (mixPath), {}, {} },
        { "array payload", "[" + js (mixPath) + ", 0.5]", {}, {} },
        { "number as text", change (mixPath, "'0.25abc'"), "realValue=0.2500 normalised=0.2500", {} },
        { "text without number", change (mixPath, "'abc'"), "realValue=0.0000 normalised=0.0000", {} },
        { "true", change (quantizePath, "true"), "realValue=1.0000 normalised=1.0000", {} },
        { "false", change (quantizePath, "false"), "realValue=0.0000 normalised=0.0000", {} },
        { "missing value", change (mixPath, {}), "realValue=0.0000 normalised=0.0000", {} },
        { "object value", change (mixPath, "{ a: 1 }"), "realValue=0.0000 normalised=0.0000", {} },
        { "not a number, as text", change (mixPath, "'NaN'"), "realValue=0.0000 normalised=0.0000", {} },
        { "huge value", change (mixPath, "1e300"),
          "realValue=" + juce::String (static_cast<double> (std::numeric_limits<float>::max()), 4) +
              " normalised=1.0000",
          "value=1.0000" },
        { "granularity 12", change (granularityPath, "12"), "realValue=2.0000 normalised=0.5000", "value=8.0000" },
        { "granularity 3", change (granularityPath, "3"), "realValue=0.0000 normalised=0.0000", "value=2.0000" },
        { "granularity 8", change (granularityPath, "8"), "realValue=2.0000 normalised=0.5000", {} },
        { "granularity huge", change (granularityPath, "-1e300"), "realValue=0.0000 normalised=0.0000",
          "value=2.0000" },
        { "granularity as text", change (granularityPath, "'24'"), "realValue=3.0000 normalised=0.7500",
          "value=16.0000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path =
            c.payload.fromFirstOccurrenceOf ("path: \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

        // Start each case from a value the case does not produce, so that every send-back shows,
        // and let the page have it before the case begins.
        host->setParameterFromHost (mixPath, 0.6f);
        host->setParameterFromHost (granularityPath, 0.25f);
        host->setParameterFromHost (quantizePath, 0.0f);
        ASSERT_TRUE (awaitTick());

        const auto from = traceLines().size();
        host->takeEvents();
        emitParamChange (c.payload);
        const auto fenceLine = fence();
        ASSERT_GE (fenceLine, 0);

        const auto all = traceLines();
        juce::StringArray handled;

        // What the event itself wrote; a timer tick may already have sent a value back.
        for (int i = from; i < fenceLine; ++i)
            if (all[i].startsWith ("[UI->DSP] "))
                handled.add (all[i]);

        std::vector<ParameterEvent> events;

        for (const auto& e : host->takeEvents())
            if (e.path != stopProbPath)
                events.push_back (e);

        if (c.expectedLine.isEmpty())
        {
            EXPECT_EQ (handled.size(), 0) << handled.joinIntoString ("\n");
            EXPECT_TRUE (events.empty());
            continue;
        }

        ASSERT_EQ (handled.size(), 1) << handled.joinIntoString ("\n");
        EXPECT_EQ (handled[0], "[UI->DSP] path=" + path + " " + c.expectedLine);
        EXPECT_EQ (gesturesOf (events, path), 1);
        EXPECT_NEAR (host->normalisedValue (path), numberAfter (handled[0], "normalised="), 1.0e-4);

        ASSERT_TRUE (awaitTick());
        const auto sentBack = indexOfLine ("[DSP->UI] path=" + path + " ", from);

        if (c.sentBack.isEmpty())
        {
            EXPECT_EQ (sentBack, -1) << traceLines()[sentBack];
        }
        else
        {
            EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + path + " " + c.sentBack, from));
        }
    }
}
} // namespace
