// The editor's window and lifecycle: the size rules, closing and reopening, what becomes of the
// browser view's helper process when the helper or its host dies, and what a view costs the host
// before it is shown, while it runs and after it has gone.

#include "EditorFixture.h"
#include "EditorServant.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>

namespace
{
class EditorWindow : public EditorFixture
{
};

/** Waits until none of `pids` is alive any more. */
bool awaitAllEnded (const std::vector<int>& pids, int timeoutMs)
{
    return waitUntil ([&] { return std::none_of (pids.begin(), pids.end(), processIsAlive); }, timeoutMs);
}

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
    EditorServant servant { { scratch.getChildFile ("tmp"), scratch.getChildFile ("cache"),
                              scratch.getChildFile ("data") } };

    const auto helper = servant.awaitEditor (40000);
    const auto webKitProcesses = helper > 0 ? descendantsOf (helper) : std::vector<int>();

    servant.killHost();
    ASSERT_GT (helper, 0) << "the second host never showed its editor";

    const auto helperExited = waitUntil ([&] { return !processIsAlive (helper); }, 5000);
    const auto spentCpu = processIsAlive (helper) ? cpuSecondsOf (helper) : 0.0;

    if (!helperExited)
        ::kill (helper, SIGKILL);

    EXPECT_TRUE (helperExited) << "the browser helper outlived its killed host (CPU " << spentCpu << " s)";

    // The browser engine's own processes follow their helper.
    EXPECT_TRUE (awaitAllEnded (webKitProcesses, 10000));
}
} // namespace

//==============================================================================
// The browser view over the editor's life in a host: what a view costs before it is shown, and
// what closing leaves behind.
namespace
{
TestHost& loadedHost()
{
    auto* host = sharedHost();

    if (host == nullptr || !host->isLoaded())
        throw std::runtime_error ("the plug-in did not load");

    return *host;
}

bool awaitReadySince (int firstLine)
{
    return waitUntil ([&] { return indexOfLineStartingWith (traceLines(), "[UI READY]", firstLine) >= 0; }, 30000);
}

int openDescriptorCount()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

/** Child processes of this one that have ended but were never collected. */
int uncollectedChildren()
{
    int zombies = 0;

    for (auto pid : childProcessesOf (::getpid()))
        zombies += processIsAlive (pid) ? 0 : 1;

    return zombies;
}
} // namespace

TEST (EditorView, ViewNeverShownStartsNoProcessAndLoadsThePageOnceShown)
{
    auto& host = loadedHost();

    // A host that asks for the view only to learn that there is one, and releases it.
    host.createEditorWithoutShowing();
    ASSERT_TRUE (host.isEditorOpen());

    // Such hosts keep the view for a moment: over many turns of the message loop nothing starts.
    for (int i = 0; i < 20; ++i)
    {
        onMessageThread ([] {});
        juce::Thread::sleep (10);
        ASSERT_EQ (browserHelperBelow (::getpid()), 0) << "a browser helper started for a view nobody sees";
    }

    host.closeEditor();
    EXPECT_EQ (browserHelperBelow (::getpid()), 0);

    // A view created unseen and shown later: what the editor sent to the browser before it was
    // on screen (its navigation to the page) arrives once the helper runs, and the page loads.
    const auto start = traceLines().size();
    host.createEditorWithoutShowing();
    onMessageThread ([] {});
    EXPECT_EQ (browserHelperBelow (::getpid()), 0);

    host.openEditor();
    EXPECT_TRUE (awaitReadySince (start)) << "the page of a view shown after it was created never announced itself";
    EXPECT_NE (browserHelperBelow (::getpid()), 0);
    host.closeEditor();
}

TEST (EditorView, HungHelperIsEndedWhenTheEditorCloses)
{
    auto& host = loadedHost();
    const auto start = traceLines().size();
    host.openEditor();
    ASSERT_TRUE (awaitReadySince (start));

    const auto helper = browserHelperBelow (::getpid());
    ASSERT_NE (helper, 0);
    const auto webKitProcesses = descendantsOf (helper);

    // A helper that no longer reads anything, as a hung one.
    ::kill (helper, SIGSTOP);

    auto closing = std::async (std::launch::async, [&] { host.closeEditor(); });
    const auto closed = closing.wait_for (std::chrono::seconds (20)) == std::future_status::ready;

    if (!closed)
    {
        ::kill (helper, SIGKILL);
        ADD_FAILURE() << "closing the editor hung on a helper that does not quit";
        std::_Exit (1);
    }

    // Ended and collected: not even an entry is left in the process table.
    EXPECT_NE (::kill (helper, 0), 0) << "the hung helper was left running or uncollected";
    EXPECT_EQ (uncollectedChildren(), 0);
    EXPECT_TRUE (awaitAllEnded (webKitProcesses, 10000)) << "the browser engine's processes outlived their helper";
}

TEST (EditorView, ClosingLeavesNothingOpenOrRunning)
{
    auto& host = loadedHost();
    std::vector<int> descriptorsAfterClose;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto start = traceLines().size();
        host.openEditor();
        ASSERT_TRUE (awaitReadySince (start));
        ASSERT_NE (browserHelperBelow (::getpid()), 0);

        host.closeEditor();
        EXPECT_EQ (browserHelperBelow (::getpid()), 0) << "the helper outlived its editor";
        EXPECT_EQ (uncollectedChildren(), 0) << "the helper was left uncollected";
        descriptorsAfterClose.push_back (openDescriptorCount());
    }

    // Whatever the first editor opened for good, every later one opens and closes alike.
    EXPECT_EQ (descriptorsAfterClose[1], descriptorsAfterClose[0]);
    EXPECT_EQ (descriptorsAfterClose[2], descriptorsAfterClose[0]);
}

TEST (EditorView, HostProcessNeverLoadsTheBrowserEngine)
{
    auto& host = loadedHost();
    const auto start = traceLines().size();
    host.openEditor();
    ASSERT_TRUE (awaitReadySince (start));

    // The engine runs in the helper alone: loaded into the host, its threads would outlive the
    // libraries once the plug-in's last instance had gone.
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    host.closeEditor();

    for (const auto* library : { "libwebkit2gtk", "libjavascriptcoregtk", "libsoup", "libgtk-3" })
        EXPECT_FALSE (maps.contains (library)) << library << " is loaded in the host process";
}

TEST (EditorView, BrowserEngineThatCannotLoadLeavesTheEditorOpenWithItsFallback)
{
    auto& host = loadedHost();

    // Libraries under the engine's names that are no libraries: the helper, which inherits this
    // search path, cannot load the engine. (This process's own loader read the path at start-up
    // and is not affected.)
    const auto fakes = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-browser-engine");
    ASSERT_TRUE (fakes.createDirectory());

    for (const auto* name : { "libwebkit2gtk-4.1.so", "libwebkit2gtk-4.0.so" })
        ASSERT_TRUE (fakes.getChildFile (name).replaceWithText ({}));

    const auto* const previous = std::getenv ("LD_LIBRARY_PATH");
    const std::string previousPath = previous != nullptr ? previous : "";
    ::setenv ("LD_LIBRARY_PATH", fakes.getFullPathName().toRawUTF8(), 1);

    const auto start = traceLines().size();
    host.openEditor();

    // The editor opens and stays open; no page ever announces itself, and no helper is left.
    EXPECT_FALSE (waitUntil ([&] { return indexOfLineStartingWith (traceLines(), "[UI READY]", start) >= 0; }, 3000));
    EXPECT_TRUE (host.isEditorOpen());
    EXPECT_TRUE (waitUntil ([] { return browserHelperBelow (::getpid()) == 0; }, 5000));
    EXPECT_EQ (uncollectedChildren(), 0);

    // The browser shows its fallback: the window is one plain colour.
    const auto bounds = host.editorScreenBounds();
    const auto screen = fakes.getChildFile ("screen.png");
    ASSERT_EQ (runCommand ({ "import", "-window", "root", "-crop",
                             juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight()) + "+" +
                                 juce::String (bounds.getX()) + "+" + juce::String (bounds.getY()),
                             "+repage", screen.getFullPathName() }),
               0);
    EXPECT_LT (greyDeviationOf (screen).value_or (1.0), 0.01) << "the editor shows something other than its fallback";

    // The host plays on, and closing the editor is as quick as ever.
    EXPECT_TRUE (host.awaitFreshAudioBlock());
    auto closing = std::async (std::launch::async, [&] { host.closeEditor(); });
    EXPECT_EQ (closing.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    closing.wait();

    if (previous != nullptr)
        ::setenv ("LD_LIBRARY_PATH", previousPath.c_str(), 1);
    else
        ::unsetenv ("LD_LIBRARY_PATH");

    fakes.deleteRecursively();

    // With the engine back, the next editor shows the page.
    const auto again = traceLines().size();
    host.openEditor();
    EXPECT_TRUE (awaitReadySince (again));
    host.closeEditor();
}
