// Real pointer input: clicks, drags and presses go through the X server into the browser view,
// and the page turns them into host parameter changes inside gestures.

#include "EditorFixture.h"

namespace
{
class EditorPointer : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();

        if (HasFatalFailure())
            return;

        // The page notes where and how often it saw the pointer, ahead of its own handlers.
        ASSERT_TRUE (
            probe
                .run ("window.__pointerSeen = { move: 0, down: 0, up: 0, x: NaN, y: NaN };"
                      "[['pointermove', 'move'], ['pointerdown', 'down'], ['pointerup', 'up']].forEach(function (k) {"
                      "  window.addEventListener(k[0], function (e) {"
                      "    const s = window.__pointerSeen; s[k[1]]++; s.x = e.clientX; s.y = e.clientY; }, true); });"
                      "return true;")
                .has_value())
            << probe.lastError;
    }

    juce::Rectangle<int> screenRectOf (const juce::String& selector)
    {
        const auto r = probe.run ("const e = document.querySelector(" + js (selector) +
                                  ");"
                                  "if (!e) return null; const r = e.getBoundingClientRect();"
                                  "return [r.left, r.top, r.width, r.height, window.devicePixelRatio];");

        if (!r.has_value() || !r->isArray())
            return {};

        const auto origin = host->editorScreenBounds().getPosition();
        return juce::Rectangle<double> ((*r)[0], (*r)[1], (*r)[2], (*r)[3]).toNearestInt() + origin;
    }

    /** Moves the pointer to a point on the screen; true once the page has seen it there. */
    bool moveTo (juce::Point<int> screen)
    {
        const auto inPage = screen - host->editorScreenBounds().getPosition();
        return xdotool ({ "mousemove", juce::String (screen.x), juce::String (screen.y) }) &&
               awaitPointer ("Math.abs(s.x - " + juce::String (inPage.x) + ") <= 1 && Math.abs(s.y - " +
                             juce::String (inPage.y) + ") <= 1");
    }

    /** Presses, releases or clicks the first button; true once the page has seen it. */
    bool press() { return buttonAction ("mousedown", "down"); }
    bool release() { return buttonAction ("mouseup", "up"); }
    bool click() { return buttonAction ("click", "up"); }

    /** One notch of the wheel (X button 4 up, 5 down), with Shift held or not. */
    bool wheel (bool up, bool withShift)
    {
        const juce::String button = up ? "4" : "5";
        if (!withShift)
            return xdotool ({ "click", button });
        return xdotool ({ "keydown", "shift" }) && xdotool ({ "click", button }) && xdotool ({ "keyup", "shift" });
    }

private:
    bool xdotool (const juce::StringArray& args)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (args);
        const auto status = runCommand (command);
        EXPECT_EQ (status, 0) << command.joinIntoString (" ");
        return status == 0;
    }

    bool buttonAction (const juce::String& action, const juce::String& seen)
    {
        const auto before = probe.run ("return window.__pointerSeen." + seen + ";");

        if (!before.has_value())
            return false;

        return xdotool ({ action, "1" }) &&
               awaitPointer ("s." + seen + " > " + juce::String (static_cast<int> (*before)));
    }

    bool awaitPointer (const juce::String& condition)
    {
        const auto seen = waitUntil (
            [&]
            {
                const auto holds = probe.run ("const s = window.__pointerSeen; return " + condition + ";");
                return holds.has_value() && static_cast<bool> (*holds);
            },
            tickDeadlineMs);

        EXPECT_TRUE (seen) << "the page never saw the pointer where " << condition;
        return seen;
    }
};

TEST_F (EditorPointer, RealPointerInputChangesHostParametersInsideGestures)
{
    // Fade from a known value, so that a drag upwards has room.
    host->setParameterFromHost (fadePath, 0.3f);
    ASSERT_TRUE (awaitPageValue (fadePath, 0.3));

    const auto quantize = screenRectOf ("[data-param=\"" + quantizePath + "\"]");
    const auto fade = screenRectOf ("[data-param=\"" + fadePath + "\"]");
    const auto pad = screenRectOf ("[data-param-x]");
    ASSERT_FALSE (quantize.isEmpty());
    ASSERT_FALSE (fade.isEmpty());
    ASSERT_FALSE (pad.isEmpty());

    const auto quantizeBefore = host->normalisedValue (quantizePath);
    const auto from = traceLines().size();
    host->takeEvents();

    // A click on Quantize.
    ASSERT_TRUE (moveTo (quantize.getCentre()));
    ASSERT_TRUE (click());

    // A drag on the Fade knob, upwards in three moves. Each move reaches the host, and a timer
    // tick sends the snapped value back, before the next: a value sent back while the page has
    // already moved on would overwrite the page's newer one.
    ASSERT_TRUE (moveTo (fade.getCentre()));
    ASSERT_TRUE (press());

    for (int step = 1; step <= 3; ++step)
    {
        const auto beforeMove = traceLines().size();
        ASSERT_TRUE (moveTo (fade.getCentre().translated (0, -10 * step)));
        ASSERT_TRUE (awaitLine ("[UI->DSP] path=" + fadePath + " ", beforeMove));
        ASSERT_TRUE (awaitTick());
    }

    ASSERT_TRUE (release());

    // A press on the pad, a quarter in from its top-left corner, held until the host has it.
    ASSERT_TRUE (moveTo ({ pad.getX() + pad.getWidth() / 4, pad.getY() + pad.getHeight() / 4 }));
    ASSERT_TRUE (press());
    ASSERT_TRUE (awaitLine ("[UI->DSP] path=" + padTouchPath + " realValue=1.0000", from));
    ASSERT_TRUE (release());

    ASSERT_TRUE (awaitLine ("[UI->DSP] path=" + padTouchPath + " realValue=0.0000", from));
    ASSERT_TRUE (awaitTick());

    const auto lines = linesSince (from);
    const auto events = host->events();
    const auto count = [&] (const juce::String& path)
    { return countLinesStartingWith (lines, "[UI->DSP] path=" + path + " "); };

    // Quantize flipped.
    const auto expectedQuantize = quantizeBefore > 0.5f ? 0.0f : 1.0f;
    EXPECT_EQ (host->normalisedValue (quantizePath), expectedQuantize);
    EXPECT_TRUE (lines.contains ("[UI->DSP] path=" + quantizePath + " realValue=" + juce::String (expectedQuantize, 4) +
                                 " normalised=" + juce::String (expectedQuantize, 4)));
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
    EXPECT_EQ (gesturesOf (events, padTouchPath), 2);

    const auto firstLineOf = [&] (const juce::String& path)
    { return indexOfLineStartingWith (lines, "[UI->DSP] path=" + path + " "); };

    EXPECT_LT (firstLineOf (padXPath), firstLineOf (padYPath));
    EXPECT_LT (firstLineOf (padYPath), firstLineOf (padTouchPath));

    // The page shows what the host holds.
    EXPECT_NEAR (pageValue (fadePath), host->normalisedValue (fadePath), 1.0e-3);
}

// The wheel in the browser view itself: GTK turns a wheel with Shift held into a horizontal
// scroll, and the knob must still step the way the wheel turned, finely.
TEST_F (EditorPointer, WheelStepsAKnobAndShiftStepsFinelyTheSameWay)
{
    struct Case
    {
        const char* what;
        bool up, withShift;
        const char* reported;
    };
    const Case cases[] = {
        { "wheel up", true, false, "0.3100" },
        { "wheel down", false, false, "0.2900" },
        { "Shift and wheel up", true, true, "0.3025" },
        { "Shift and wheel down", false, true, "0.2975" },
    };

    const auto fade = screenRectOf ("[data-param=\"" + fadePath + "\"]");
    ASSERT_FALSE (fade.isEmpty());
    ASSERT_TRUE (moveTo (fade.getCentre()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host->setParameterFromHost (fadePath, 0.3f);
        ASSERT_TRUE (awaitPageValue (fadePath, 0.3));

        const auto from = traceLines().size();
        ASSERT_TRUE (wheel (c.up, c.withShift));
        EXPECT_TRUE (awaitLine ("[UI->DSP] path=" + fadePath + " realValue=" + c.reported + " ", from));
    }
}
} // namespace
