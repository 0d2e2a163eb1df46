// A plain VST3 host that carries on after its last instance of the plug-in is gone: it loads the
// module, inserts one instance, asks for the editor view and lets it go unopened, removes the
// instance, then keeps running for a while before it unloads the module, as a host does after an
// insert is removed. Whatever the module left running in the host process must not bring the
// host down in that time, and once unloaded the module must hold nothing of the host's. Exits 0
// when the host ends normally, 1 when the module misbehaves.
//
// Usage: quillow_plain_host MODULE.so

#include "PlainVst3Host.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// How long the host runs on after the instance is gone, and how often it wakes meanwhile.
constexpr auto carryOnFor = std::chrono::seconds (10);
constexpr auto wakeEvery = std::chrono::milliseconds (100);

const Clock::time_point started = Clock::now();

void note (const char* what)
{
    const std::chrono::duration<double> elapsed = Clock::now() - started;
    std::printf ("[%6.3f s] %s\n", elapsed.count(), what);
    std::fflush (stdout);
}

int runHost (const char* modulePath)
{
    quillowtest::PlainVst3Host host { modulePath };
    note ("module loaded");

    auto instance = host.createInstance();
    note ("instance created, component and controller connected");

    auto* view = instance->createEditorView();
    if (view == nullptr)
    {
        std::fprintf (stderr, "the controller gave no editor view\n");
        return 1;
    }
    note ("editor view created");
    view->release();
    note ("editor view released without being attached");

    instance.reset();
    note ("instance terminated and released; the host carries on");

    for (auto until = Clock::now() + carryOnFor; Clock::now() < until;)
        std::this_thread::sleep_for (wakeEvery);
    note ("still running after the instance is gone");

    host.unload();
    note ("module exited and closed");

    // Once the module has exited it holds no reference to the host's context, which the host may
    // free at any time from then on.
    if (const auto kept = host.context().referencesHeldByModule(); kept != 0)
    {
        std::fprintf (stderr, "the module still holds %d references to the host's context\n", kept);
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s MODULE.so\n", argc > 0 ? argv[0] : "quillow_plain_host");
        return 2;
    }

    try
    {
        return runHost (argv[1]);
    }
    catch (const std::exception& failure)
    {
        std::fprintf (stderr, "plain host: %s\n", failure.what());
        return 1;
    }
}
