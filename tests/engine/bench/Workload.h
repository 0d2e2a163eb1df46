#pragma once

// The two workloads the engine's figures are quoted for: 48 kHz, 512-sample blocks.
//  idle: default controls, transport stopped;
//  busy: the busy scenario of the tests (every lane at probability 0.5, Rearrange 0.3, Slow 0.3,
//        Stop 0.2, Reverse 0.3, the pad held at X 0.3, Mix 0.8).

#include "QuillowmarstenDSP.h"
#include "BusyControls.h"
#include "EngineZones.h"
#include "NoiseSource.h"

#include <memory>
#include <vector>

namespace quillowtest
{

inline constexpr int kSampleRate = 48000;
inline constexpr int kBlock = 512;

// An initialised engine in one of the two workloads, with a block of noise to feed it.
struct Workload
{
    std::unique_ptr<QuillowmarstenDSP> engine = std::make_unique<QuillowmarstenDSP>();
    std::vector<float> input[2];
    std::vector<float> output[2];
    float* ins[2];
    float* outs[2];

    explicit Workload (bool busy)
    {
        quillowtest::EngineZones zones;
        engine->buildUserInterface (&zones);
        engine->init (kSampleRate);
        if (busy)
        {
            for (const auto& setting : quillowtest::busyControls)
                *zones.zones.at (setting.zonePath()) = setting.value;
        }
        // One noise stream: the left channel's block, then the right's.
        quillowtest::NoiseSource noise (1);
        for (int c = 0; c < 2; ++c)
        {
            input[c].resize (kBlock);
            output[c].resize (kBlock);
            noise.fill (input[c].data(), input[c].size());
            ins[c] = input[c].data();
            outs[c] = output[c].data();
        }
    }

    void processBlock() { engine->compute (kBlock, ins, outs); }

    // Runs the given number of seconds of audio (rounded up to whole blocks).
    void run (double seconds)
    {
        const int blocks = static_cast<int> (seconds * kSampleRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b)
            processBlock();
    }
};

} // namespace quillowtest
