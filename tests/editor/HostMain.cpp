// The editor test host: a JUCE GUI application whose work runs on a thread of its own, while the
// message thread runs the framework's event loop (and with it the hosted plug-in's editor).
//
//   editor_host_tests [gtest options]     the end-to-end tests
//   editor_host_tests --figures [opens]   prints the time from opening the editor to "uiReady"
//                                         and the memory of the loaded page
//   editor_host_tests --serve-editor FILE [BUNDLE]
//                                         opens the editor (of the built bundle, or of BUNDLE),
//                                         writes the browser helper's process ID to FILE once the
//                                         page is up, and waits to be killed

#include "EditorFigures.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace
{
int serveEditor (const juce::File& pidFile, const juce::File& bundle)
{
    TestHost host { bundle };

    if (!host.isLoaded())
        return 1;

    host.startAudio();
    host.openEditor();

    int helper = 0;

    if (!waitUntil (
            [&]
            {
                helper = browserHelperBelow (::getpid());
                return helper != 0;
            },
            20000))
        return 1;

    waitUntil ([] { return countLinesStartingWith (traceLines(), "[UI READY]") > 0; }, 20000);
    pidFile.replaceWithText (juce::String (helper));

    // Until the test kills this process.
    for (;;)
        ::pause();
}

class EditorTestApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "editor_host_tests"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    void initialise (const juce::String&) override
    {
        worker = std::thread (
            []
            {
                const auto args = juce::JUCEApplicationBase::getCommandLineParameterArray();
                int result = 0;

                if (args.contains ("--figures"))
                    result = printEditorFigures (juce::File (QUILLOW_PLUGIN_BUNDLE),
                                                 juce::jmax (1, args[args.indexOf ("--figures") + 1].getIntValue()));
                else if (const auto serve = args.indexOf ("--serve-editor"); serve >= 0)
                    result =
                        serveEditor (juce::File (args[serve + 1]),
                                     juce::File (args[serve + 2].isNotEmpty() ? args[serve + 2]
                                                                              : juce::String (QUILLOW_PLUGIN_BUNDLE)));
                else
                    result = RUN_ALL_TESTS();

                juce::MessageManager::callAsync (
                    [result]
                    {
                        juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (result);
                        juce::JUCEApplicationBase::quit();
                    });
            });
    }

    void shutdown() override
    {
        if (worker.joinable())
            worker.join();
    }

private:
    std::thread worker;
};

juce::JUCEApplicationBase* createApplication()
{
    return new EditorTestApp();
}
} // namespace

int main (int argc, char* argv[])
{
    ::testing::InitGoogleTest (&argc, argv);

    // The page probe rides in the browser view's helper process; its socket lives in this run's
    // temporary folder.
    ::setenv ("GTK_MODULES", QUILLOW_PAGE_PROBE_MODULE, 1);

    if (std::getenv ("QUILLOW_PAGE_PROBE_SOCKET") == nullptr)
    {
        const auto socket = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("page-probe.sock");
        ::setenv ("QUILLOW_PAGE_PROBE_SOCKET", socket.getFullPathName().toRawUTF8(), 1);
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
