// The bundle's browser helper driven directly, as the plug-in's side of the browser view drives it
// (juce_WebBrowserComponent_linux.cpp): two pipes, the "init" message, the plug window's ID in
// return, then framed messages both ways. The plug is embedded in a window of this test's own.
//
// When an editor closes, the framework's XEmbed host hands the plug back to the root window; GTK
// then destroys the plug and the web view in it. Commands the editor sent just before it closed
// can still be on their way, and the helper must take them without touching the destroyed view,
// then end normally on "quit".
//
// QUILLOW_HELPER_BUNDLE names another bundle to drive instead of the built one.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Deadlines that only catch a helper that hangs.
constexpr int startMs = 30000;
constexpr int replyMs = 20000;
constexpr int exitMs = 20000;

juce::File bundleUnderTest()
{
    const auto* other = std::getenv ("QUILLOW_HELPER_BUNDLE");
    return juce::File (other != nullptr && *other != 0 ? juce::String (other) : juce::String (QUILLOW_PLUGIN_BUNDLE));
}

/** Writes all bytes, or returns false once the reader has gone. Writing to a pipe without a reader
    raises SIGPIPE, which would end this test program: the signal is held back for this thread and
    taken off again, so that the write just fails with EPIPE. */
bool writeAll (int fd, const char* bytes, size_t size)
{
    sigset_t pipeSignal, previousMask;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previousMask);

    auto written = true;

    while (size > 0)
    {
        const auto result = ::write (fd, bytes, size);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
        {
            written = false;
            break;
        }

        bytes += result;
        size -= static_cast<size_t> (result);
    }

    if (!written && errno == EPIPE && sigismember (&previousMask, SIGPIPE) == 0)
    {
        const timespec noWait {};
        sigtimedwait (&pipeSignal, nullptr, &noWait);
    }

    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    return written;
}

/** The bundle's browser helper as one running process: its two pipes, its own temporary and XDG
    folders, its standard output and error in files. A reader thread takes everything the helper
    sends, so that the helper never blocks on a full pipe, and keeps the messages for the test. As
    the editor does, it allows every page load the helper asks about ("pageAboutToLoad"): a load
    left undecided would keep the web view alive. */
class BrowserHelper
{
public:
    BrowserHelper (const juce::File& bundle, const juce::File& folderToUse)
        : folder (folderToUse)
    {
        folder.deleteRecursively();

        for (const auto* name : { "tmp", "cache", "data", "config", "runtime" })
            folder.getChildFile (name).createDirectory();

        ::chmod (folder.getChildFile ("runtime").getFullPathName().toRawUTF8(), 0700);

        int commandPipe[2] {}, replyPipe[2] {};

        if (::pipe2 (commandPipe, O_CLOEXEC) != 0 || ::pipe2 (replyPipe, O_CLOEXEC) != 0)
            return;

        toHelper = commandPipe[1];
        fromHelper = replyPipe[0];

        // The helper runs the module's juce_gtkWebkitMain with the module, the child switch and
        // the numbers of its two pipe ends; a dup2 onto the same number keeps each end open
        // across exec.
        const auto binaries = bundle.getChildFile ("Contents/x86_64-linux");
        const auto helper = binaries.getChildFile ("Quillowmarsten_browser_helper").getFullPathName().toStdString();
        const auto module = binaries.getChildFile ("Quillowmarsten.so").getFullPathName().toStdString();
        const std::vector<std::string> args { helper,
                                              module,
                                              "juce_gtkWebkitMain",
                                              module,
                                              "--juce-gtkwebkitfork-child",
                                              std::to_string (commandPipe[0]),
                                              std::to_string (replyPipe[1]) };

        // This process's environment without the page probe (the helper runs bare, as on a
        // user's machine), with the helper's own folders.
        const auto in = [this] (const char* sub) { return folder.getChildFile (sub).getFullPathName().toStdString(); };
        const auto env = environmentWith ({ { "GTK_MODULES", "" },
                                            { "QUILLOW_PAGE_PROBE_SOCKET", "" },
                                            { "TMPDIR", in ("tmp") },
                                            { "XDG_CACHE_HOME", in ("cache") },
                                            { "XDG_DATA_HOME", in ("data") },
                                            { "XDG_CONFIG_HOME", in ("config") },
                                            { "XDG_RUNTIME_DIR", in ("runtime") } });

        const auto output = folder.getChildFile ("stdout.txt").getFullPathName().toStdString();
        const auto errors = errorFile().getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, commandPipe[0], commandPipe[0]);
        posix_spawn_file_actions_adddup2 (&actions, replyPipe[1], replyPipe[1]);

        const auto argv = execList (args);
        const auto envp = execList (env);

        if (::posix_spawn (&pid, helper.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
        ::close (commandPipe[0]);
        ::close (replyPipe[1]);

        if (pid != 0)
            reader = std::thread ([this] { readReplies(); });
    }

    ~BrowserHelper()
    {
        if (pid != 0)
        {
            const auto webKitProcesses = descendantsOf (pid);
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);

            for (auto child : webKitProcesses)
                ::kill (child, SIGKILL);
        }

        stopReading = true;

        if (reader.joinable())
            reader.join();

        for (auto fd : { toHelper, fromHelper })
            if (fd >= 0)
                ::close (fd);
    }

    BrowserHelper (const BrowserHelper&) = delete;
    BrowserHelper& operator= (const BrowserHelper&) = delete;

    /** Sends "init" as the editor's browser view does and waits for the plug's window ID; 0 when
        none came. */
    unsigned long start()
    {
        auto* init = new juce::DynamicObject;
        init->setProperty ("nativeIntegrationsEnabled", true);
        init->setProperty ("userAgent", "");
        init->setProperty ("userScript", "window.quillowHelperTest = true;");
        init->setProperty ("allowedOrigin", "");

        if (pid == 0 || !send ("init", juce::var (init)))
            return 0;

        waitUntil ([this] { return plugWindow != 0 || helperClosed; }, startMs);
        return plugWindow;
    }

    /** One message: a header of two sizes (the JSON text's and the attachment's, none here),
        then the JSON text. */
    bool send (const juce::String& command, const juce::var& params = {})
    {
        auto* message = new juce::DynamicObject;
        message->setProperty ("cmd", command);

        if (!params.isVoid())
            message->setProperty ("params", params);

        const auto json = juce::JSON::toString (juce::var (message), true).toStdString();
        const Header header { json.size(), 0 };

        const std::scoped_lock writing (writeLock);
        return writeAll (toHelper, reinterpret_cast<const char*> (&header), sizeof (header)) &&
               writeAll (toHelper, json.data(), json.size());
    }

    /** Waits until the helper has sent `command` whose parameter `key` is `value`. */
    bool awaitReply (const juce::String& command, const juce::Identifier& key, const juce::var& value)
    {
        return waitUntil (
            [&]
            {
                const std::scoped_lock reading (replyLock);
                return std::any_of (replies.begin(), replies.end(),
                                    [&] (const juce::var& reply)
                                    { return reply["cmd"] == command && reply["params"][key] == value; });
            },
            replyMs);
    }

    /** Waits for the helper to end by itself and returns its exit status; -1 when it was killed
        by a signal or was still running at the deadline (it is killed then). */
    int awaitExit()
    {
        if (pid == 0)
            return -1;

        int status = 0;
        const auto ended = waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, exitMs);

        if (!ended)
            return -1;

        pid = 0;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    juce::File errorFile() const { return folder.getChildFile ("stderr.txt"); }

    /** The lines of the helper's standard error that report a failed GLib check. */
    juce::StringArray criticalLines() const
    {
        juce::StringArray lines;
        lines.addLines (errorFile().loadFileAsString());

        juce::StringArray critical;

        for (const auto& line : lines)
            if (line.contains ("CRITICAL"))
                critical.add (line);

        return critical;
    }

private:
    struct Header
    {
        size_t jsonLength, attachmentLength;
    };

    /** First the plug's window ID as a raw unsigned long, then messages framed as in send(). */
    void readReplies()
    {
        std::vector<char> pending;
        char chunk[4096];

        while (!stopReading)
        {
            pollfd channel { fromHelper, POLLIN, 0 };

            if (::poll (&channel, 1, 50) <= 0)
                continue;

            const auto got = ::read (fromHelper, chunk, sizeof (chunk));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            pending.insert (pending.end(), chunk, chunk + got);

            for (;;)
            {
                if (plugWindow == 0)
                {
                    unsigned long window = 0;

                    if (pending.size() < sizeof (window))
                        break;

                    std::memcpy (&window, pending.data(), sizeof (window));
                    pending.erase (pending.begin(), pending.begin() + sizeof (window));
                    plugWindow = window;
                    continue;
                }

                Header header {};

                if (pending.size() < sizeof (header))
                    break;

                std::memcpy (&header, pending.data(), sizeof (header));
                const auto length = sizeof (header) + header.jsonLength + header.attachmentLength;

                if (pending.size() < length)
                    break;

                take (juce::JSON::parse (
                    juce::String::fromUTF8 (pending.data() + sizeof (header), static_cast<int> (header.jsonLength))));
                pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (length));
            }
        }

        helperClosed = true;
    }

    void take (const juce::var& reply)
    {
        if (reply["cmd"] == "pageAboutToLoad")
        {
            auto* decision = new juce::DynamicObject;
            decision->setProperty ("decision_id", reply["params"]["decision_id"]);
            decision->setProperty ("allow", true);
            send ("decision", juce::var (decision));
        }

        const std::scoped_lock reading (replyLock);
        replies.push_back (reply);
    }

    const juce::File folder;
    pid_t pid = 0;
    int toHelper = -1, fromHelper = -1;

    std::thread reader;
    std::atomic<bool> stopReading { false }, helperClosed { false };
    std::atomic<unsigned long> plugWindow { 0 };

    std::mutex writeLock, replyLock;
    std::vector<juce::var> replies;
};

/** A window of the test's own on the test's X server that embeds the helper's plug, as the
    framework's XEmbedComponent does, and lets it go as that does when the editor closes. */
class PlugHolder
{
public:
    explicit PlugHolder (unsigned long plugToHold)
        : display (XOpenDisplay (nullptr))
        , plug (plugToHold)
    {
        if (display == nullptr)
            return;

        // A plug window that is already gone would be an X error, which Xlib's default handler
        // answers by ending this test program: count errors instead while the holder lives.
        xErrors = 0;
        previousErrorHandler = XSetErrorHandler (
            [] (Display*, XErrorEvent*)
            {
                ++xErrors;
                return 0;
            });

        // To learn when the plug's window is destroyed.
        XSelectInput (display, plug, StructureNotifyMask);

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 640, 480, 0, 0, 0);
        XMapWindow (display, window);
        XReparentWindow (display, plug, window, 0, 0);
        XMapWindow (display, plug);
        XSync (display, False);
    }

    ~PlugHolder()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
        XSetErrorHandler (previousErrorHandler);
    }

    PlugHolder (const PlugHolder&) = delete;
    PlugHolder& operator= (const PlugHolder&) = delete;

    /** True while the plug is embedded without an X error. */
    bool isHolding() const { return display != nullptr && xErrors == 0; }

    /** Hands the plug back to the root window, as XEmbedComponent's removeClient does. */
    bool letGo()
    {
        XUnmapWindow (display, plug);
        XReparentWindow (display, plug, DefaultRootWindow (display), 0, 0);
        XSync (display, False);
        return xErrors == 0;
    }

    /** True once the plug's window has been destroyed (its owner destroyed the plug). */
    bool plugIsDestroyed()
    {
        XEvent event;

        while (!destroyed && XCheckTypedWindowEvent (display, plug, DestroyNotify, &event) == True)
            destroyed = event.xdestroywindow.window == plug;

        return destroyed;
    }

private:
    static inline std::atomic<int> xErrors { 0 };

    Display* display;
    const unsigned long plug;
    Window window = 0;
    XErrorHandler previousErrorHandler = nullptr;
    bool destroyed = false;
};

juce::File scratchFolder (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

juce::var params (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject;

    for (const auto& [name, value] : properties)
        object->setProperty (name, value);

    return juce::var (object);
}
} // namespace

// The fixture's own check: with the view in place, a page load goes through the helper and back,
// and "quit" ends the helper normally.
TEST (BrowserHelperCommands, ReachTheViewWhileTheEditorShowsIt)
{
    BrowserHelper helper { bundleUnderTest(), scratchFolder ("helper-view-alive") };
    const auto plug = helper.start();
    ASSERT_NE (plug, 0UL) << "the helper sent no plug window";

    PlugHolder holder { plug };
    ASSERT_TRUE (holder.isHolding()) << "could not embed the plug";

    ASSERT_TRUE (helper.send ("goToURL", params ({ { "url", "juce://juce.backend/" } })));
    EXPECT_TRUE (helper.awaitReply ("pageAboutToLoad", "url", "juce://juce.backend/"));
    EXPECT_TRUE (helper.awaitReply ("resourceRequest", "path", "/"));

    ASSERT_TRUE (helper.send ("quit"));
    EXPECT_EQ (helper.awaitExit(), 0);
    EXPECT_TRUE (helper.criticalLines().isEmpty()) << helper.criticalLines().joinIntoString ("\n");
}

// An editor closed just after it opened: its plug goes back to the root window, GTK destroys the
// plug with the web view, and then the editor's last commands arrive, followed by "quit".
TEST (BrowserHelperCommands, AfterTheEditorLetItsPlugGoLeaveTheDestroyedViewAlone)
{
    BrowserHelper helper { bundleUnderTest(), scratchFolder ("helper-view-destroyed") };
    const auto plug = helper.start();
    ASSERT_NE (plug, 0UL) << "the helper sent no plug window";

    // A page load that waits for the editor's decision holds on to the view. Once the start-up
    // page has loaded (the fixture allowed it), nothing does, and destroying the plug frees the view.
    ASSERT_TRUE (helper.awaitReply ("pageFinishedLoading", "url", "about:blank"));

    PlugHolder holder { plug };
    ASSERT_TRUE (holder.isHolding()) << "could not embed the plug";

    ASSERT_TRUE (holder.letGo());
    ASSERT_TRUE (waitUntil ([&] { return holder.plugIsDestroyed(); }, replyMs))
        << "the helper kept its plug after the embedder let it go";

    for (const auto& [command, commandParams] :
         { std::pair { "goToURL", params ({ { "url", "juce://juce.backend/" } }) },
           { "evaluateJavascript", params ({ { "script", "1 + 1" }, { "requireCallback", true } }) },
           { "refresh", juce::var() },
           { "stop", juce::var() },
           { "goBack", juce::var() },
           { "goForward", juce::var() } })
        EXPECT_TRUE (helper.send (command, commandParams)) << "the helper had gone before " << command;

    helper.send ("quit");
    EXPECT_EQ (helper.awaitExit(), 0) << "the helper did not end normally on quit";
    EXPECT_TRUE (helper.criticalLines().isEmpty()) << "the helper called WebKit on its destroyed view:\n"
                                                   << helper.criticalLines().joinIntoString ("\n");
}
