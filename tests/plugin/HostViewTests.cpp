// What a DAW sees once it has scanned and loaded the bundle: description, parameters, buses.

#include "ExpectedParameters.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
using namespace quillowtest;

// The host's numeric ID for a parameter: the framework's hash of the ID string's code points.
juce::uint32 vst3IdFor (std::string_view id)
{
    juce::uint32 hash = 0;
    for (const auto c : juce::String (juce::CharPointer_UTF8 (id.data()), id.size()))
        hash = hash * 31u + static_cast<juce::uint32> (c);
    return hash & 0x7fffffffu;
}

TEST (HostView, DescriptionAsScanned)
{
    const auto description = describePlugin();
    EXPECT_EQ (description.name, "Quillowmarsten");
    EXPECT_EQ (description.descriptiveName, "Quillowmarsten");
    EXPECT_EQ (description.manufacturerName, "Tessaline Audio Works");
    EXPECT_EQ (description.category, "Fx|Delay");
    EXPECT_EQ (description.version, "0.7.2");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
}

TEST (HostView, LoadedInstance)
{
    const auto instance = loadPlugin();
    EXPECT_EQ (instance->getName(), "Quillowmarsten");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    const auto* input = instance->getBus (true, 0);
    const auto* output = instance->getBus (false, 0);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (input->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (input->isEnabledByDefault());
    EXPECT_TRUE (output->isEnabledByDefault());
}

TEST (HostView, ParametersInOrderThenBypass)
{
    const auto instance = loadPlugin();
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 36);

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = parameters[static_cast<int> (i)];
        SCOPED_TRACE (std::string (expected.id));

        EXPECT_EQ (p->getName (128), juce::String (expected.name.data(), expected.name.size()));
        EXPECT_NEAR (p->getDefaultValue(), expected.normalisedDefault(), 1.0e-6f);
        EXPECT_NEAR (p->getValue(), expected.normalisedDefault(), 1.0e-6f);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        // Toggles reach the host as two-step parameters, everything else as continuous ones
        // (the two menu-styled entries included).
        EXPECT_EQ (p->isDiscrete(), expected.isBool);
        if (expected.isBool)
        {
            EXPECT_EQ (p->getNumSteps(), 2);
        }

        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (vst3IdFor (expected.id)));
    }

    auto* bypass = parameters[35];
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ (bypass, instance->getBypassParameter());
    auto* bypassWithId = dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass);
    ASSERT_NE (bypassWithId, nullptr);
    EXPECT_EQ (bypassWithId->getParameterID(), juce::String (0x62797073)); // 'byps'
}

// Switching a bus off is the host's right in VST3 (the wrapper then keeps the plug-in on its
// supported layout), so a host sees refusals only for channel arrangements; the processor's own
// answer for disabled or missing buses is checked in process.
TEST (HostView, OnlyStereoInStereoOutIsAccepted)
{
    const auto instance = loadPlugin();
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        Set input;
        Set output;
        bool accepted;
    };
    const Case cases[] {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "mono in, mono out", Set::mono(), Set::mono(), false },
        { "5.1 in, 5.1 out", Set::create5point1(), Set::create5point1(), false },
        { "LCR in, stereo out", Set::createLCR(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
    }

    // Refusals leave the plug-in where it was.
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}
} // namespace
