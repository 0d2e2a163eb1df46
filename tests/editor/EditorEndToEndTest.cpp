// End-to-end tests of the editor: the built .vst3, loaded through the framework's VST3 hosting,
// shows its page in the real browser view; the tests use the page with real pointer input and
// read it back through the page probe and the trace log.

#include "BridgeScript.h"
#include "PageProbe.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include <unistd.h>

// Drives the plugin's web editor end to end through one host that is loaded once for the whole
// program and set playing if the load worked. Each Editor test opens the editor, waits for the
// page's ready line in the trace log and for the page probe, then acts through host parameter
// calls, pointer input sent with xdotool, or script run in the page. It checks the result three
// ways: the host's recorded parameter events and values, the trace lines added after a remembered
// index, and values read back from the page. The last two tests run without that fixture; one of
// them hands posix_spawn a copy of environ with two variables replaced.
extern char** environ;

namespace
{
// These paths are matched verbatim against trace lines built by concatenation, so each must equal
// the logged text exactly, case included.
const juce::String bpmPath         { "/Quillowmarsten/Global/BPM" };
const juce::String mixPath         { "/Quillowmarsten/Global/Mix" };
const juce::String granularityPath { "/Quillowmarsten/Global/Granularity" };
const juce::String quantizePath    { "/Quillowmarsten/Global/Quantize" };
const juce::String fadePath        { "/Quillowmarsten/Global/Fade" };
const juce::String stopProbPath    { "/Quillowmarsten/Global/Stop_Prob" };
const juce::String padXPath        { "/Quillowmarsten/Pad/X" };
const juce::String padYPath        { "/Quillowmarsten/Pad/Y" };
const juce::String padTouchPath    { "/Quillowmarsten/Pad/Touch" };

// Created before the first test and deleted after the last by SharedHostEnvironment; outside that
// span it is null, which every user asserts against.
TestHost* sharedHost = nullptr;

// Loads the bundle once so every test reuses one host; if loading fails, audio is not started and
// each Editor test then fails in SetUp with the host's loadError.
class SharedHostEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        sharedHost = new TestHost (juce::File (QUILLOW_PLUGIN_BUNDLE));

        if (sharedHost->isLoaded())
            sharedHost->startAudio();
    }

    void TearDown() override
    {
        delete sharedHost;
        sharedHost = nullptr;
    }
};

// Registering during static initialisation hands the environment to gtest, which owns and deletes
// it; the pointer is kept only so the call runs.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new SharedHostEnvironment());

// Quotes text as a JSON string literal, which is also a JavaScript string literal, so a path or
// selector pasted into script keeps its quotes and backslashes intact; a path comes back wrapped
// in double quotes.
juce::String js (const juce::String& text)
{
    return juce::JSON::toString (juce::var (text));
}

// The spawned second host gets its own value of this variable, so each process talks to its own
// probe socket.
juce::String probeSocket()
{
    return juce::String (std::getenv ("QUILLOW_PAGE_PROBE_SOCKET"));
}

// Fails the current test if xdotool exits non-zero, but the ASSERT only returns from this helper,
// so the caller carries on; the 40 ms pause spaces each input step from the next.
void xdotool (const juce::StringArray& args)
{
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    ASSERT_EQ (runCommand (command), 0) << command.joinIntoString (" ");
    juce::Thread::sleep (40);
}

// Reads the number after key up to the next space: for "value=0.5000 x" with key "value=" it gives
// 0.5; when key is absent the text is empty and the result is 0.
double numberAfter (const juce::String& line, const juce::String& key)
{
    return line.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

/** Checks that the host saw each value change of `path` inside a begin/end gesture, and returns
    the number of gestures. */
int gesturesOf (const std::vector<ParameterEvent>& events, const juce::String& path)
{
    // depth counts open gestures for path and gestures counts begins; begin, value, end, begin,
    // value, end returns 2, while a value at depth 0 or an unmatched end records a failure but
    // still lets the count come back.
    int depth = 0, gestures = 0;

    for (const auto& e : events)
    {
        if (e.path != path)
            continue;

        switch (e.kind)
        {
            case ParameterEvent::Kind::gestureBegin: ++depth; ++gestures; break;
            case ParameterEvent::Kind::gestureEnd:   EXPECT_GT (depth, 0) << path; --depth; break;
            case ParameterEvent::Kind::value:        EXPECT_GT (depth, 0) << path << " changed outside a gesture"; break;
        }
    }

    EXPECT_EQ (depth, 0) << path << " gesture left open";
    return gestures;
}

//==============================================================================
class Editor : public ::testing::Test
{
protected:
    // The gtest fixture is set up anew for each test, so every test starts with a freshly opened
    // editor whose initial push has settled; a fatal failure here keeps the test body from
    // running.
    void SetUp() override
    {
        ASSERT_NE (sharedHost, nullptr);
        ASSERT_TRUE (sharedHost->isLoaded()) << sharedHost->loadError;
        host = sharedHost;
        openAndAwaitReady();
    }

    // Mirrors the order the tests use when they close the editor themselves: probe first, then the
    // editor.
    void TearDown() override
    {
        probe.disconnect();
        host->closeEditor();
    }

    // sessionStart is taken before opening, so a ready line from an earlier session can't satisfy
    // the wait; the page then gets up to 30 s to announce itself and the probe 10 s to connect.
    void openAndAwaitReady()
    {
        sessionStart = traceLines().size();
        host->openEditor();
        ASSERT_TRUE (waitUntil ([&] { return indexOfLine ("[UI READY]", sessionStart) >= 0; }, 30000))
            << "the page never announced itself";
        ASSERT_TRUE (probe.waitUntilReachable (10000)) << probe.lastError;
        awaitQuiet();
    }

    /** Waits until the trace log has stopped growing for a few timer ticks. */
    void awaitQuiet()
    {
        // Samples the line count every 150 ms; std::exchange stores the new count and yields the
        // old, so the wait ends when two samples match, and after 5 s it gives up without failing.
        auto count = traceLines().size();
        waitUntil ([&]
        {
            juce::Thread::sleep (150);
            const auto now = traceLines().size();
            return std::exchange (count, now) == now;
        }, 5000);
    }

    // Copies the log from index first to its end; a first at or past the end gives an empty array.
    juce::StringArray linesSince (int first)
    {
        const auto all = traceLines();
        juce::StringArray lines;

        for (int i = first; i < all.size(); ++i)
            lines.add (all[i]);

        return lines;
    }

    // Re-reads the whole log on each call and returns the first index at or after from whose line
    // starts with start, or -1.
    int indexOfLine (const juce::String& start, int from)
    {
        const auto all = traceLines();

        for (int i = from; i < all.size(); ++i)
            if (all[i].startsWith (start))
                return i;

        return -1;
    }

    bool awaitLine (const juce::String& start, int from, int timeoutMs = 2000)
    {
        return waitUntil ([&] { return indexOfLine (start, from) >= 0; }, timeoutMs);
    }

    // A failed probe call or a non-numeric answer becomes NaN, so EXPECT_NEAR and awaitPageValue
    // fail instead of passing on a default 0.
    double pageValue (const juce::String& path)
    {
        const auto value = probe.run ("return window.getParam(" + js (path) + ");");
        return value.has_value() && (value->isDouble() || value->isInt() || value->isInt64())
                   ? static_cast<double> (*value) : std::nan ("");
    }

    bool awaitPageValue (const juce::String& path, double expected, int timeoutMs = 2000)
    {
        // Polls the page with a 1e-4 tolerance; NaN never passes because any comparison with it is
        // false.
        return waitUntil ([&] { return std::abs (pageValue (path) - expected) < 1.0e-4; }, timeoutMs);
    }

    // payload is pasted in as raw JavaScript, so cases can send object literals, bare numbers,
    // strings or arrays exactly as the page's own event would carry them.
    void emitParamChange (const juce::String& payload)
    {
        const auto done = probe.run ("window.__JUCE__.backend.emitEvent('uiParamChange', " + payload + "); return true;");
        ASSERT_TRUE (done.has_value()) << probe.lastError;
    }

    /** Sends a valid change after earlier events and waits for its trace line: everything sent
        before it has been handled by then. Returns the line's index. */
    int fence()
    {
        // Alternates between 0.75 and 0.25, starting with 0.75 from the initial 0.25, so
        // consecutive fences never send the same value; the expected line formats it to four
        // places, such as "realValue=0.7500".
        fenceValue = fenceValue > 0.5 ? 0.25 : 0.75;
        const auto from = traceLines().size();
        emitParamChange ("{ path: " + js (stopProbPath) + ", value: " + juce::String (fenceValue) + " }");
        const auto line = "[UI->DSP] path=" + stopProbPath + " realValue=" + juce::String (fenceValue, 4);
        EXPECT_TRUE (awaitLine (line, from));
        // Returns -1 after a failed expectation if the line never showed within the default 2 s.
        return indexOfLine (line, from);
    }

    // Maps an element's page box to screen pixels by adding the editor's top-left corner: a box at
    // (100, 50), 40 by 40, in an editor at (300, 200) gives (400, 250, 40, 40); a missing element
    // or failed call gives an empty rectangle.
    juce::Rectangle<int> screenRectOf (const juce::String& selector)
    {
        const auto r = probe.run ("const e = document.querySelector(" + js (selector) + ");"
                                  "if (!e) return null; const r = e.getBoundingClientRect();"
                                  "return [r.left, r.top, r.width, r.height, window.devicePixelRatio];");

        if (! r.has_value() || ! r->isArray())
            return {};

        const auto origin = host->editorScreenBounds().getPosition();
        return juce::Rectangle<double> ((*r)[0], (*r)[1], (*r)[2], (*r)[3]).toNearestInt() + origin;
    }

    // Points at sharedHost and is not owned; only the environment deletes it.
    TestHost* host = nullptr;
    // One probe per test, connected in openAndAwaitReady and dropped in TearDown.
    PageProbe probe { probeSocket() };
    int sessionStart = 0;
    // Holds the last fence value, so the next fence can choose the other one.
    double fenceValue = 0.25;
};

TEST_F (Editor, PageAnnouncesItselfAndReceivesEveryValueAndTheTempo)
{
    // An editor opens at 1400 by 781, the size the resize test returns to at its end.
    const auto bounds = host->editorScreenBounds();
    EXPECT_EQ (bounds.getWidth(), 1400);
    EXPECT_EQ (bounds.getHeight(), 781);

    const auto lines = linesSince (sessionStart);
    // The header is a line of 58 asterisks, the title, then a "Log started" line, so the push can
    // be looked for from title + 2.
    const auto title = lines.indexOf ("Quillowmarsten UI<->DSP trace");
    ASSERT_GE (title, 1);
    EXPECT_EQ (lines[title - 1], juce::String::repeatedString ("*", 58));
    EXPECT_TRUE (lines[title + 1].startsWith ("Log started: "));

    const auto ready = lines.indexOf ("[UI READY] full state sync sent (35 params + BPM)");
    ASSERT_GT (ready, title);

    // The push: 34 parameter values in some order, then the host tempo, then the ready line.
    std::set<juce::String> pushed;
    int pushLines = 0;

    for (int i = title + 2; i < ready; ++i)
    {
        if (! lines[i].startsWith ("[DSP->UI] path="))
            continue;

        ++pushLines;
        const auto path = lines[i].fromFirstOccurrenceOf ("path=", false, false).upToFirstOccurrenceOf (" ", false, false);
        pushed.insert (path);

        // Every value the page was sent is the value it now holds.
        if (path != bpmPath)
        {
            // The tempo is left out here and checked separately against 120 at the end.
            EXPECT_NEAR (pageValue (path), numberAfter (lines[i], "value="), 1.0e-4) << path;
        }
    }

    // 35 push lines that also fill a 35-entry set means no path was sent twice.
    EXPECT_EQ (pushLines, 35);
    // The host tempo is the last line of the push, directly before the ready line.
    EXPECT_EQ (lines[ready - 1], "[DSP->UI] path=/Quillowmarsten/Global/BPM value=120.0000");
    EXPECT_EQ (pushed.size(), 35u);

    // Every parameter path appears in the push exactly once.
    for (const auto& path : allParameterPaths())
        EXPECT_EQ (pushed.count (path), 1u) << path;

    EXPECT_NEAR (pageValue (bpmPath), 120.0, 1.0e-4);
}

TEST_F (Editor, ResizingKeepsTheLimitsAndTheAspectRatioAndThePageFillsTheWindow)
{
    struct Case { int width, height; juce::Rectangle<int> exactly; };
    // The first two cases only check the limits and the ratio; 100x100 must clamp to the minimum
    // 350x195, 4000x3000 to the maximum 2800x1562, and the last case restores the default size for
    // later tests.
    const Case cases[] = {
        { 700, 500, {} },
        { 2000, 900, {} },
        { 100, 100, { 350, 195 } },
        { 4000, 3000, { 2800, 1562 } },
        { 1400, 781, { 1400, 781 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        host->resizeEditor (c.width, c.height);
        // Gives the resize time to take effect before the bounds are read.
        juce::Thread::sleep (300);

        const auto size = host->editorScreenBounds();
        EXPECT_GE (size.getWidth(), 350);
        EXPECT_LE (size.getWidth(), 2800);
        EXPECT_GE (size.getHeight(), 195);
        EXPECT_LE (size.getHeight(), 1562);
        // Width to height stays 1400 to 781, to within a pixel.
        EXPECT_LE (std::abs (size.getWidth() * 781 - size.getHeight() * 1400), 1400) << size.toString();

        if (! c.exactly.isEmpty())
        {
            EXPECT_EQ (size.getWidth(), c.exactly.getWidth());
            EXPECT_EQ (size.getHeight(), c.exactly.getHeight());
        }

        // The browser view covers the whole editor.
        EXPECT_TRUE (waitUntil ([&]
        {
            const auto inner = probe.run ("return [window.innerWidth, window.innerHeight];");
            return inner.has_value() && inner->isArray()
                && static_cast<int> ((*inner)[0]) == size.getWidth()
                && static_cast<int> ((*inner)[1]) == size.getHeight();
        }, 2000)) << "page size differs from " << size.toString();
    }
}

TEST_F (Editor, RealPointerInputChangesHostParametersInsideGestures)
{
    // Fade from a known value, so that a drag upwards has room.
    host->setParameterFromHost (fadePath, 0.3f);
    ASSERT_TRUE (awaitPageValue (fadePath, 0.3));

    // Controls are found by their data-param attribute, and the pad by its data-param-x attribute.
    const auto quantize = screenRectOf ("[data-param=\"" + quantizePath + "\"]");
    const auto fade     = screenRectOf ("[data-param=\"" + fadePath + "\"]");
    const auto pad      = screenRectOf ("[data-param-x]");
    ASSERT_FALSE (quantize.isEmpty());
    ASSERT_FALSE (fade.isEmpty());
    ASSERT_FALSE (pad.isEmpty());

    // Read before the click, so the flipped value can be predicted.
    const auto quantizeBefore = host->normalisedValue (quantizePath);
    const auto from = traceLines().size();
    // Takes and drops the events recorded so far, so the later events() call holds only this
    // test's input.
    host->takeEvents();

    // A click on Quantize.
    xdotool ({ "mousemove", juce::String (quantize.getCentreX()), juce::String (quantize.getCentreY()), "click", "1" });

    // A drag on the Fade knob, upwards in three moves.
    const auto fx = juce::String (fade.getCentreX());
    // The drag is a press, three moves of 10 px upwards each (30 px in all), then a release.
    xdotool ({ "mousemove", fx, juce::String (fade.getCentreY()), "mousedown", "1" });

    for (int step = 1; step <= 3; ++step)
        xdotool ({ "mousemove", fx, juce::String (fade.getCentreY() - 10 * step) });

    xdotool ({ "mouseup", "1" });

    // A press on the pad, a quarter in from its top-left corner.
    const auto px = pad.getX() + pad.getWidth() / 4, py = pad.getY() + pad.getHeight() / 4;
    // The 150 ms hold keeps the press apart from the release.
    xdotool ({ "mousemove", juce::String (px), juce::String (py), "mousedown", "1" });
    juce::Thread::sleep (150);
    xdotool ({ "mouseup", "1" });

    // Touch returning to 0 on release comes last, so once its line is seen the rest has been
    // logged.
    ASSERT_TRUE (awaitLine ("[UI->DSP] path=" + padTouchPath + " realValue=0.0000", from, 3000));
    awaitQuiet();

    const auto lines = linesSince (from);
    const auto events = host->events();
    const auto count = [&] (const juce::String& path)
    {
        int n = 0;

        for (const auto& line : lines)
            n += line.startsWith ("[UI->DSP] path=" + path + " ") ? 1 : 0;

        return n;
    };

    // Quantize flipped.
    const auto expectedQuantize = quantizeBefore > 0.5f ? 0.0f : 1.0f;
    EXPECT_EQ (host->normalisedValue (quantizePath), expectedQuantize);
    EXPECT_TRUE (lines.contains ("[UI->DSP] path=" + quantizePath + " realValue=" + juce::String (expectedQuantize, 4)
                                 + " normalised=" + juce::String (expectedQuantize, 4)));
    // Each trace line for Quantize must come from its own host gesture.
    EXPECT_EQ (gesturesOf (events, quantizePath), count (quantizePath));

    // Fade rose, one change (and one gesture) per pointer move.
    EXPECT_GE (count (fadePath), 3);
    EXPECT_GT (host->normalisedValue (fadePath), 0.35f);
    EXPECT_EQ (gesturesOf (events, fadePath), count (fadePath));

    // The pad: X and Y from the press position (Y grows upwards), Touch 1 then 0.
    EXPECT_NEAR (host->normalisedValue (padXPath), 0.25f, 0.02f);
    EXPECT_NEAR (host->normalisedValue (padYPath), 0.75f, 0.02f);
    EXPECT_EQ (host->normalisedValue (padTouchPath), 0.0f);
    EXPECT_TRUE (lines.contains ("[UI->DSP] path=" + padTouchPath + " realValue=1.0000 normalised=1.0000"));
    EXPECT_GE (gesturesOf (events, padXPath), 1);
    EXPECT_GE (gesturesOf (events, padYPath), 1);
    // Two gestures: one for Touch going to 1 on the press and one for 0 on the release.
    EXPECT_EQ (gesturesOf (events, padTouchPath), 2);

    // The first line of each pad path is recorded to check that the press sends X, then Y, then
    // Touch.
    int xLine = -1, yLine = -1, touchLine = -1;

    for (int i = 0; i < lines.size(); ++i)
    {
        if (xLine < 0 && lines[i].startsWith ("[UI->DSP] path=" + padXPath + " ")) xLine = i;
        if (yLine < 0 && lines[i].startsWith ("[UI->DSP] path=" + padYPath + " ")) yLine = i;
        if (touchLine < 0 && lines[i].startsWith ("[UI->DSP] path=" + padTouchPath + " ")) touchLine = i;
    }

    EXPECT_LT (xLine, yLine);
    EXPECT_LT (yLine, touchLine);

    // The page shows what the host holds.
    EXPECT_NEAR (pageValue (fadePath), host->normalisedValue (fadePath), 1.0e-3);
}

TEST_F (Editor, HostChangesReachThePageAndOffGridValuesComeBackSnapped)
{
    auto from = traceLines().size();

    // Host changes reach the page as real values: a Granularity of 0 shows as 2 and 0.75 as 16.
    host->setParameterFromHost (mixPath, 0.5f);
    EXPECT_TRUE (awaitPageValue (mixPath, 0.5, 1000));
    EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + mixPath + " value=0.5000", from));

    host->setParameterFromHost (granularityPath, 0.0f);
    EXPECT_TRUE (awaitPageValue (granularityPath, 2.0, 1000));
    EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + granularityPath + " value=2.0000", from));

    host->setParameterFromHost (granularityPath, 0.75f);
    EXPECT_TRUE (awaitPageValue (granularityPath, 16.0, 1000));
    EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + granularityPath + " value=16.0000", from));

    // The host tempo, through the audio callback.
    host->hostTempo = 128.0;
    EXPECT_TRUE (awaitPageValue (bpmPath, 128.0, 1000));
    EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + bpmPath + " value=128.0000", from));

    from = traceLines().size();
    // A change of 0.0005 is below the 0.001 that triggers a send, so no tempo line may follow.
    host->hostTempo = 128.0005;
    juce::Thread::sleep (400);
    EXPECT_EQ (indexOfLine ("[DSP->UI] path=" + bpmPath, from), -1) << "a tempo change below 0.001 was sent";

    // The BPM parameter itself never reaches the page; the path carries the host tempo only.
    host->setParameterFromHost (bpmPath, 0.9f);
    juce::Thread::sleep (400);
    EXPECT_EQ (indexOfLine ("[DSP->UI] path=" + bpmPath, from), -1);
    EXPECT_NEAR (pageValue (bpmPath), 128.0, 1.0e-3);

    // Restores the tempo the other tests expect.
    host->hostTempo = 120.0;
    EXPECT_TRUE (awaitPageValue (bpmPath, 120.0, 1000));

    // A page value between two steps comes back snapped to the step.
    from = traceLines().size();
    // The log rounds 0.12345 to 0.1235, while the host holds 0.1230; the two differ, so the host's
    // value comes back to the page.
    ASSERT_TRUE (probe.run ("window.onParamChange(" + js (padXPath) + ", 0.12345); return true;").has_value());
    EXPECT_TRUE (awaitLine ("[UI->DSP] path=" + padXPath + " realValue=0.1235 normalised=0.1230", from));
    EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + padXPath + " value=0.1230", from));
    EXPECT_TRUE (awaitPageValue (padXPath, 0.123, 1000));
    EXPECT_NEAR (host->normalisedValue (padXPath), 0.123f, 1.0e-6f);

    // A value on the grid is not sent back.
    from = traceLines().size();
    // 0.5 is kept exactly as sent, so no value line may come back within 300 ms.
    ASSERT_TRUE (probe.run ("window.onParamChange(" + js (padXPath) + ", 0.5); return true;").has_value());
    EXPECT_TRUE (awaitLine ("[UI->DSP] path=" + padXPath + " realValue=0.5000 normalised=0.5000", from));
    juce::Thread::sleep (300);
    EXPECT_EQ (indexOfLine ("[DSP->UI] path=" + padXPath, from), -1);
}

TEST_F (Editor, IdlePageGetsNoScriptCalls)
{
    // Wraps setParam in a counter that still calls the original, so the page keeps working while
    // calls are counted.
    ASSERT_TRUE (probe.run ("window.__setParamCalls = 0; const original = window.setParam;"
                            "window.setParam = function (p, v) { window.__setParamCalls++; return original(p, v); };"
                            "return true;").has_value());
    const auto from = traceLines().size();

    // Over 1.5 s of steady values and a running audio callback, neither the page nor the trace log
    // may see anything.
    juce::Thread::sleep (1500);

    const auto calls = probe.run ("return window.__setParamCalls;");
    ASSERT_TRUE (calls.has_value());
    EXPECT_EQ (static_cast<int> (*calls), 0);
    EXPECT_EQ (linesSince (from).size(), 0);
}

TEST_F (Editor, MalformedPageEventsAreHandledAsTheContractSays)
{
    struct Case
    {
        const char* name;
        juce::String payload;
        // Cases with an empty expectedLine must leave no trace line and no host event at all.
        juce::String expectedLine;   // empty: the event is ignored
        juce::String sentBack;       // the value line the next tick sends back, if any
    };

    // Builds an object literal and leaves the value key out when value is empty, as in the
    // "missing value" case.
    const auto change = [] (const juce::String& path, const juce::String& value)
    {
        return "{ path: " + js (path) + (value.isEmpty() ? juce::String() : ", value: " + value) + " }";
    };

    // Non-object payloads, paths that are unknown or differ in case are ignored; text is read for
    // a leading number, values without one become 0, booleans become 1 and 0, and out-of-range
    // values are clamped, such as 1e300 to float's maximum, normalised 1; sentBack lists the value
    // line expected when the stored value differs from what the page sent.
    const Case cases[] = {
        { "no path",             "{ value: 1 }", {}, {} },
        { "unknown path",        change ("/Quillowmarsten/Global/Nope", "1"), {}, {} },
        { "path in other case",  change ("/quillowmarsten/global/mix", "0.3"), {}, {} },
        { "number payload",      "42", {}, {} },
        { "string payload",      js (mixPath), {}, {} },
        { "array payload",       "[" + js (mixPath) + ", 0.5]", {}, {} },
        { "number as text",      change (mixPath, "'0.25abc'"), "realValue=0.2500 normalised=0.2500", {} },
        { "text without number", change (mixPath, "'abc'"), "realValue=0.0000 normalised=0.0000", {} },
        { "true",                change (quantizePath, "true"), "realValue=1.0000 normalised=1.0000", {} },
        { "false",               change (quantizePath, "false"), "realValue=0.0000 normalised=0.0000", {} },
        { "missing value",       change (mixPath, {}), "realValue=0.0000 normalised=0.0000", {} },
        { "object value",        change (mixPath, "{ a: 1 }"), "realValue=0.0000 normalised=0.0000", {} },
        { "not a number, as text", change (mixPath, "'NaN'"), "realValue=0.0000 normalised=0.0000", {} },
        { "huge value",          change (mixPath, "1e300"),
                                 "realValue=" + juce::String (static_cast<double> (std::numeric_limits<float>::max()), 4)
                                     + " normalised=1.0000", "value=1.0000" },
        { "granularity 12",      change (granularityPath, "12"), "realValue=2.0000 normalised=0.5000", "value=8.0000" },
        { "granularity 3",       change (granularityPath, "3"), "realValue=0.0000 normalised=0.0000", "value=2.0000" },
        { "granularity 8",       change (granularityPath, "8"), "realValue=2.0000 normalised=0.5000", {} },
        { "granularity huge",    change (granularityPath, "-1e300"), "realValue=0.0000 normalised=0.0000", "value=2.0000" },
        { "granularity as text", change (granularityPath, "'24'"), "realValue=3.0000 normalised=0.7500", "value=16.0000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // js() wraps the path in double quotes, so it can be cut back out of the payload; payloads
        // without a path give an empty string, used only by cases that expect nothing.
        const auto path = c.payload.fromFirstOccurrenceOf ("path: \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

        // Start each case from a value the case does not produce, so that every send-back shows.
        host->setParameterFromHost (mixPath, 0.6f);
        host->setParameterFromHost (granularityPath, 0.25f);
        host->setParameterFromHost (quantizePath, 0.0f);
        // Lets the push lines caused by the reset land before from is taken, so they aren't read
        // as this case's send-back.
        awaitQuiet();

        const auto from = traceLines().size();
        host->takeEvents();
        emitParamChange (c.payload);
        // Once the fence's line is logged, the case's event has been handled, so everything before
        // fenceLine belongs to it.
        const auto fenceLine = fence();
        ASSERT_GE (fenceLine, 0);

        const auto all = traceLines();
        juce::StringArray handled;

        // What the event itself wrote; a timer tick may already have sent a value back.
        for (int i = from; i < fenceLine; ++i)
            if (all[i].startsWith ("[UI->DSP] "))
                handled.add (all[i]);

        std::vector<ParameterEvent> events;

        // The fence's own Stop_Prob events are dropped, so only the case's events remain.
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
        // The host holds the normalised value the trace line reports.
        EXPECT_NEAR (host->normalisedValue (path), numberAfter (handled[0], "normalised="), 1.0e-4);

        // Allows a timer tick to run, so a send-back can appear or be shown absent.
        juce::Thread::sleep (250);
        const auto sentBack = indexOfLine ("[DSP->UI] path=" + path + " ", from);

        if (c.sentBack.isEmpty())
        {
            // traceLines()[-1] yields an empty string, so the message is only meaningful when a
            // line was found.
            EXPECT_EQ (sentBack, -1) << traceLines()[sentBack];
        }
        else
        {
            EXPECT_TRUE (awaitLine ("[DSP->UI] path=" + path + " " + c.sentBack, from));
        }
    }
}

TEST_F (Editor, BridgeScriptAnnouncesThePageOnceAndRelaysChanges)
{
    // The injected script's own text runs in the live browser against a window of the test's
    // making, with the timer functions counted.
    const auto trial = [&] (const juce::String& setup) -> juce::var
    {
        // The probe runs this as async code, which allows await, with a 10 s limit.
        const auto result = probe.run (
            "const text = " + js (quillowmarsten::bridgeScriptText()) + ";"
            "const events = [], errors = [], ids = []; let ticks = 0, cleared = 0, throwing = false;"
            "const t0 = performance.now();"
            "const w = { __JUCE__: { backend: { emitEvent: function (name, payload) {"
            "  events.push({ name: name, payload: payload, tick: ticks });"
            "  if (throwing) throw new Error('no bridge'); } } } };"
            "const si = function (fn, ms) { const id = setInterval(function () { ticks++; fn(); }, ms); ids.push(id); return id; };"
            "const ci = function (id) { cleared++; clearInterval(id); };"
            "const c = { error: function () { errors.push(Array.from(arguments).map(String).join(' ')); } };"
            + setup +
            "new Function('window', 'setInterval', 'clearInterval', 'console', text)(w, si, ci, c);"
            "const immediate = events.length;"
            "if (typeof later === 'function') later();"
            "await new Promise(function (r) { setTimeout(r, 400); });"
            "const ticksAt400 = ticks;"
            "ids.forEach(function (id) { clearInterval(id); });"
            "if (typeof afterwards === 'function') afterwards();"
            "return { events: events, immediate: immediate, ticks: ticksAt400, cleared: cleared, errors: errors };",
            10000);

        EXPECT_TRUE (result.has_value()) << probe.lastError;
        // A failed probe call gives an empty var, on which the callers' expectations fail.
        return result.value_or (juce::var());
    };

    const auto readyEvents = [] (const juce::var& r)
    {
        juce::Array<juce::var> ready;

        for (const auto& e : *r["events"].getArray())
            if (e["name"].toString() == "uiReady")
                ready.add (e);

        return ready;
    };

    {
        // The announcement must come from the poll, on tick 3, and that tick also stops the poll,
        // so no further ticks run before 400 ms.
        SCOPED_TRACE ("setParam appears 120 ms after the script ran");
        const auto r = trial ("var later = function () { setTimeout(function () { w.setParam = function () {}; }, 120); };");
        const auto ready = readyEvents (r);
        ASSERT_EQ (ready.size(), 1);
        EXPECT_EQ (static_cast<int> (r["immediate"]), 0);
        EXPECT_EQ (static_cast<int> (ready[0]["tick"]), 3) << "announced on the first tick after 120 ms";
        EXPECT_EQ (static_cast<int> (r["ticks"]), 3) << "the poll stops on the tick that announced";
        EXPECT_EQ (static_cast<int> (r["cleared"]), 1);
    }
    {
        SCOPED_TRACE ("setParam exists before the script runs");
        // The script announces while it runs, then its first tick only clears the interval.
        const auto r = trial ("w.setParam = function () {};");
        EXPECT_EQ (readyEvents (r).size(), 1);
        EXPECT_EQ (static_cast<int> (r["immediate"]), 1);
        EXPECT_EQ (static_cast<int> (r["ticks"]), 1) << "the first tick only clears the poll";
        EXPECT_EQ (static_cast<int> (r["cleared"]), 1);
    }

    // Numbers, objects and strings under setParam never count as ready, so the poll goes on and is
    // never cleared.
    for (const auto* notAFunction : { "42", "({})", "'setParam'" })
    {
        SCOPED_TRACE (notAFunction);
        const auto r = trial (juce::String ("w.setParam = ") + notAFunction + ";");
        EXPECT_EQ (readyEvents (r).size(), 0);
        EXPECT_GE (static_cast<int> (r["ticks"]), 6) << "keeps polling";
        EXPECT_EQ (static_cast<int> (r["cleared"]), 0);
    }
    {
        SCOPED_TRACE ("a failing announcement is not retried");
        // Throwing from the announcement still counts it as sent: one event, no error logged and
        // the poll stopped.
        const auto r = trial ("throwing = true; var later = function () { w.setParam = function () {}; };");
        EXPECT_EQ (readyEvents (r).size(), 1);
        EXPECT_EQ (r["errors"].size(), 0);
        EXPECT_EQ (static_cast<int> (r["cleared"]), 1);
    }
    {
        SCOPED_TRACE ("onParamChange relays one event, and survives a missing bridge");
        // Each emit is recorded before the throw, so both changes appear; only the second, thrown
        // one, is logged as an error.
        const auto r = trial ("var afterwards = function () {"
                              "  w.onParamChange('/Quillowmarsten/Global/Mix', 0.5);"
                              "  throwing = true; w.onParamChange('/Quillowmarsten/Global/Mix', 0.25); };");
        juce::Array<juce::var> changes;

        for (const auto& e : *r["events"].getArray())
            if (e["name"].toString() == "uiParamChange")
                changes.add (e["payload"]);

        ASSERT_EQ (changes.size(), 2);
        EXPECT_EQ (changes[0]["path"].toString(), mixPath);
        EXPECT_EQ (static_cast<double> (changes[0]["value"]), 0.5);
        // The payload carries exactly two keys, path and value.
        EXPECT_EQ (changes[0].getDynamicObject()->getProperties().size(), 2);
        ASSERT_EQ (r["errors"].size(), 1);
        EXPECT_TRUE (r["errors"][0].toString().startsWith ("Quillowmarsten native bridge failed: Error: no bridge"));
    }
}

TEST_F (Editor, BrowserGetsThePageForTheRootAndNothingElse)
{
    // The bytes served at the root must equal this file's size.
    const auto pageSize = juce::File (QUILLOW_PAGE_DOCUMENT).getSize();
    ASSERT_GT (pageSize, 0);

    // (WebKitGTK hands the provider the path without its query, so a query is tested directly.)
    struct Case { const char* path; int status; };
    const Case cases[] = { { "", 200 }, { "/", 200 }, { "/Quillowmarsten.html", 404 },
                           { "/index.html", 404 }, { "/favicon.ico", 404 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Fetches from the page's own origin and returns status, content type and body length.
        const auto answer = probe.run ("const r = await fetch(location.origin + " + js (c.path) + ");"
                                       "const body = await r.arrayBuffer();"
                                       "return [r.status, r.headers.get('content-type'), body.byteLength];");
        ASSERT_TRUE (answer.has_value() && answer->isArray()) << probe.lastError;
        EXPECT_EQ (static_cast<int> ((*answer)[0]), c.status);

        if (c.status == 200)
        {
            EXPECT_TRUE ((*answer)[1].toString().startsWith ("text/html")) << (*answer)[1].toString();
            EXPECT_EQ (static_cast<juce::int64> ((*answer)[2]), pageSize);
        }
    }
}

TEST_F (Editor, ReloadedPageAnnouncesItselfAgain)
{
    const auto from = traceLines().size();
    // The 50 ms delay lets the probe's call return before the page unloads.
    ASSERT_TRUE (probe.run ("setTimeout(function () { location.reload(); }, 50); return true;").has_value());

    ASSERT_TRUE (awaitLine ("[UI READY] full state sync sent (35 params + BPM)", from, 30000));
    int pushed = 0;

    for (const auto& line : linesSince (from))
        pushed += line.startsWith ("[DSP->UI] ") ? 1 : 0;

    // The second push is logged without the header, and its count matches the first push.
    EXPECT_EQ (pushed, 35);
    EXPECT_EQ (indexOfLine ("Log started:", from), -1) << "a reload is not a new editor";
}

TEST_F (Editor, ClosingAndReopeningStartsAfresh)
{
    // The browser helper found below this process; it must go away on close and be replaced on
    // reopen.
    const auto helper = browserHelperBelow (::getpid());
    ASSERT_NE (helper, 0);

    host->setParameterFromHost (mixPath, 0.25f);
    ASSERT_TRUE (awaitPageValue (mixPath, 0.25));

    probe.disconnect();
    host->closeEditor();
    // The helper must exit within 5 s of its editor closing.
    EXPECT_TRUE (waitUntil ([&] { return ! processIsAlive (helper); }, 5000)) << "the browser helper outlived its editor";

    // While no editor is open, the host keeps changing things.
    host->setParameterFromHost (mixPath, 0.75f);
    host->hostTempo = 96.0;
    juce::Thread::sleep (200);

    openAndAwaitReady();

    // The reopened editor writes a header again and pushes the values the host changed while it
    // was closed.
    const auto lines = linesSince (sessionStart);
    EXPECT_TRUE (lines.contains ("Quillowmarsten UI<->DSP trace"));
    EXPECT_TRUE (lines.contains ("[DSP->UI] path=" + mixPath + " value=0.7500"));
    EXPECT_TRUE (lines.contains ("[DSP->UI] path=" + bpmPath + " value=96.0000"));
    EXPECT_TRUE (lines.contains ("[UI READY] full state sync sent (35 params + BPM)"));
    EXPECT_NEAR (pageValue (mixPath), 0.75, 1.0e-4);
    EXPECT_NEAR (pageValue (bpmPath), 96.0, 1.0e-4);
    EXPECT_NE (browserHelperBelow (::getpid()), helper);

    // Restores the tempo for later tests; mix stays at 0.75.
    host->hostTempo = 120.0;
}

TEST_F (Editor, ScreenshotShowsTheRenderedPanel)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto screen = folder.getChildFile ("editor-screen.png");
    const auto page   = folder.getChildFile ("editor-page.png");
    const auto bounds = host->editorScreenBounds();

    // Gives the page time to render before both captures are taken.
    juce::Thread::sleep (500);
    ASSERT_TRUE (probe.snapshot (page)) << probe.lastError;

    const auto geometry = juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight())
                        + "+" + juce::String (bounds.getX()) + "+" + juce::String (bounds.getY());
    // Grabs the screen area under the editor, using a WxH+X+Y geometry built from its bounds.
    ASSERT_EQ (runCommand ({ "import", "-window", "root", "-crop", geometry, "+repage", screen.getFullPathName() }), 0);

    // Not blank: the panel has structure.
    juce::String deviation;
    ASSERT_EQ (runCommand ({ "convert", screen.getFullPathName(), "-colorspace", "gray", "-format",
                             "%[fx:standard_deviation]", "info:" }, &deviation), 0);
    // A grey standard deviation above 0.03 means the capture is not a flat fill.
    EXPECT_GT (deviation.getDoubleValue(), 0.03) << "the editor's screenshot is blank";

    // And it is the page: the screen shows what the browser rendered.
    juce::String size;
    ASSERT_EQ (runCommand ({ "identify", "-format", "%wx%h", page.getFullPathName() }, &size), 0);
    EXPECT_EQ (size.trim(), juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight()));

    juce::String metric;
    // Only the metric text is used, not the exit status; the normalised RMSE is the figure printed
    // in parentheses.
    runCommand ({ "compare", "-metric", "RMSE", screen.getFullPathName(), page.getFullPathName(), "null:" }, &metric);
    const auto normalised = metric.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
    ASSERT_TRUE (normalised.isNotEmpty()) << metric;
    EXPECT_LT (normalised.getDoubleValue(), 0.08) << "screen and page differ: " << metric;
}

TEST_F (Editor, HelperDeathLeavesTheHostResponsive)
{
    const auto helper = browserHelperBelow (::getpid());
    ASSERT_NE (helper, 0);

    // Audio is stopped first, so the audio callback's own work doesn't count toward the CPU time
    // measured below.
    host->stopAudio();
    probe.disconnect();
    ::kill (helper, SIGKILL);
    juce::Thread::sleep (500);

    // No thread of the host may spin on the dead channel.
    const auto before = cpuSecondsOf (::getpid());
    juce::Thread::sleep (1000);
    // Less than 0.5 s of CPU for this whole process over 1 s of wall time.
    EXPECT_LT (cpuSecondsOf (::getpid()) - before, 0.5);

    // Closing the editor must not wait forever for the dead helper.
    auto closing = std::async (std::launch::async, [&] { host->closeEditor(); });
    const auto closed = closing.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    host->startAudio();

    if (! closed)
    {
        ADD_FAILURE() << "closing the editor hung after its browser helper died";
        // Exits the program at once, because the future's destructor would otherwise wait for the
        // hung close.
        std::_Exit (1);
    }
}

//==============================================================================
TEST (EditorFolder, FolderOfAnotherUserGetsNoLogButTheEditorWorks)
{
    // Handing a folder to another owner requires chown, which needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another user";

    ASSERT_NE (sharedHost, nullptr);
    ASSERT_TRUE (sharedHost->isLoaded());

    const auto ownTemp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto sharedTemp = ownTemp.getChildFile ("shared-tmp");
    const auto planted = sharedTemp.getChildFile ("TessalineAudioWorks_Quillowmarsten");
    ASSERT_TRUE (planted.createDirectory());
    // The temporary folder gets mode 01777 and the plugin-named folder inside it 0777, owned by
    // another user and group id.
    ASSERT_EQ (::chmod (sharedTemp.getFullPathName().toRawUTF8(), 01777), 0);
    ASSERT_EQ (::chmod (planted.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chown (planted.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    sharedHost->setParameterFromHost (mixPath, 0.25f);
    ::setenv ("TMPDIR", sharedTemp.getFullPathName().toRawUTF8(), 1);
    sharedHost->openEditor();

    PageProbe probe { probeSocket() };
    const auto reachable = probe.waitUntilReachable (20000);

    // The page still announces itself and gets the host's values.
    const auto mixShown = reachable && waitUntil ([&]
    {
        const auto v = probe.run ("return window.getParam(" + js (mixPath) + ");");
        return v.has_value() && std::abs (static_cast<double> (*v) - 0.25) < 1.0e-4;
    }, 30000);

    probe.disconnect();
    sharedHost->closeEditor();
    ::setenv ("TMPDIR", ownTemp.getFullPathName().toRawUTF8(), 1);

    EXPECT_TRUE (reachable) << probe.lastError;
    EXPECT_TRUE (mixShown);
    // The editor must not write its log into, or add anything to, the folder owned by the other
    // user.
    EXPECT_FALSE (planted.getChildFile ("ui_trace.log").exists()) << "the log went into another user's folder";
    EXPECT_EQ (planted.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 0);
}

TEST (BrowserHelper, ExitsWhenItsHostIsKilled)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("killed-host");
    ASSERT_TRUE (scratch.createDirectory());
    const auto pidFile = scratch.getChildFile ("helper.pid");

    // A second host process, with its own temporary folder and probe socket.
    std::vector<std::string> env;

    // Copies this process's environment without TMPDIR and the probe socket; 7 and 26 are the
    // lengths of those two prefixes.
    for (auto** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "TMPDIR=", 7) != 0 && std::strncmp (*e, "QUILLOW_PAGE_PROBE_SOCKET=", 26) != 0)
            env.emplace_back (*e);

    env.push_back ("TMPDIR=" + scratch.getFullPathName().toStdString());
    env.push_back ("QUILLOW_PAGE_PROBE_SOCKET=" + scratch.getChildFile ("probe.sock").getFullPathName().toStdString());
    // envp points into env's strings, so env must stay unchanged until posix_spawn has returned.
    std::vector<char*> envp;

    for (auto& e : env)
        envp.push_back (e.data());

    envp.push_back (nullptr);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string mode = "--serve-editor", file = pidFile.getFullPathName().toStdString();
    // Runs this same executable in its --serve-editor mode, passing the file it writes the
    // helper's pid to.
    char* argv[] = { const_cast<char*> (self.c_str()), mode.data(), file.data(), nullptr };

    pid_t servant = 0;
    ASSERT_EQ (::posix_spawn (&servant, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // Waits up to 40 s for the pid file to hold a positive number; an absent or empty file reads
    // as 0.
    const auto started = waitUntil ([&] { return pidFile.loadFileAsString().getIntValue() > 0; }, 40000);
    const auto helper = pidFile.loadFileAsString().getIntValue();
    // The browser engine's processes are collected while the helper is alive, since they are found
    // through it.
    const auto webKitProcesses = helper > 0 ? descendantsOf (helper) : std::vector<int>();

    ::kill (servant, SIGKILL);
    ::waitpid (servant, nullptr, 0);
    ASSERT_TRUE (started) << "the second host never showed its editor";

    const auto helperExited = waitUntil ([&] { return ! processIsAlive (helper); }, 5000);
    // CPU time is read only when the helper is still alive, to report how busy it stayed.
    const auto spentCpu = processIsAlive (helper) ? cpuSecondsOf (helper) : 0.0;

    // A helper that outlived its host is killed, so it doesn't linger after the test.
    if (! helperExited)
        ::kill (helper, SIGKILL);

    EXPECT_TRUE (helperExited) << "the browser helper outlived its killed host (CPU " << spentCpu << " s)";

    // The browser engine's own processes follow their helper.
    EXPECT_TRUE (waitUntil ([&]
    {
        for (auto pid : webKitProcesses)
            if (processIsAlive (pid))
                return false;

        return true;
    }, 10000));
}
} // namespace
