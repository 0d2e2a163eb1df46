#include "EditorFigures.h"

#include "TestHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace
{
int countReadyLines()
{
    return countLinesStartingWith (traceLines(), "[UI READY]");
}
} // namespace

int printEditorFigures (const juce::File& bundle, int opens)
{
    TestHost host { bundle };

    if (!host.isLoaded())
    {
        std::printf ("could not load %s: %s\n", bundle.getFullPathName().toRawUTF8(), host.loadError.toRawUTF8());
        return 1;
    }

    host.startAudio();

    std::vector<double> readyMs;
    long hostKiB = 0, helperKiB = 0, webKiB = 0, networkKiB = 0;

    for (int i = 0; i < opens; ++i)
    {
        const auto before = countReadyLines();
        const auto start = std::chrono::steady_clock::now();
        host.openEditor();

        // The trace log gets its "[UI READY]" line while the editor answers the page's "uiReady".
        if (!waitUntil ([&] { return countReadyLines() > before; }, 30000))
        {
            std::printf ("open %d: no uiReady within 30 s\n", i + 1);
            host.closeEditor();
            return 1;
        }

        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        readyMs.push_back (elapsed.count());
        std::printf ("open %d: uiReady after %.0f ms\n", i + 1, elapsed.count());

        if (i == opens - 1)
        {
            // Let the page settle, then weigh its processes.
            juce::Thread::sleep (2000);
            hostKiB = residentKiBOf (::getpid());
            const auto helper = browserHelperBelow (::getpid());
            helperKiB = residentKiBOf (helper);

            for (auto pid : descendantsOf (helper))
            {
                const auto cmdline = commandLineOf (pid);

                if (cmdline.contains ("WebKitWebProcess"))
                    webKiB += residentKiBOf (pid);
                else if (cmdline.contains ("WebKitNetworkProcess"))
                    networkKiB += residentKiBOf (pid);
            }
        }

        host.closeEditor();
    }

    std::sort (readyMs.begin(), readyMs.end());
    const auto median = readyMs.size() % 2 == 1 ? readyMs[readyMs.size() / 2]
                                                : (readyMs[readyMs.size() / 2 - 1] + readyMs[readyMs.size() / 2]) / 2.0;

    std::printf ("\nopening the editor to uiReady: median %.0f ms over %d opens (min %.0f, max %.0f)\n", median, opens,
                 readyMs.front(), readyMs.back());
    std::printf ("loaded page, resident memory: web process %ld KiB, browser helper %ld KiB, network process %ld KiB, "
                 "together %.1f MiB\n",
                 webKiB, helperKiB, networkKiB, static_cast<double> (webKiB + helperKiB + networkKiB) / 1024.0);
    std::printf ("host with the editor open (the plug-in loaded into this test host): %.1f MiB\n",
                 static_cast<double> (hostKiB) / 1024.0);
    return 0;
}
