/*
 * Talks to the page probe over a Unix-domain stream socket. Each request is one UTF-8 text sent
 * whole with its terminating NUL, and each answer is read until a received chunk ends in NUL.
 * `run` prefixes "js:" and parses the answer as JSON unless it starts with '!', which carries an
 * error text; `snapshot` prefixes "snapshot:" and succeeds only on "true". The connection opens on
 * first use and is reused; any failure closes it and sets `lastError`, so the next request
 * reconnects.
 */
#include "PageProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

PageProbe::PageProbe (juce::String path)
    : socketPath (std::move (path))
{
}

PageProbe::~PageProbe()
{
    disconnect();
}

void PageProbe::disconnect()
{
    // Calling this again is harmless; resetting `fd` to -1 makes `connect` open a fresh socket
    // next time.
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

bool PageProbe::connect()
{
    if (fd >= 0)
        return true;

    // With SOCK_CLOEXEC, child processes the host starts later do not inherit this descriptor.
    fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copying at most size-1 bytes into the zeroed address keeps its last byte as the terminator.
    std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);

    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        disconnect();
        return false;
    }

    return true;
}

std::optional<juce::String> PageProbe::request (const juce::String& text, int timeoutMs)
{
    // Closing on every failure means a later request never reads the rest of an abandoned answer.
    const auto fail = [this] (const char* why)
    {
        disconnect();
        lastError = why;
        return std::nullopt;
    };

    if (!connect())
        return fail ("probe not reachable");

    const auto* bytes = text.toRawUTF8();
    // The +1 sends the NUL as well, which marks where the request ends.
    const auto size = std::strlen (bytes) + 1;

    for (size_t sent = 0; sent < size;)
    {
        // With MSG_NOSIGNAL, a closed peer makes send fail instead of raising SIGPIPE in the test
        // process.
        const auto n = ::send (fd, bytes + sent, size - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return fail ("probe connection lost");

        sent += static_cast<size_t> (n);
    }

    juce::MemoryBlock answer;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            return fail ("probe timed out");

        pollfd p { fd, POLLIN, 0 };

        // A poll timeout or interruption returns to the top of the loop, where the deadline check
        // ends the wait.
        if (::poll (&p, 1, static_cast<int> (deadline - now)) <= 0)
            continue;

        char buffer[4096];
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);

        if (n <= 0)
            return fail ("probe connection lost");

        answer.append (buffer, static_cast<size_t> (n));

        // A chunk ending in NUL completes the answer; the size minus one drops that NUL.
        if (buffer[n - 1] == '\0')
            return juce::String::fromUTF8 (static_cast<const char*> (answer.getData()),
                                           static_cast<int> (answer.getSize()) - 1);
    }
}

std::optional<juce::var> PageProbe::run (const juce::String& functionBody, int timeoutMs)
{
    const auto answer = request ("js:" + functionBody, timeoutMs);

    if (!answer.has_value())
        return std::nullopt;

    if (answer->startsWithChar ('!'))
    {
        lastError = answer->substring (1);
        return std::nullopt;
    }

    return juce::JSON::fromString (*answer);
}

bool PageProbe::snapshot (const juce::File& png, int timeoutMs)
{
    const auto answer = request ("snapshot:" + png.getFullPathName(), timeoutMs);

    if (answer.has_value() && answer->startsWithChar ('!'))
        lastError = answer->substring (1);

    return answer.has_value() && *answer == "true";
}

bool PageProbe::waitUntilReachable (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // Each attempt gets one second; after a failed attempt, including a script error that left
        // the socket open, the probe reconnects 20 ms later until the deadline.
        if (run ("return 1;", 1000).has_value())
            return true;

        disconnect();
        juce::Thread::sleep (20);
    }

    return false;
}
