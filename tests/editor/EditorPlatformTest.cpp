// The editor on Linux as a user's machine runs it: WebKitGTK decodes the page as UTF-8, the
// browser helper starts where the temporary folder is mounted noexec, and a host that dies with
// the editor open leaves no copy of the helper behind. Each test runs a second host process with
// folders of its own (see EditorServant), so that it can look at everything that host leaves.

#include "EditorServant.h"
#include "PageProbe.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A fresh, empty folder in this run's temporary folder. */
juce::File freshFolder (const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

EditorServant::Folders foldersIn (const juce::File& root)
{
    return { root.getChildFile ("tmp"), root.getChildFile ("cache"), root.getChildFile ("data") };
}

/** The file a process runs, as the kernel sees it. */
juce::String executableOf (int pid)
{
    return juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget().getFullPathName();
}

/** The names of the entries directly inside `folder`, sorted and separated by " | ". */
juce::String entryNames (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());

    names.sort (false);
    return names.joinIntoString (" | ");
}

/** A tmpfs mounted noexec for as long as it lives. */
class NoexecMount
{
public:
    explicit NoexecMount (juce::File where)
        : folder (std::move (where))
    {
        folder.createDirectory();
        mounted = runCommand ({ "mount", "-t", "tmpfs", "-o", "noexec,nosuid,nodev,size=256m", "quillow-noexec",
                                folder.getFullPathName() },
                              &error) == 0;

        struct statvfs info
        {
        };
        isNoexec =
            mounted && ::statvfs (folder.getFullPathName().toRawUTF8(), &info) == 0 && (info.f_flag & ST_NOEXEC) != 0;
    }

    ~NoexecMount()
    {
        if (mounted && runCommand ({ "umount", folder.getFullPathName() }) != 0)
            runCommand ({ "umount", "-l", folder.getFullPathName() });
    }

    const juce::File folder;
    bool mounted = false, isNoexec = false;
    juce::String error;
};

//==============================================================================
TEST (EditorPlatform, PageIsDecodedAsUtf8AndShowsItsTextWordForWord)
{
    EditorServant servant { foldersIn (freshFolder ("utf8-host")) };
    ASSERT_NE (servant.awaitEditor (40000), 0) << "the host never showed its editor";

    PageProbe probe { servant.probeSocket() };
    ASSERT_TRUE (probe.waitUntilReachable (10000)) << probe.lastError;
    ASSERT_TRUE (waitUntil ([&] { return servant.pageAnnouncedItself(); }, 30000)) << "the page never announced itself";

    // The rendered text of every leaf element that starts with "BPM", and every tooltip.
    const auto page = probe.run (
        "const leaves = Array.from(document.body.querySelectorAll('*')).filter(e => e.children.length === 0);"
        "return { charset: document.characterSet, type: document.contentType,"
        "         captions: leaves.filter(e => /^BPM/.test(e.textContent.trim())).map(e => e.innerText),"
        "         tooltips: Array.from(document.querySelectorAll('[title]')).map(e => e.title) };");
    ASSERT_TRUE (page.has_value()) << probe.lastError;

    EXPECT_EQ ((*page)["charset"].toString(), juce::String ("UTF-8"));
    EXPECT_EQ ((*page)["type"].toString(), juce::String ("text/html"));

    ASSERT_EQ ((*page)["captions"].size(), 1);
    EXPECT_EQ ((*page)["captions"][0].toString(), utf8 ("BPM · HOST"));

    juce::StringArray tooltips;

    for (const auto& tip : *(*page)["tooltips"].getArray())
        tooltips.add (tip.toString());

    tooltips.sort (false);

    juce::StringArray expected {
        utf8 ("QUANTIZE: each lane button waits for the next boundary of its own interval (1/8 → next eighth, "
              "1/1 → next bar). Pad touch, Hold and pad zone changes quantize to the 16th."),
        utf8 ("BRAKE = quick tape stop sized by the slice (Granularity) · CUT = silence"),
        utf8 ("chance per slice (Granularity) that the slice you just heard plays backwards — after Slow/Stop; "
              "a stopped slice never reverses")
    };
    expected.sort (false);

    EXPECT_EQ (tooltips.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST (EditorPlatform, NoexecTemporaryFolderStillShowsThePage)
{
    const auto root = freshFolder ("noexec-host");
    NoexecMount temp { root.getChildFile ("tmp") };

    if (!temp.mounted)
        GTEST_SKIP() << "cannot mount a noexec tmpfs here; mounting needs root (CI runs as root): "
                     << temp.error.trim();

    ASSERT_TRUE (temp.isNoexec);

    // Declared after the mount, so it is gone before the mount goes.
    EditorServant servant { { temp.folder, root.getChildFile ("cache"), root.getChildFile ("data") } };
    ASSERT_NE (servant.awaitEditor (40000), 0) << "no browser helper started with a noexec temporary folder";
    EXPECT_TRUE (waitUntil ([&] { return servant.pageAnnouncedItself(); }, 30000)) << "the page never announced itself";

    PageProbe probe { servant.probeSocket() };
    ASSERT_TRUE (probe.waitUntilReachable (10000)) << probe.lastError;

    // Shown, not blank: the page's own picture of itself has the panel's structure.
    const auto picture = root.getChildFile ("page.png");
    ASSERT_TRUE (probe.snapshot (picture)) << probe.lastError;
    EXPECT_GT (greyDeviationOf (picture).value_or (0.0), 0.03) << "the page is blank";

    probe.disconnect();
    servant.killHost();
    servant.awaitHelperExit (10000);
}

TEST (EditorPlatform, KilledHostLeavesNoHelperCopyAndNoNewFolders)
{
    const auto folders = foldersIn (freshFolder ("killed-hosts"));
    juce::String cacheAfterFirst, dataAfterFirst;

    // Two hosts in turn, each killed with its editor open. The second finds the folders the
    // first left and must add nothing: a new copy per start is how leftovers pile up.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE (run);
        EditorServant servant { folders };
        const auto helper = servant.awaitEditor (40000);
        ASSERT_NE (helper, 0) << "the host never showed its editor";

        const auto helperProgram = executableOf (helper);

        for (const auto& folder : { folders.temp, folders.cache, folders.data })
            EXPECT_FALSE (juce::File (helperProgram).isAChildOf (folder)) << "the helper runs from " << helperProgram;

        servant.killHost();
        EXPECT_TRUE (servant.awaitHelperExit (10000)) << "the browser helper outlived its killed host";

        for (const auto& folder : { folders.temp, folders.cache, folders.data })
            for (const auto& file : runnableFilesBelow (folder))
                ADD_FAILURE() << "left behind: " << file.getFullPathName();

        if (run == 0)
        {
            cacheAfterFirst = entryNames (folders.cache);
            dataAfterFirst = entryNames (folders.data);
        }
        else
        {
            EXPECT_EQ (entryNames (folders.cache), cacheAfterFirst);
            EXPECT_EQ (entryNames (folders.data), dataAfterFirst);
        }
    }
}

TEST (EditorPlatform, BundleWithoutItsHelperFallsBackToATemporaryCopy)
{
    const auto root = freshFolder ("bundle-without-helper");
    const juce::File built (QUILLOW_PLUGIN_BUNDLE);
    const auto bundle = root.getChildFile (built.getFileName());
    ASSERT_TRUE (built.copyDirectoryTo (bundle));

    const auto shipped = bundle.findChildFiles (juce::File::findFiles, true, "Quillowmarsten_browser_helper");
    ASSERT_EQ (shipped.size(), 1);
    ASSERT_TRUE (shipped[0].deleteFile());

    const auto folders = foldersIn (root);
    EditorServant servant { folders, bundle };
    const auto helper = servant.awaitEditor (40000);
    ASSERT_NE (helper, 0) << "the host never showed its editor";
    EXPECT_TRUE (waitUntil ([&] { return servant.pageAnnouncedItself(); }, 30000)) << "the page never announced itself";
    EXPECT_TRUE (juce::File (executableOf (helper)).isAChildOf (folders.temp)) << executableOf (helper);

    servant.killHost();
    servant.awaitHelperExit (10000);
}
} // namespace
