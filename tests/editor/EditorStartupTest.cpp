// The editor starts up: the browser view gets the page from the resource provider, the bridge
// script announces the page, the editor answers with every value and the tempo, and the window
// shows the rendered panel.

#include "BridgeScript.h"
#include "EditorFixture.h"

#include <set>

namespace
{
class EditorStartup : public EditorFixture
{
};

TEST_F (EditorStartup, PageAnnouncesItselfAndReceivesEveryValueAndTheTempo)
{
    // The editor window must be exactly 1400 by 781 pixels on screen.
    const auto bounds = host->editorScreenBounds();
    EXPECT_EQ (bounds.getWidth(), 1400);
    EXPECT_EQ (bounds.getHeight(), 781);

    const auto lines = linesSince (sessionStart);
    const auto title = lines.indexOf ("Quillowmarsten UI<->DSP trace");
    // At least one line must come before the title, because the line just above it has to be a row
    // of 58 asterisks.
    ASSERT_GE (title, 1);
    EXPECT_EQ (lines[title - 1], juce::String::repeatedString ("*", 58));
    EXPECT_TRUE (lines[title + 1].startsWith ("Log started: "));

    // The ready line must follow the title, so every value pushed at startup lies between the
    // title and it.
    const auto ready = lines.indexOf ("[UI READY] full state sync sent (35 params + BPM)");
    ASSERT_GT (ready, title);

    // The push: 34 parameter values in some order, then the host tempo, then the ready line.
    std::set<juce::String> pushed;
    int pushLines = 0;

    // Starting at title + 2 skips the title and the "Log started" line; lines of any other kind
    // are passed over.
    for (int i = title + 2; i < ready; ++i)
    {
        if (!lines[i].startsWith ("[DSP->UI] path="))
            continue;

        ++pushLines;
        // The path is the text between "path=" and the next space, so "[DSP->UI] path=/a/b
        // value=0.5000" gives "/a/b".
        const auto path =
            lines[i].fromFirstOccurrenceOf ("path=", false, false).upToFirstOccurrenceOf (" ", false, false);
        pushed.insert (path);

        // Every value the page was sent is the value it now holds.
        if (path != bpmPath)
        {
            EXPECT_NEAR (pageValue (path), numberAfter (lines[i], "value="), 1.0e-4) << path;
        }
    }

    // Exactly 35 push lines together with 35 distinct paths mean that no path was pushed twice,
    // and the line just before ready must be the tempo.
    EXPECT_EQ (pushLines, 35);
    EXPECT_EQ (lines[ready - 1], "[DSP->UI] path=/Quillowmarsten/Global/BPM value=120.0000");
    EXPECT_EQ (pushed.size(), 35u);

    // Each listed parameter path must have been pushed exactly once.
    for (const auto& path : allParameterPaths())
        EXPECT_EQ (pushed.count (path), 1u) << path;

    EXPECT_NEAR (pageValue (bpmPath), 120.0, 1.0e-4);
}

TEST_F (EditorStartup, BrowserGetsThePageForTheRootAndNothingElse)
{
    // The page document's size on disk is the byte count that a request for the root has to
    // return.
    const auto pageSize = juce::File (QUILLOW_PAGE_DOCUMENT).getSize();
    ASSERT_GT (pageSize, 0);

    // (WebKitGTK hands the provider the path without its query, so a query is tested directly.)
    struct Case
    {
        const char* path;
        int status;
    };
    // Only the empty path and "/" serve the page; any other path, even one naming an html file,
    // must get 404.
    const Case cases[] = {
        { "", 200 }, { "/", 200 }, { "/Quillowmarsten.html", 404 }, { "/index.html", 404 }, { "/favicon.ico", 404 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // fetch goes through the browser view to the resource provider, and the whole body is read
        // so its byte length can be compared with the file.
        const auto answer = probe.run ("const r = await fetch(location.origin + " + js (c.path) +
                                       ");"
                                       "const body = await r.arrayBuffer();"
                                       "return [r.status, r.headers.get('content-type'), body.byteLength];");
        ASSERT_TRUE (answer.has_value() && answer->isArray()) << probe.lastError;
        EXPECT_EQ (static_cast<int> ((*answer)[0]), c.status);

        if (c.status == 200)
        {
            // startsWith allows parameters such as a charset after the media type.
            EXPECT_TRUE ((*answer)[1].toString().startsWith ("text/html")) << (*answer)[1].toString();
            EXPECT_EQ (static_cast<juce::int64> ((*answer)[2]), pageSize);
        }
    }
}

TEST_F (EditorStartup, BridgeScriptAnnouncesThePageOnceAndRelaysChanges)
{
    // The injected script's own text runs in the live browser against a window of the test's
    // making, with the timer functions counted. A trial ends when the script has cleared its poll
    // or the poll has ticked six times, whichever comes first.
    const auto trial = [&] (const juce::String& setup) -> juce::var
    {
        // The script text, passed in as a JS string, runs through new Function with window,
        // setInterval, clearInterval and console replaced, so it sees only the fake window w and
        // the counting timers. si counts a tick before each call, so an event's tick is how many
        // poll ticks had run when it was emitted, and immediate counts events emitted during the
        // script's own run. The setup may define later, run right after the script, and
        // afterwards, run once the trial has ended; the intervals are cleared first so that no
        // poll outlives its trial.
        const auto result = probe.run (
            "const text = " + js (quillow::bridgeScriptText()) +
                ";"
                "const events = [], errors = [], ids = [], clearedIds = []; let ticks = 0, cleared = 0, throwing = "
                "false;"
                "const w = { __JUCE__: { backend: { emitEvent: function (name, payload) {"
                "  events.push({ name: name, payload: payload, tick: ticks });"
                "  if (throwing) throw new Error('no bridge'); } } } };"
                "const si = function (fn, ms) { const id = setInterval(function () { ticks++; fn(); }, ms); "
                "ids.push(id); return id; };"
                "const ci = function (id) { cleared++; clearedIds.push(id); clearInterval(id); };"
                "const c = { error: function () { errors.push(Array.from(arguments).map(String).join(' ')); } };" +
                setup +
                "new Function('window', 'setInterval', 'clearInterval', 'console', text)(w, si, ci, c);"
                "const immediate = events.length;"
                "if (typeof later === 'function') later();"
                "const deadline = performance.now() + 5000;"
                "await new Promise(function (r) { const check = setInterval(function () {"
                "  if (cleared > 0 || ticks >= 6 || performance.now() > deadline) { clearInterval(check); r(); } }, "
                "5); });"
                "const ticksAtEnd = ticks;"
                "const clearedThePoll = clearedIds.length === 1 && ids.length === 1 && clearedIds[0] === ids[0];"
                "ids.forEach(function (id) { clearInterval(id); });"
                "if (typeof afterwards === 'function') afterwards();"
                "return { events: events, immediate: immediate, ticks: ticksAtEnd, cleared: cleared,"
                "         clearedThePoll: clearedThePoll, errors: errors };",
            10000);

        EXPECT_TRUE (result.has_value()) << probe.lastError;
        // A failed run gives an empty var, which the checks below see as a result without fields.
        return result.value_or (juce::var());
    };

    const auto eventsNamed = [] (const juce::var& r, const juce::String& name)
    {
        juce::Array<juce::var> found;

        // Events keep the order in which they were emitted.
        for (const auto& e : *r["events"].getArray())
            if (e["name"].toString() == name)
                found.add (e);

        return found;
    };

    {
        SCOPED_TRACE ("setParam appears 120 ms after the script ran");
        const auto r =
            trial ("var later = function () { setTimeout(function () { w.setParam = function () {}; }, 120); };");
        const auto ready = eventsNamed (r, "uiReady");
        ASSERT_EQ (ready.size(), 1);
        EXPECT_EQ (static_cast<int> (r["immediate"]), 0);
        EXPECT_EQ (static_cast<int> (ready[0]["tick"]), 3) << "announced on the first tick after 120 ms";
        EXPECT_EQ (static_cast<int> (r["ticks"]), 3) << "the poll stops on the tick that announced";
        EXPECT_TRUE (static_cast<bool> (r["clearedThePoll"]));
        EXPECT_EQ (static_cast<int> (r["cleared"]), 1);
    }
    {
        SCOPED_TRACE ("setParam exists before the script runs");
        // With setParam already there, the script announces during its own run, so immediate is 1.
        const auto r = trial ("w.setParam = function () {};");
        EXPECT_EQ (eventsNamed (r, "uiReady").size(), 1);
        EXPECT_EQ (static_cast<int> (r["immediate"]), 1);
        EXPECT_EQ (static_cast<int> (r["ticks"]), 1) << "the first tick only clears the poll";
        EXPECT_EQ (static_cast<int> (r["cleared"]), 1);
    }

    // Values that are defined but are not functions: nothing is announced, the poll is never
    // cleared, and the trial ends on the six-tick limit.
    for (const auto* notAFunction : { "42", "({})", "'setParam'" })
    {
        SCOPED_TRACE (notAFunction);
        const auto r = trial (juce::String ("w.setParam = ") + notAFunction + ";");
        EXPECT_EQ (eventsNamed (r, "uiReady").size(), 0);
        EXPECT_GE (static_cast<int> (r["ticks"]), 6) << "keeps polling";
        EXPECT_EQ (static_cast<int> (r["cleared"]), 0);
    }
    {
        SCOPED_TRACE ("a failing announcement is not retried");
        // emitEvent records the event before throwing, so the one failed uiReady is still counted,
        // and with no error logged and the poll cleared, the failure is neither retried nor
        // reported.
        const auto r = trial ("throwing = true; var later = function () { w.setParam = function () {}; };");
        EXPECT_EQ (eventsNamed (r, "uiReady").size(), 1);
        EXPECT_EQ (r["errors"].size(), 0);
        EXPECT_EQ (static_cast<int> (r["cleared"]), 1);
    }
    {
        SCOPED_TRACE ("onParamChange relays one event, and survives a missing bridge");
        // The second call throws inside emitEvent; the script has to catch it and report it
        // through console.error, which the fake console collects into errors.
        const auto r = trial ("var afterwards = function () {"
                              "  w.onParamChange('/Quillowmarsten/Global/Mix', 0.5);"
                              "  throwing = true; w.onParamChange('/Quillowmarsten/Global/Mix', 0.25); };");
        juce::Array<juce::var> changes;

        for (const auto& e : eventsNamed (r, "uiParamChange"))
            changes.add (e["payload"]);

        ASSERT_EQ (changes.size(), 2);
        EXPECT_EQ (changes[0]["path"].toString(), mixPath);
        EXPECT_EQ (static_cast<double> (changes[0]["value"]), 0.5);
        // The payload holds exactly two properties, path and value.
        EXPECT_EQ (changes[0].getDynamicObject()->getProperties().size(), 2);
        ASSERT_EQ (r["errors"].size(), 1);
        EXPECT_TRUE (r["errors"][0].toString().startsWith ("Quillowmarsten native bridge failed: Error: no bridge"));
    }
}

TEST_F (EditorStartup, ReloadedPageAnnouncesItselfAgain)
{
    const auto from = traceLines().size();
    // The reload waits 50 ms, so the probe's answer comes back before the page goes away.
    ASSERT_TRUE (probe.run ("setTimeout(function () { location.reload(); }, 50); return true;").has_value());

    // The 35 DSP->UI lines after the reload show a full resend, and the absence of a new "Log
    // started" line shows that the same editor's log carries on.
    ASSERT_TRUE (awaitLine ("[UI READY] full state sync sent (35 params + BPM)", from, 30000));
    EXPECT_EQ (countLinesStartingWith (linesSince (from), "[DSP->UI] "), 35);
    EXPECT_EQ (indexOfLine ("Log started:", from), -1) << "a reload is not a new editor";
}

TEST_F (EditorStartup, ScreenshotShowsTheRenderedPanel)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto screen = folder.getChildFile ("editor-screen.png");
    const auto page = folder.getChildFile ("editor-page.png");
    const auto bounds = host->editorScreenBounds();

    // The page has its fonts and has drawn two frames with them.
    ASSERT_TRUE (
        probe
            .run (
                "await document.fonts.ready;"
                "await new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); });"
                "return true;")
            .has_value())
        << probe.lastError;
    // The page's own rendering is saved as the reference that the screen capture is compared with.
    ASSERT_TRUE (probe.snapshot (page)) << probe.lastError;

    juce::String size;
    ASSERT_EQ (runCommand ({ "identify", "-format", "%wx%h", page.getFullPathName() }, &size), 0);
    // The snapshot must match the editor's bounds, so that compare below measures images of the
    // same size.
    EXPECT_EQ (size.trim(), juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight()));

    // What the browser drew reaches the window a little later: capture the screen until it
    // shows the page (or the deadline passes), then judge the last capture.
    const auto geometry = juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight()) + "+" +
                          juce::String (bounds.getX()) + "+" + juce::String (bounds.getY());
    int captured = -1;
    std::optional<double> deviation;
    juce::String metric;

    // compare reports an absolute figure followed by a normalised one in brackets, as in "1234
    // (0.0188)", and the text between the brackets, here 0.0188, is the figure used.
    const auto rmseOf = [] (const juce::String& compareOutput)
    { return compareOutput.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false); };

    waitUntil (
        [&]
        {
            // Each attempt recaptures and remeasures, so the checks below judge the last capture
            // whether the loop succeeded or ran out of time.
            captured =
                runCommand ({ "import", "-window", "root", "-crop", geometry, "+repage", screen.getFullPathName() });
            deviation = greyDeviationOf (screen);
            runCommand ({ "compare", "-metric", "RMSE", screen.getFullPathName(), page.getFullPathName(), "null:" },
                        &metric);
            return captured == 0 && deviation.has_value() && rmseOf (metric).isNotEmpty() &&
                   rmseOf (metric).getDoubleValue() < 0.08;
        },
        10000);

    ASSERT_EQ (captured, 0);

    // Not blank: the panel has structure.
    ASSERT_TRUE (deviation.has_value());
    // A grey deviation of 0.03 or less counts as a blank capture.
    EXPECT_GT (*deviation, 0.03) << "the editor's screenshot is blank";

    // And it is the page: the screen shows what the browser rendered.
    ASSERT_TRUE (rmseOf (metric).isNotEmpty()) << metric;
    // The same 0.08 limit the loop waited for is what the final capture must meet.
    EXPECT_LT (rmseOf (metric).getDoubleValue(), 0.08) << "screen and page differ: " << metric;
}
} // namespace
