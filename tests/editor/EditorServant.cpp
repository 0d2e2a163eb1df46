/*
 * Starts this same test program again as a separate editor host with posix_spawn, pointing its
 * temporary, cache and data folders and its probe socket at folders the test owns. The object then
 * tracks two processes: the servant it spawned and the browser helper whose process ID the servant
 * writes to a pid file. awaitEditor reads that file and has to run before awaitHelperExit or the
 * destructor can act on the helper. killHost and the destructor end whichever processes are still
 * recorded. runnableFilesBelow is a separate scan for files that could be run.
 */
#include "EditorServant.h"

#include "TestHost.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

EditorServant::EditorServant (Folders f, const juce::File& bundle)
    : folders (std::move (f))
    , pidFile (folders.temp.getChildFile ("helper.pid"))
{
    // Each folder is created before the spawn, so the directories the child's environment names
    // already exist.
    for (const auto& folder : { folders.temp, folders.cache, folders.data })
        folder.createDirectory();

    // A pid file left by an earlier run would make awaitEditor return at once with a stale ID;
    // deleting it means any ID read later came from this servant.
    pidFile.deleteFile();

    // This process's environment, with the servant's own folders and probe socket.
    const auto env = environmentWith ({ { "TMPDIR", folders.temp.getFullPathName().toStdString() },
                                        { "XDG_CACHE_HOME", folders.cache.getFullPathName().toStdString() },
                                        { "XDG_DATA_HOME", folders.data.getFullPathName().toStdString() },
                                        { "QUILLOW_PAGE_PROBE_SOCKET", probeSocket().toStdString() } });
    const auto envp = execList (env);

    // The servant is this executable, chosen by --serve-editor and followed by the pid file path
    // and, only when one was given, the bundle path.
    auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string mode = "--serve-editor", file = pidFile.getFullPathName().toStdString();
    auto bundlePath = bundle.getFullPathName().toStdString();
    // argv points into these local strings, which stay alive through the posix_spawn call below;
    // the nullptr pushed later ends the list as exec requires.
    std::vector<char*> argv { self.data(), mode.data(), file.data() };

    if (!bundlePath.empty())
        argv.push_back (bundlePath.data());

    argv.push_back (nullptr);

    // When the spawn fails, servant stays 0, so awaitEditor returns 0 at once and killHost does
    // nothing.
    if (::posix_spawn (&servant, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        servant = 0;
}

EditorServant::~EditorServant()
{
    killHost();

    // The helper is only known, and so only killed here, after awaitEditor has read a positive ID.
    if (helper > 0 && processIsAlive (helper))
        ::kill (helper, SIGKILL);
}

int EditorServant::awaitEditor (int timeoutMs)
{
    if (servant <= 0)
        return 0;

    waitUntil (
        [&]
        {
            // A positive ID means the editor is up; an empty or partly written file reads as 0 and
            // the wait goes on.
            if (pidFile.loadFileAsString().getIntValue() > 0)
                return true;

            // A servant that could not show its editor ends by itself.
            int status = 0;

            // WNOHANG reaps a servant that has exited without blocking; clearing servant keeps
            // killHost from signalling a process ID that is no longer its child.
            if (::waitpid (servant, &status, WNOHANG) == servant)
            {
                servant = 0;
                return true;
            }

            return false;
        },
        timeoutMs);

    // Read again after the wait, so a timeout, or a servant that exited without writing an ID,
    // gives 0.
    helper = pidFile.loadFileAsString().getIntValue();
    return helper;
}

bool EditorServant::pageAnnouncedItself() const
{
    const auto log = folders.temp.getChildFile ("TessalineAudioWorks_Quillowmarsten").getChildFile ("ui_trace.log");
    return log.loadFileAsString().contains ("[UI READY]");
}

juce::String EditorServant::probeSocket() const
{
    return folders.temp.getChildFile ("probe.sock").getFullPathName();
}

void EditorServant::killHost()
{
    if (servant <= 0)
        return;

    ::kill (servant, SIGKILL);
    ::waitpid (servant, nullptr, 0);
    servant = 0;
}

bool EditorServant::awaitHelperExit (int timeoutMs)
{
    if (helper <= 0)
        return true;

    // The descendants are listed once, while the helper still exists, and those same processes are
    // checked and killed later.
    const auto engine = descendantsOf (helper);
    const auto allGone = [&]
    {
        if (processIsAlive (helper))
            return false;

        for (auto pid : engine)
            if (processIsAlive (pid))
                return false;

        return true;
    };

    const auto wentByItself = waitUntil (allGone, timeoutMs);

    // On a timeout everything is killed and given up to five more seconds to go, but the result
    // still reports false.
    if (!wentByItself)
    {
        for (auto pid : engine)
            ::kill (pid, SIGKILL);

        ::kill (helper, SIGKILL);
        waitUntil (allGone, 5000);
    }

    return wentByItself;
}

juce::Array<juce::File> runnableFilesBelow (const juce::File& folder)
{
    juce::Array<juce::File> found;

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        struct stat info
        {
        };

        // lstat does not follow a symlink, so only regular files themselves are judged.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
            continue;

        char magic[4] {};
        const auto stream = file.createInputStream();
        const auto isElf = stream != nullptr && stream->read (magic, 4) == 4 &&
                           std::memcmp (magic,
                                        "\x7f"
                                        "ELF",
                                        4) == 0;

        // Any execute bit, whether for owner, group or others, or the ELF magic in the first four
        // bytes is enough; a file shorter than four bytes is judged by its mode alone.
        if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || isElf)
            found.add (file);
    }

    return found;
}
