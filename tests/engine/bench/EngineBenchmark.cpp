// Speed of the engine: nanoseconds per stereo frame and real-time factor for the idle and busy
// workloads, and the cost of init against a plain memset of the engine's size.

#include "Workload.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{

using namespace quillowtest;

void computeBlocks (benchmark::State& state, bool busy)
{
    Workload workload (busy);
    workload.run (2.0); // past the start-up glides and into steady decisions
    for (auto _ : state)
    {
        workload.processBlock();
        benchmark::DoNotOptimize (workload.output[0].data());
        benchmark::ClobberMemory();
    }
    // Seconds per stereo frame (shown with an SI prefix: "n" is nanoseconds) and the audio time
    // processed per second of computing.
    state.counters["time_per_frame"] =
        benchmark::Counter (kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter (static_cast<double> (kBlock) / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ComputeIdle (benchmark::State& state)
{
    computeBlocks (state, false);
}

void BM_ComputeBusy (benchmark::State& state)
{
    computeBlocks (state, true);
}

void BM_Init (benchmark::State& state)
{
    Workload workload (false);
    for (auto _ : state)
    {
        workload.engine->init (kSampleRate);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) *
                             static_cast<int64_t> (sizeof (QuillowmarstenDSP)));
}

void BM_MemsetOfEngineSize (benchmark::State& state)
{
    std::vector<char> block (sizeof (QuillowmarstenDSP), 1);
    for (auto _ : state)
    {
        std::memset (block.data(), 0, block.size());
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (block.size()));
}

} // namespace

BENCHMARK (BM_ComputeIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ComputeBusy)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Init)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MemsetOfEngineSize)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
