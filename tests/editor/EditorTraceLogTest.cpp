// The trace log's place: a log folder that belongs to another user is left alone, and the editor
// works without a log.

#include "EditorFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace
{
TEST (EditorFolder, FolderOfAnotherUserGetsNoLogButTheEditorWorks)
{
    // Handing a folder to another user with chown needs root, so other users skip this test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another user";

    auto* host = sharedHost();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (host->isLoaded());

    const auto ownTemp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto sharedTemp = ownTemp.getChildFile ("shared-tmp");
    // The folder is planted before the editor opens: world-writable, but owned by user ID 65534,
    // not by the test.
    const auto planted = sharedTemp.getChildFile ("TessalineAudioWorks_Quillowmarsten");
    ASSERT_TRUE (planted.createDirectory());
    ASSERT_EQ (::chmod (sharedTemp.getFullPathName().toRawUTF8(), 01777), 0);
    ASSERT_EQ (::chmod (planted.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chown (planted.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    // The value is set before the editor opens, so a page showing 0.25 got it from the host's
    // sync.
    host->setParameterFromHost (mixPath, 0.25f);
    ::setenv ("TMPDIR", sharedTemp.getFullPathName().toRawUTF8(), 1);
    host->openEditor();

    // TMPDIR is changed only around the opening and is restored before the checks, so later tests
    // get their own temporary folder again.
    PageProbe probe { probeSocket() };
    const auto reachable = probe.waitUntilReachable (20000);

    // The page still announces itself and gets the host's values.
    const auto mixShown =
        reachable && waitUntil ([&] { return std::abs (pageValue (probe, mixPath) - 0.25) < 1.0e-4; }, 30000);

    probe.disconnect();
    host->closeEditor();
    ::setenv ("TMPDIR", ownTemp.getFullPathName().toRawUTF8(), 1);

    EXPECT_TRUE (reachable) << probe.lastError;
    EXPECT_TRUE (mixShown);
    EXPECT_FALSE (planted.getChildFile ("ui_trace.log").exists()) << "the log went into another user's folder";
    // Nothing at all may appear in the planted folder, not only the log file.
    EXPECT_EQ (planted.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 0);
}
} // namespace
