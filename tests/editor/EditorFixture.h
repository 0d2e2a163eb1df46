#pragma once

// What the end-to-end editor tests share: one plug-in loaded for the whole run, and a fixture that
// opens its editor for each test and reads the live page back through the page probe and the
// trace log.

#include "PageProbe.h"
#include "TestHost.h"

#include <gtest/gtest.h>

inline const juce::String bpmPath { "/Quillowmarsten/Global/BPM" };
inline const juce::String mixPath { "/Quillowmarsten/Global/Mix" };
inline const juce::String granularityPath { "/Quillowmarsten/Global/Granularity" };
inline const juce::String quantizePath { "/Quillowmarsten/Global/Quantize" };
inline const juce::String fadePath { "/Quillowmarsten/Global/Fade" };
inline const juce::String stopProbPath { "/Quillowmarsten/Global/Stop_Prob" };
inline const juce::String padXPath { "/Quillowmarsten/Pad/X" };
inline const juce::String padYPath { "/Quillowmarsten/Pad/Y" };
inline const juce::String padTouchPath { "/Quillowmarsten/Pad/Touch" };

/** How long a wait for something the editor does on its next timer ticks may take before the
    test gives up: far more than those ticks take, so that only a fault runs into it. */
constexpr int tickDeadlineMs = 5000;

/** The plug-in every test of this run uses, loaded once and playing; null before the run. */
TestHost* sharedHost();

/** `text` as a quoted script string. */
juce::String js (const juce::String& text);

/** The page probe's socket for the editors of this process. */
juce::String probeSocket();

/** The value the page holds for `path` (its window.getParam), or NaN. */
double pageValue (PageProbe& probe, const juce::String& path);

/** The number after `key` in a trace line, e.g. numberAfter (line, "value="). */
double numberAfter (const juce::String& line, const juce::String& key);

/** Checks that the host saw each value change of `path` inside a begin/end gesture, and returns
    the number of gestures. */
int gesturesOf (const std::vector<ParameterEvent>& events, const juce::String& path);

//==============================================================================
/** Opens the shared plug-in's editor before each test, once the page has announced itself and
    holds every value it was sent, and closes it afterwards. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void openAndAwaitReady();

    /** The trace log's lines from index `first` on. */
    juce::StringArray linesSince (int first);

    /** The index of the first trace line from `from` on that starts with `start`, or -1. */
    int indexOfLine (const juce::String& start, int from);

    bool awaitLine (const juce::String& start, int from, int timeoutMs = tickDeadlineMs);

    double pageValue (const juce::String& path) { return ::pageValue (probe, path); }
    bool awaitPageValue (const juce::String& path, double expected, int timeoutMs = tickDeadlineMs);

    /** Waits until the page holds every value the trace log says it was sent from line `first` on. */
    bool awaitPageHoldsValuesSentSince (int first);

    /** Hands `payload` to the editor as the page's "uiParamChange" event. */
    void emitParamChange (const juce::String& payload);

    /** Sends a valid change from the page after earlier events and waits for its trace line:
        everything the page sent before it has been handled by then. Returns the line's index. */
    int fence();

    /** Changes Stop Prob from the host and waits until the page holds the new value. The editor's
        timer looks at every parameter and at the tempo on each tick, so by then everything that
        changed before the call has been sent to the page (and logged) or never will be. */
    bool awaitTick();

    TestHost* host = nullptr;
    PageProbe probe { probeSocket() };
    int sessionStart = 0;

private:
    int ticksAwaited = 0;
};
