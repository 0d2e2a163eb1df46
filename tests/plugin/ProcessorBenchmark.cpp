// Cost of the processor's audio callback against the engine's own compute for the same audio.
// The difference is the processor's per-block work: parameter feed, host timing, input copy.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

class BenchPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    PositionInfo position;
};

juce::AudioBuffer<float> noise (int numSamples)
{
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

// Lanes busy so that the engine does its full per-sample work.
void setBusyParameters (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged != nullptr && ranged->getParameterID().endsWith ("/Prob"))
            ranged->setValueNotifyingHost (0.3f);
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

    BenchPlayHead head;
    head.position.setBpm (128.0);
    head.position.setIsPlaying (true);
    processor->setPlayHead (&head);

    // Processed in place, block after block, as a host does.
    auto buffer = noise (blockSize);
    juce::MidiBuffer midi;
    double ppq = 0.0;

    for (auto _ : state)
    {
        head.position.setPpqPosition (ppq);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ppq += blockSize * 128.0 / 60.0 / sampleRate;
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The engine alone, fed the same values the processor would write into its zones.
void engineBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    auto engine = std::make_unique<QuillowmarstenDSP>();
    engine->init (static_cast<int> (sampleRate));

    FaustAPVTSBuilder zones;
    engine->buildUserInterface (&zones);
    for (const auto& [id, zone] : zones.parameterZones)
        if (id.endsWith ("/Prob"))
            *zone = 0.3f;
    for (const auto& [path, zone] : zones.hiddenZones)
        if (path.endsWith ("/Playing"))
            *zone = 1.0f;

    const juce::ScopedNoDenormals noDenormals;
    auto input = noise (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    FAUSTFLOAT* inputs[] { input.getWritePointer (0), input.getWritePointer (1) };
    FAUSTFLOAT* outputs[] { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    float* beatPhase = nullptr;
    for (const auto& [path, zone] : zones.hiddenZones)
        if (path.endsWith ("/Beat_Phase"))
            beatPhase = zone;
    double ppq = 0.0;

    for (auto _ : state)
    {
        *beatPhase = static_cast<float> (std::fmod (ppq, 12.0));
        engine->compute (blockSize, inputs, outputs);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ppq += blockSize * 128.0 / 60.0 / sampleRate;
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
            if (! run.aggregate_name.empty() || run.error_occurred)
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
