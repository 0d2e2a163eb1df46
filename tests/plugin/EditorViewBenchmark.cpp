// What an editor view costs a host that never shows it: hosts ask for the view to learn its
// size or to have it ready, and let it go unopened. One instance, made once in a plain VST3 host;
// each iteration asks its controller for the editor view and releases it without attaching it.
// Wall-clock time per view: the work may happen in other threads or processes the host waits for.
//
// Usage: quillow_editor_view_benchmark [benchmark flags] [MODULE.so]
// (the built bundle's module by default). Needs an X display: run it under
// tests/editor/run-gui-test.sh.

#include "PlainVst3Host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{
quillowtest::PlainVst3Instance* instance = nullptr;

void editorViewNotAttached (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto* view = instance->createEditorView();
        if (view == nullptr)
        {
            state.SkipWithError ("the controller gave no editor view");
            break;
        }
        view->release();
    }
}

double smallest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}
} // namespace

// One view per repetition, so that the median is the median view; the first view also loads
// whatever the module needs for its first editor, which the mean and the largest value show.
BENCHMARK (editorViewNotAttached)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (1)
    ->Repetitions (30)
    ->ComputeStatistics ("min", smallest)
    ->ComputeStatistics ("max", largest)
    ->ReportAggregatesOnly (true);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (argc > 2)
    {
        benchmark::ReportUnrecognizedArguments (argc, argv);
        return 2;
    }
    const std::string modulePath = argc == 2 ? argv[1] : QUILLOW_VST3_MODULE;
    std::printf ("module: %s\n", modulePath.c_str());

    try
    {
        quillowtest::PlainVst3Host host { modulePath };
        auto inserted = host.createInstance();
        instance = inserted.get();

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        instance = nullptr;
        inserted.reset();
        host.unload();
    }
    catch (const std::exception& failure)
    {
        std::fprintf (stderr, "editor view benchmark: %s\n", failure.what());
        return 1;
    }
    return 0;
}
