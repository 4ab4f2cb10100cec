// Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting, as a
// host would, and checks what a host sees of them.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
struct HostedFormat
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    const char* bundle;
};

void PrintTo (const HostedFormat& format, std::ostream* os) { *os << format.name; }

class PluginHost : public ::testing::TestWithParam<HostedFormat>
{
};

std::unique_ptr<juce::AudioPluginInstance>
loadPlugin (juce::AudioPluginFormat& format, const juce::String& bundle, juce::PluginDescription& description)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    if (found.isEmpty())
        return nullptr;

    description = *found[0];
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
} // namespace

TEST_P (PluginHost, LoadsWithItsIdentityBusesAndSilentBlocks)
{
    const auto& param = GetParam();
    ASSERT_TRUE (juce::File (param.bundle).exists()) << param.bundle;

    auto format = param.makeFormat();
    juce::PluginDescription description;
    auto plugin = loadPlugin (*format, param.bundle, description);
    ASSERT_NE (plugin, nullptr) << param.name;

    EXPECT_EQ (description.name, "Brevora Generator");
    if (juce::String (param.name) == "LV2")
    {
        // JUCE's LV2 host leaves the version out of its description; the
        // bundle declares it as the plug-in's release.
        const auto dsp = juce::File (param.bundle).getChildFile ("dsp.ttl").loadFileAsString();
        EXPECT_TRUE (dsp.contains ("doap:revision \"1.0.0\"")) << dsp;
    }
    else
    {
        EXPECT_EQ (description.version, "1.0.0");
    }
    EXPECT_EQ (plugin->getName(), "Brevora Generator");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());

    // The main output is stereo; MIDI travels without audio channels.
    ASSERT_GE (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);

    // No editor is open: blocks are silent and carry no MIDI, incoming MIDI included.
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.25f, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        plugin->processBlock (audio, midi);
        EXPECT_EQ (audio.getMagnitude (0, 512), 0.0f);
        EXPECT_TRUE (midi.isEmpty());
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    Formats,
    PluginHost,
    ::testing::Values (HostedFormat { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, BREVORA_VST3_BUNDLE },
                       HostedFormat { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, BREVORA_LV2_BUNDLE }),
    [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
