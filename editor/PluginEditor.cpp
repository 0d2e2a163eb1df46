/*
 * Builds the plug-in window and wires it to the page. The constructor indexes the ranged host
 * parameters by ID, opens the trace log, creates the browser view from createWebOptions, fixes
 * size and aspect ratio, loads the embedded page from the resource-provider root and starts the
 * timer whose ticks push moved values once the page has said it is ready. The page reaches the
 * editor only through the two event listeners registered in the options, which hand over to
 * handleUiParamChange and handleUiReady.
 */
#include "PluginEditor.h"

#include "BridgeScript.h"
#include "PluginProcessor.h"
#include "PrivateTempFolder.h"
#include "TraceLog.h"
#include "WebBridge.h"

QuillowmarstenAudioProcessorEditor::QuillowmarstenAudioProcessorEditor (QuillowmarstenAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , audioProcessor (p)
{
    // Only ranged parameters are kept, keyed by their ID, which is the path the page uses; a later
    // parameter with the same ID would replace an earlier one.
    for (auto* parameter : audioProcessor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            paramsByPath[ranged->paramID] = ranged;

    traceLog = quillow::openTraceLog (quillow::privateTempFolder());

    webView = std::make_unique<juce::WebBrowserComponent> (createWebOptions());
    addAndMakeVisible (*webView);

    setResizable (true, true);
    setResizeLimits (350, 195, 2800, 1562);
    // 1400 / 781 is the start size's ratio; the resize limits keep it, 350 × 195 being about a
    // quarter of it and 2800 × 1562 exactly double.
    getConstrainer()->setFixedAspectRatio (1400.0 / 781.0);
    setSize (1400, 781);

    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // 33 ms gives about 30 ticks a second; timerCallback sends nothing until uiReady has set
    // uiIsReady.
    startTimer (33);
}

QuillowmarstenAudioProcessorEditor::~QuillowmarstenAudioProcessorEditor()
{
    // No tick may run while the members go away.
    stopTimer();
    traceLog.reset();
    // Both go here, before the maps and the rest of the editor are destroyed, so no listener
    // capturing this outlives them.
    webView.reset();
}

void QuillowmarstenAudioProcessorEditor::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

juce::WebBrowserComponent::Options QuillowmarstenAudioProcessorEditor::createWebOptions()
{
    // Static, so the script text is turned into a String once for every editor.
    static const juce::String bridgeScript { quillow::bridgeScriptText() };

    // The browser's data goes into the product's temporary folder only when that folder is
    // trusted to be the user's own; otherwise the engine keeps its default location.
    auto webView2Options = juce::WebBrowserComponent::Options::WinWebView2 {};

    if (const auto folder = quillow::privateTempFolder())
        webView2Options = webView2Options.withUserDataFolder (*folder);

    // Native integration gives the page window.__JUCE__.backend, which the bridge script uses to
    // emit its two events; each event reaches the listener of the same name below.
    return juce::WebBrowserComponent::Options {}
        .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
        .withWinWebView2Options (webView2Options)
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([] (const juce::String& path) { return quillow::servePageResource (path); },
                               std::nullopt)
        .withUserScript (bridgeScript)
        .withEventListener ("uiParamChange", [this] (juce::var payload) { handleUiParamChange (payload); })
        .withEventListener ("uiReady", [this] (juce::var) { handleUiReady(); });
}
