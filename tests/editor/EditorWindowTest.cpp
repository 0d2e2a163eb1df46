// The editor's window and lifecycle: the size rules, closing and reopening, and what becomes of
// the browser view's helper process when the helper or its host dies.

#include "EditorFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <future>

extern char** environ;

namespace
{
class EditorWindow : public EditorFixture
{
};

TEST_F (EditorWindow, ResizingKeepsTheLimitsAndTheAspectRatioAndThePageFillsTheWindow)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> exactly;
    };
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

        // The browser view covers the whole editor once the page has taken the new size.
        juce::Rectangle<int> size;
        EXPECT_TRUE (waitUntil (
            [&]
            {
                size = host->editorScreenBounds();
                const auto inner = probe.run ("return [window.innerWidth, window.innerHeight];");
                return inner.has_value() && inner->isArray() && static_cast<int> ((*inner)[0]) == size.getWidth() &&
                       static_cast<int> ((*inner)[1]) == size.getHeight();
            },
            tickDeadlineMs))
            << "page size differs from " << size.toString();

        EXPECT_GE (size.getWidth(), 350);
        EXPECT_LE (size.getWidth(), 2800);
        EXPECT_GE (size.getHeight(), 195);
        EXPECT_LE (size.getHeight(), 1562);
        // Width to height stays 1400 to 781, to within a pixel.
        EXPECT_LE (std::abs (size.getWidth() * 781 - size.getHeight() * 1400), 1400) << size.toString();

        if (!c.exactly.isEmpty())
        {
            EXPECT_EQ (size.getWidth(), c.exactly.getWidth());
            EXPECT_EQ (size.getHeight(), c.exactly.getHeight());
        }
    }
}

TEST_F (EditorWindow, ClosingAndReopeningStartsAfresh)
{
    const auto helper = browserHelperBelow (::getpid());
    ASSERT_NE (helper, 0);

    host->setParameterFromHost (mixPath, 0.25f);
    ASSERT_TRUE (awaitPageValue (mixPath, 0.25));

    probe.disconnect();
    host->closeEditor();
    EXPECT_TRUE (waitUntil ([&] { return !processIsAlive (helper); }, 5000))
        << "the browser helper outlived its editor";

    // While no editor is open, the host keeps changing things.
    host->setParameterFromHost (mixPath, 0.75f);
    host->hostTempo = 96.0;
    ASSERT_TRUE (host->awaitFreshAudioBlock()) << "the plug-in never played with the new tempo";

    openAndAwaitReady();

    const auto lines = linesSince (sessionStart);
    EXPECT_TRUE (lines.contains ("Quillowmarsten UI<->DSP trace"));
    EXPECT_TRUE (lines.contains ("[DSP->UI] path=" + mixPath + " value=0.7500"));
    EXPECT_TRUE (lines.contains ("[DSP->UI] path=" + bpmPath + " value=96.0000"));
    EXPECT_TRUE (lines.contains ("[UI READY] full state sync sent (35 params + BPM)"));
    EXPECT_NEAR (pageValue (mixPath), 0.75, 1.0e-4);
    EXPECT_NEAR (pageValue (bpmPath), 96.0, 1.0e-4);
    EXPECT_NE (browserHelperBelow (::getpid()), helper);

    host->hostTempo = 120.0;
}

TEST_F (EditorWindow, HelperDeathLeavesTheHostResponsive)
{
    const auto helper = browserHelperBelow (::getpid());
    ASSERT_NE (helper, 0);

    host->stopAudio();
    probe.disconnect();
    ::kill (helper, SIGKILL);
    ASSERT_TRUE (waitUntil ([&] { return !processIsAlive (helper); }, 5000)) << "the killed helper lives on";

    // No thread of the host may spin on the dead channel: over a second of measurement, far less
    // than a core's worth of CPU time.
    const auto before = cpuSecondsOf (::getpid());
    juce::Thread::sleep (1000);
    EXPECT_LT (cpuSecondsOf (::getpid()) - before, 0.5);

    // Closing the editor must not wait forever for the dead helper.
    auto closing = std::async (std::launch::async, [&] { host->closeEditor(); });
    const auto closed = closing.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    host->startAudio();

    if (!closed)
    {
        ADD_FAILURE() << "closing the editor hung after its browser helper died";
        std::_Exit (1);
    }
}

//==============================================================================
TEST (BrowserHelper, ExitsWhenItsHostIsKilled)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("killed-host");
    ASSERT_TRUE (scratch.createDirectory());
    const auto pidFile = scratch.getChildFile ("helper.pid");

    // A second host process, with its own temporary folder and probe socket.
    std::vector<std::string> env;

    for (auto** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "TMPDIR=", 7) != 0 && std::strncmp (*e, "QUILLOW_PAGE_PROBE_SOCKET=", 26) != 0)
            env.emplace_back (*e);

    env.push_back ("TMPDIR=" + scratch.getFullPathName().toStdString());
    env.push_back ("QUILLOW_PAGE_PROBE_SOCKET=" + scratch.getChildFile ("probe.sock").getFullPathName().toStdString());
    std::vector<char*> envp;

    for (auto& e : env)
        envp.push_back (e.data());

    envp.push_back (nullptr);

    const auto self =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string mode = "--serve-editor", file = pidFile.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (self.c_str()), mode.data(), file.data(), nullptr };

    pid_t servant = 0;
    ASSERT_EQ (::posix_spawn (&servant, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    const auto started = waitUntil ([&] { return pidFile.loadFileAsString().getIntValue() > 0; }, 40000);
    const auto helper = pidFile.loadFileAsString().getIntValue();
    const auto webKitProcesses = helper > 0 ? descendantsOf (helper) : std::vector<int>();

    ::kill (servant, SIGKILL);
    ::waitpid (servant, nullptr, 0);
    ASSERT_TRUE (started) << "the second host never showed its editor";

    const auto helperExited = waitUntil ([&] { return !processIsAlive (helper); }, 5000);
    const auto spentCpu = processIsAlive (helper) ? cpuSecondsOf (helper) : 0.0;

    if (!helperExited)
        ::kill (helper, SIGKILL);

    EXPECT_TRUE (helperExited) << "the browser helper outlived its killed host (CPU " << spentCpu << " s)";

    // The browser engine's own processes follow their helper.
    EXPECT_TRUE (waitUntil (
        [&]
        {
            for (auto pid : webKitProcesses)
                if (processIsAlive (pid))
                    return false;

            return true;
        },
        10000));
}
} // namespace
