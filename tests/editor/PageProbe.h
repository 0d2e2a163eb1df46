#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Client side of the page probe: the GTK module that the browser view's helper process loads in
    the tests. It runs scripts in the live page and takes the page's own screenshots. */
class PageProbe
{
public:
    explicit PageProbe (juce::String socketPath);
    ~PageProbe();

    /** Runs `functionBody` as the body of an async function in the page and returns its result
        (awaited when it is a promise), or nothing when the probe is unreachable or the script
        failed. `lastError` tells why. */
    std::optional<juce::var> run (const juce::String& functionBody, int timeoutMs = 5000);

    /** Writes the page's visible area to a PNG file. */
    bool snapshot (const juce::File& png, int timeoutMs = 5000);

    /** Waits until the probe answers (the helper process is up and has its web view). */
    bool waitUntilReachable (int timeoutMs);

    /** Drops the connection, e.g. after the helper process went away. */
    void disconnect();

    juce::String lastError;

private:
    std::optional<juce::String> request (const juce::String& text, int timeoutMs);
    bool connect();

    juce::String socketPath;
    int fd = -1;
};
