/*
 * Loads the bundle into a test host with audio running, then opens and closes the editor `opens`
 * times: each open is timed until a new "[UI READY]" trace line appears, and each close is timed
 * separately. On the last open only, after a pause, it records the resident memory of the host, of
 * the browser helper below it, and of that helper's WebKit web and network descendants. It then
 * prints the median, min and max timings and the memory totals. Returns 1 if the bundle fails to
 * load or an open gets no ready line within 30 s, otherwise 0.
 */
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

// Takes the vector by value so sorting leaves the caller's samples in order; e.g. {3, 1, 2} gives
// 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double medianOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    // A double-based millisecond duration keeps fractions of a millisecond instead of truncating.
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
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

    std::vector<double> readyMs, closeMs;
    long hostKiB = 0, helperKiB = 0, webKiB = 0, networkKiB = 0;

    for (int i = 0; i < opens; ++i)
    {
        // Counted before opening, so ready lines left by earlier opens cannot satisfy this open's
        // wait.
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

        readyMs.push_back (millisecondsSince (start));
        std::printf ("open %d: uiReady after %.0f ms", i + 1, readyMs.back());

        if (i == opens - 1)
        {
            // Let the page settle, then weigh its processes.
            juce::Thread::sleep (2000);
            hostKiB = residentKiBOf (::getpid());
            const auto helper = browserHelperBelow (::getpid());
            helperKiB = residentKiBOf (helper);

            // Sums over descendants because more than one may match a kind; processes matching
            // neither name are not counted.
            for (auto pid : descendantsOf (helper))
            {
                const auto cmdline = commandLineOf (pid);

                if (cmdline.contains ("WebKitWebProcess"))
                    webKiB += residentKiBOf (pid);
                else if (cmdline.contains ("WebKitNetworkProcess"))
                    networkKiB += residentKiBOf (pid);
            }
        }

        // Closing takes as long as the host waits for the browser helper to go.
        const auto closeStart = std::chrono::steady_clock::now();
        host.closeEditor();
        closeMs.push_back (millisecondsSince (closeStart));
        std::printf (", closed in %.0f ms\n", closeMs.back());
    }

    std::printf ("\nopening the editor to uiReady: median %.0f ms over %d opens (min %.0f, max %.0f)\n",
                 medianOf (readyMs), opens, *std::min_element (readyMs.begin(), readyMs.end()),
                 *std::max_element (readyMs.begin(), readyMs.end()));
    std::printf ("closing the editor: median %.0f ms (min %.0f, max %.0f)\n", medianOf (closeMs),
                 *std::min_element (closeMs.begin(), closeMs.end()),
                 *std::max_element (closeMs.begin(), closeMs.end()));
    std::printf ("loaded page, resident memory: web process %ld KiB, browser helper %ld KiB, network process %ld KiB, "
                 "together %.1f MiB\n",
                 webKiB, helperKiB, networkKiB, static_cast<double> (webKiB + helperKiB + networkKiB) / 1024.0);
    std::printf ("host with the editor open (the plug-in loaded into this test host): %.1f MiB\n",
                 static_cast<double> (hostKiB) / 1024.0);
    return 0;
}
