// Cost of the processor's audio callback against the engine's own compute for the same audio.
// The difference is the processor's per-block work: parameter feed, host timing, input copy.

#include "PluginProcessor.h"
#include "BusyControls.h"
#include "EngineZones.h"
#include "ExpectedParameters.h"
#include "TestAudio.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using quillowtest::indexOfParameter;
using quillowtest::noise;
using namespace quillowtest;

constexpr double sampleRate = 48000.0;
constexpr double bpm = 128.0;

// The host plays at 128 BPM from position 0: its position in quarter notes at a sample.
double positionAt (int64_t sample)
{
    return static_cast<double> (sample) * bpm / 60.0 / sampleRate;
}

// The busy scenario, so that the engine does its full per-sample work; the host parameter of a
// control has the zone's path with underscores for blanks.
void setBusyParameters (juce::AudioProcessor& processor)
{
    for (const auto& setting : busyControls)
    {
        const auto id = "/Quillowmarsten/" + std::string (setting.box) + "/" +
                        juce::String (setting.label).replace (" ", "_").toStdString();
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[indexOfParameter (id)]);

        if (parameter == nullptr)
            throw std::runtime_error ("no parameter " + id);

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
}

void processorBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto blockSize = static_cast<int> (state.range (0));
    auto processor = std::make_unique<QuillowmarstenAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    setBusyParameters (*processor);

    TestPlayHead head ([] (int64_t start) { return HostPosition (transport (bpm, positionAt (start))); }, blockSize);
    processor->setPlayHead (&head);

    // Processed in place, block after block, as a host does.
    auto buffer = noise (blockSize, 1);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The engine alone, fed the same values the processor would write into its zones.
void engineBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    auto engine = std::make_unique<QuillowmarstenDSP>();
    engine->init (static_cast<int> (sampleRate));

    EngineZones zones;
    engine->buildUserInterface (&zones);
    for (const auto& setting : busyControls)
        *zones.zones.at (setting.zonePath()) = setting.value;
    *zones.zones.at ("Global/BPM") = static_cast<float> (bpm);
    *zones.zones.at ("Host/Playing") = 1.0f;
    float* const beatPhase = zones.zones.at ("Host/Beat Phase");

    const juce::ScopedNoDenormals noDenormals;
    auto input = noise (blockSize, 1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto* const* inputChannels = input.getArrayOfWritePointers();
    auto* const* outputChannels = buffer.getArrayOfWritePointers();
    // A buffer whose allocation failed has no channels.
    if (inputChannels == nullptr || outputChannels == nullptr)
    {
        state.SkipWithError ("could not allocate the audio buffers");
        return;
    }
    FAUSTFLOAT* inputs[] { inputChannels[0], inputChannels[1] };
    FAUSTFLOAT* outputs[] { outputChannels[0], outputChannels[1] };
    int64_t blockStart = 0;

    for (auto _ : state)
    {
        *beatPhase = static_cast<float> (std::fmod (positionAt (blockStart), 12.0));
        engine->compute (blockSize, inputs, outputs);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        blockStart += blockSize;
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (engineBlock)->Arg (64)->Arg (512)->MinTime (1.0);
BENCHMARK (processorBlock)->Arg (64)->Arg (512)->MinTime (1.0);

namespace
{
// Prints the usual table, then the processor's cost per block against the engine's.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (!run.aggregate_name.empty() || run.error_occurred)
                continue;

            auto& sum = cpuNanoseconds[run.run_name.args][run.run_name.function_name];
            sum.first += run.GetAdjustedCPUTime();
            sum.second += 1;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nper block (CPU)   engine        processor     processor / engine\n");

        for (const auto& [blockSize, byName] : cpuNanoseconds)
        {
            const auto mean = [&byName = byName] (const std::string& name)
            {
                const auto it = byName.find (name);
                return it == byName.end() ? 0.0 : it->second.first / it->second.second;
            };

            const auto engine = mean ("engineBlock");
            const auto processor = mean ("processorBlock");
            std::printf ("%4s samples      %9.0f ns  %9.0f ns  %6.3f\n", blockSize.c_str(), engine, processor,
                         engine > 0.0 ? processor / engine : 0.0);
        }
    }

private:
    std::map<std::string, std::map<std::string, std::pair<double, int>>> cpuNanoseconds;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
