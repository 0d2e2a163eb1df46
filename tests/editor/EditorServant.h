#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** A second host process: this test program started with --serve-editor, which loads the plug-in,
    opens its editor and waits to be killed. It gets its own temporary, cache and data folders
    and its own page probe socket, so that the test can look at everything it leaves there, and
    it can be killed without taking the test with it. */
class EditorServant
{
public:
    struct Folders
    {
        juce::File temp, cache, data;
    };

    /** Starts the servant for the built bundle, or for `bundle` when one is given. */
    explicit EditorServant (Folders folders, const juce::File& bundle = {});

    /** Kills the servant and its browser helper if they are still running. */
    ~EditorServant();

    EditorServant (const EditorServant&) = delete;
    EditorServant& operator= (const EditorServant&) = delete;

    /** Waits until the servant has shown its editor and returns its browser helper's process
        ID, or 0 when the servant gave up or the time ran out. */
    int awaitEditor (int timeoutMs);

    /** True once the servant's trace log has recorded the page's "uiReady". */
    bool pageAnnouncedItself() const;

    /** The socket of the page probe in the servant's browser helper. */
    juce::String probeSocket() const;

    /** Kills the servant with SIGKILL, as a crashing host dies, and collects it. */
    void killHost();

    /** Waits until the browser helper (and with it the browser engine's processes) has gone;
        kills it when it has not gone in time. Returns whether it went by itself. */
    bool awaitHelperExit (int timeoutMs);

    const Folders folders;

private:
    pid_t servant = 0;
    int helper = 0;
    juce::File pidFile;
};

/** Every regular file below `folder` that could be run: an execute permission bit set, or an
    ELF image. */
juce::Array<juce::File> runnableFilesBelow (const juce::File& folder);
