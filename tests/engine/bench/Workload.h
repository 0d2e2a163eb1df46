#pragma once

// The two workloads the engine's figures are quoted for: 48 kHz, 512-sample blocks.
//  idle: default controls, transport stopped;
//  busy: every lane at probability 0.5, Rearrange 0.3, Slow 0.3, Stop 0.2, Reverse 0.3, the pad
//        held at X 0.3, Mix 0.8.

#include "QuillowmarstenDSP.h"
#include "EngineZones.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace enginebench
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

    explicit Workload(bool busy)
    {
        quillowtest::EngineZones zones;
        engine->buildUserInterface(&zones);
        engine->init(kSampleRate);
        if (busy)
        {
            for (const char* box : { "1-32", "1-16", "1-8T", "1-8", "1-4T", "1-4", "1-4D", "1-2", "1-1" })
                *zones.zones.at(std::string(box) + "/Prob") = 0.5f;
            *zones.zones.at("Global/Rearrange Prob") = 0.3f;
            *zones.zones.at("Global/Slow Prob") = 0.3f;
            *zones.zones.at("Global/Stop Prob") = 0.2f;
            *zones.zones.at("Global/Reverse Prob") = 0.3f;
            *zones.zones.at("Pad/Hold") = 1.0f;
            *zones.zones.at("Pad/X") = 0.3f;
            *zones.zones.at("Global/Mix") = 0.8f;
        }
        uint32_t r = 1u;
        for (int c = 0; c < 2; ++c)
        {
            input[c].resize(kBlock);
            output[c].resize(kBlock);
            for (float& s : input[c])
            {
                r = r * 1664525u + 1013904223u;
                s = static_cast<float>(static_cast<int32_t>(r)) * 4.656613e-10f;
            }
            ins[c] = input[c].data();
            outs[c] = output[c].data();
        }
    }

    void processBlock() { engine->compute(kBlock, ins, outs); }

    // Runs the given number of seconds of audio (rounded up to whole blocks).
    void run(double seconds)
    {
        const int blocks = static_cast<int>(seconds * kSampleRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b)
            processBlock();
    }
};

} // namespace enginebench
