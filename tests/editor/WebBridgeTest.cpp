// Direct tests of the editor's web bridge pieces that need no browser: the page resource, the
// bridge script's text, the page call and trace line formats, and the safe opening of the
// product's temporary folder and trace log.

#include "BridgeScript.h"
#include "PrivateTempFolder.h"
#include "TraceLog.h"
#include "WebBridge.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{
using namespace quillow;

// The page document file is the reference for what the resource must serve. An unreadable file
// leaves the block empty, which the first test's size assertion catches.
juce::MemoryBlock packedPage()
{
    juce::MemoryBlock bytes;
    juce::File (QUILLOW_PAGE_DOCUMENT).loadFileAsData (bytes);
    return bytes;
}

// Both "/" and the empty path must serve the page as text/html, byte for byte.
TEST (PageResource, RootGetsTheWholePageAsHtml)
{
    const auto page = packedPage();
    ASSERT_GT (page.getSize(), 0u);

    for (const auto* path : { "/", "" })
    {
        SCOPED_TRACE (path);
        const auto resource = servePageResource (path);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, "text/html");
        // Exactly the document's bytes: the zero byte the resource compiler appends is not served.
        ASSERT_EQ (resource->data.size(), page.getSize());
        EXPECT_EQ (std::memcmp (resource->data.data(), page.getData(), page.getSize()), 0);
    }
}

// Only "/" and "" are served. These cases cover other names, a query, doubled slashes, surrounding
// blanks, a backslash, a parent-folder step and percent-encoding.
TEST (PageResource, EveryOtherPathGetsNothing)
{
    for (const auto* path : { "/Quillowmarsten.html", "/?reload=1", "//", "/index.html", "Quillowmarsten.html", "/ ",
                              " /", "\\", "/../Quillowmarsten.html", "/%2F" })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (servePageResource (path).has_value());
    }
}

// Changing one served copy must not show in another copy or in a later one, so each call must
// return its own buffer.
TEST (PageResource, EachRequestGetsItsOwnCopy)
{
    auto first = servePageResource ("/");
    const auto second = servePageResource ("/");
    ASSERT_TRUE (first.has_value() && second.has_value());
    ASSERT_FALSE (first->data.empty());

    // The write shows as a change only because the page's first byte is not zero.
    first->data[0] = std::byte { 0 };
    EXPECT_NE (second->data[0], std::byte { 0 });
    EXPECT_NE (servePageResource ("/")->data[0], std::byte { 0 });
}

// The whole script text is compared, whitespace included, so any change to the script's layout
// fails here too.
TEST (BridgeScript, TextIsExactlyTheInjectedScript)
{
    // (leading spaces, text) per line; the lines are joined by single line feeds.
    const std::pair<int, const char*> lines[] = {
        { 0, "" },
        { 8, "(function () {" },
        { 10, "window.onParamChange = function (path, value) {" },
        { 12, "try {" },
        { 14, "window.__JUCE__.backend.emitEvent('uiParamChange', { path: path, value: value });" },
        { 12, "} catch (e) {" },
        { 14, "console.error('Quillowmarsten native bridge failed:', e);" },
        { 12, "}" },
        { 10, "};" },
        { 0, "" },
        { 10, "var uiReadySent = false;" },
        { 10, "function trySignalUiReady () {" },
        { 12, "if (uiReadySent || typeof window.setParam !== 'function') return;" },
        { 12, "uiReadySent = true;" },
        { 12, "try { window.__JUCE__.backend.emitEvent('uiReady', {}); } catch (e) {}" },
        { 10, "}" },
        { 10, "var uiReadyPoll = setInterval(function () {" },
        { 12, "trySignalUiReady();" },
        { 12, "if (uiReadySent) clearInterval(uiReadyPoll);" },
        { 10, "}, 50);" },
        { 10, "trySignalUiReady();" },
        { 8, "})();" },
        { 4, "" },
    };

    std::string expected;

    for (const auto& [indent, text] : lines)
    {
        // Comparing the element's address with the first one's puts a line feed between lines,
        // never before the first. The last entry therefore ends the text with a line feed and four
        // spaces.
        if (&indent != &lines[0].first)
            expected += '\n';

        expected += std::string (static_cast<size_t> (indent), ' ') + text;
    }

    const std::string actual = bridgeScriptText();
    // Checking the size first gives a short failure message when only the length differs.
    EXPECT_EQ (actual.size(), 812u);
    EXPECT_EQ (actual, expected);
}

// The path goes inside double quotes with its own quotes escaped, and the value is written with
// six decimals.
TEST (PageCall, SetParamScriptQuotesThePathAndWritesSixDecimals)
{
    const std::tuple<const char*, float, const char*> cases[] = {
        { "/Quillowmarsten/Global/Mix", 1.0f, R"(window.setParam("/Quillowmarsten/Global/Mix", 1.000000);)" },
        { "/Quillowmarsten/Global/Mix", 0.5f, R"(window.setParam("/Quillowmarsten/Global/Mix", 0.500000);)" },
        { "/Quillowmarsten/Global/BPM", 128.25f, R"(window.setParam("/Quillowmarsten/Global/BPM", 128.250000);)" },
        { "/Quillowmarsten/Global/Granularity", 16.0f,
          R"(window.setParam("/Quillowmarsten/Global/Granularity", 16.000000);)" },
        { "/Quillowmarsten/Pad/X", 0.123f, R"(window.setParam("/Quillowmarsten/Pad/X", 0.123000);)" },
        // A path can never leave its string literal.
        { "a\");alert(1);//", 0.0f, R"(window.setParam("a\");alert(1);//", 0.000000);)" },
    };

    for (const auto& [path, value, script] : cases)
        EXPECT_EQ (setParamScript (path, value), juce::String (script));
}

// The real and normalised values are formatted separately, each with four decimals; -0.25 appears
// next to 0.0000 because those are the values passed.
TEST (TraceLines, FormatsWithFourDecimals)
{
    EXPECT_EQ (dspToUiTraceLine ("/Quillowmarsten/Global/Granularity", 16.0f),
               "[DSP->UI] path=/Quillowmarsten/Global/Granularity value=16.0000");
    EXPECT_EQ (dspToUiTraceLine ("/Quillowmarsten/Global/BPM", 128.25f),
               "[DSP->UI] path=/Quillowmarsten/Global/BPM value=128.2500");
    EXPECT_EQ (uiToDspTraceLine ("/Quillowmarsten/Pad/X", 0.431, 0.431f),
               "[UI->DSP] path=/Quillowmarsten/Pad/X realValue=0.4310 normalised=0.4310");
    EXPECT_EQ (uiToDspTraceLine ("/Quillowmarsten/Global/Slow_Amount", -0.25, 0.0f),
               "[UI->DSP] path=/Quillowmarsten/Global/Slow_Amount realValue=-0.2500 normalised=0.0000");
    EXPECT_EQ (uiReadyTraceLine (35), "[UI READY] full state sync sent (35 params + BPM)");
}

//==============================================================================
class ScratchFolder : public ::testing::Test
{
protected:
    // Each test gets its own fresh folder: createTempFile picks a name not in use, and
    // createDirectory makes it.
    void SetUp() override
    {
        root = juce::File::createTempFile ("quillow-folder-test");
        ASSERT_TRUE (root.createDirectory());
    }

    // With false, links that a test planted are removed without following them into their targets.
    void TearDown() override { root.deleteRecursively (false); }

    // lstat reports a link's own mode rather than its target's. 07777 keeps the permission bits
    // plus the set-ID and sticky bits. If lstat fails, the zeroed record gives 0.
    static mode_t modeOf (const juce::File& f)
    {
        struct stat info
        {
        };
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    }

    static bool symlink (const juce::File& target, const juce::File& link)
    {
        return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
    }

    juce::File root;
};

TEST_F (ScratchFolder, MissingFolderIsCreatedPrivate)
{
    const auto folder = privateFolderIn (root, kTempFolderName);
    ASSERT_TRUE (folder.has_value());
    EXPECT_TRUE (folder->isDirectory());
    EXPECT_EQ (folder->getFileName(), "TessalineAudioWorks_Quillowmarsten");
    // privateFolderIn must create the folder with mode 0700.
    EXPECT_EQ (modeOf (*folder), 0700u);
}

TEST_F (ScratchFolder, OwnFolderWithLooseModeIsMadePrivate)
{
    const auto folder = root.getChildFile (kTempFolderName);
    // chmod follows mkdir because the umask may strip bits from mkdir's 0777.
    ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);

    // A folder of the user's own is kept and tightened to 0700.
    ASSERT_TRUE (privateFolderIn (root, kTempFolderName).has_value());
    EXPECT_EQ (modeOf (folder), 0700u);
}

TEST_F (ScratchFolder, SymbolicLinkOrFileInPlaceOfTheFolderIsRefused)
{
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (symlink (elsewhere, root.getChildFile ("linked")));
    ASSERT_TRUE (symlink (root.getChildFile ("nowhere"), root.getChildFile ("dangling")));
    ASSERT_TRUE (root.getChildFile ("plain").replaceWithText ("x"));

    // A link to a folder, a dangling link and a plain file each stand where the folder should be,
    // and each must be refused.
    for (const auto* name : { "linked", "dangling", "plain" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (privateFolderIn (root, name).has_value());
    }

    // Refusing the dangling link must not create its target.
    EXPECT_FALSE (root.getChildFile ("nowhere").exists());
    EXPECT_EQ (modeOf (elsewhere), modeOf (root.getChildFile ("elsewhere")));
}

TEST_F (ScratchFolder, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another user";

    const auto folder = root.getChildFile (kTempFolderName);
    ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    // The foreign folder is refused; no log opens, nothing is created in the folder, and its mode
    // stays 0777.
    EXPECT_FALSE (privateFolderIn (root, kTempFolderName).has_value());
    EXPECT_FALSE (openTraceLog (privateFolderIn (root, kTempFolderName)));
    EXPECT_FALSE (folder.getChildFile (kTraceLogFileName).exists());
    EXPECT_EQ (modeOf (folder), 0777u);
}

TEST_F (ScratchFolder, TraceLogOpensWithItsHeader)
{
    const auto folder = privateFolderIn (root, kTempFolderName);
    auto log = openTraceLog (folder);
    ASSERT_NE (log, nullptr);
    log->logMessage ("[UI READY] full state sync sent (35 params + BPM)");
    // Resetting the log closes it before its file is read back.
    log.reset();

    const auto text = folder->getChildFile ("ui_trace.log").loadFileAsString();
    // The header is a CR LF, 58 asterisks, a CR LF, the title, and "Log started: " followed by a
    // time not checked here.
    EXPECT_TRUE (text.startsWith ("\r\n" + juce::String::repeatedString ("*", 58) +
                                  "\r\n"
                                  "Quillowmarsten UI<->DSP trace\r\nLog started: "));
    EXPECT_TRUE (text.endsWith ("\r\n\r\n[UI READY] full state sync sent (35 params + BPM)\r\n"));
    // Without a folder, no log is opened.
    EXPECT_FALSE (openTraceLog (std::nullopt));
}

TEST_F (ScratchFolder, TraceLogNeverFollowsALinkOrWritesIntoAFolder)
{
    const auto folder = privateFolderIn (root, kTempFolderName);
    ASSERT_TRUE (folder.has_value());
    const auto log = folder->getChildFile (kTraceLogFileName);
    const auto victim = root.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("precious"));

    struct Case
    {
        const char* name;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        { "link to an existing file", [&] { return symlink (victim, log); } },
        { "link to a missing file", [&] { return symlink (root.getChildFile ("created.txt"), log); } },
        { "folder", [&] { return log.createDirectory().wasOk(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.plant());
        // Whatever is planted at the log's path, openTraceLog must refuse it. unlink then removes
        // a link without touching its target, and deleteRecursively removes the folder case.
        EXPECT_EQ (openTraceLog (folder), nullptr);
        ::unlink (log.getFullPathName().toRawUTF8());
        log.deleteRecursively();
    }

    // Neither the existing target nor the missing one may have been written or created.
    EXPECT_EQ (victim.loadFileAsString(), "precious");
    EXPECT_FALSE (root.getChildFile ("created.txt").exists());
}

// 200 KiB is 204800 bytes: 3657 lines of 56 bytes plus 8 "x". 131072 bytes is 2340 lines plus 32
// "x", which must be kept whole, so only a log larger than that is cut.
TEST_F (ScratchFolder, OversizedLogIsCutAtALineBreakBeforeTheHeader)
{
    const auto folder = privateFolderIn (root, kTempFolderName);
    const auto log = folder->getChildFile (kTraceLogFileName);
    const juce::String line = "[DSP->UI] path=/Quillowmarsten/Global/Mix value=0.5000\r\n"; // 56 bytes

    struct Case
    {
        size_t size;
        bool cut;
    };

    for (const auto& c : { Case { 200 * 1024, true }, Case { 131072, false } })
    {
        SCOPED_TRACE (c.size);
        juce::String text = juce::String::repeatedString (line, static_cast<int> (c.size / 56));
        text += juce::String::repeatedString ("x", static_cast<int> (c.size % 56));
        // nullptr line endings keep the CR LF pairs as written, so the file's size is exactly
        // c.size.
        ASSERT_TRUE (log.replaceWithText (text, false, false, nullptr));
        ASSERT_EQ (static_cast<size_t> (log.getSize()), c.size);

        // Opening and closing the log is what trims the old text and appends a new header.
        openTraceLog (folder).reset();

        const auto after = log.loadFileAsString();
        // kept is the old text, everything before the header's row of asterisks.
        const auto kept = after.upToFirstOccurrenceOf (juce::String::repeatedString ("*", 58), false, false);

        if (c.cut)
        {
            EXPECT_LE (kept.getNumBytesAsUTF8(), 131072u);
            // After a cut, the kept text starts at a line break, so no partial line remains at its
            // start.
            EXPECT_TRUE (kept.startsWith ("\n") || kept.startsWith ("\r"));
        }
        else
        {
            EXPECT_EQ (kept.dropLastCharacters (2), text); // the header begins with its own CR LF
        }
    }
}

} // namespace
