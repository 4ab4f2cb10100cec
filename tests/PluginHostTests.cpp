// Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting, as a
// host would, and checks what a host sees of them.
#include "HostTimeline.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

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

namespace
{
// A state as the plug-in writes it: a folder path that JUCE's XML writer
// escapes (non-ASCII letters, markup characters, quotes, an emoji) and
// thousands of notes.
juce::MemoryBlock stateWithManyNotes()
{
    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", 6);
    root.setAttribute ("midiFolderPath",
                       juce::String (juce::CharPointer_UTF8 ("/home/j\xc3\xbcrgen/Rock & Roll <live> \"1\" \xf0\x9f\x8e\xb5")));
    for (int c = 0; c < 30; ++c)
    {
        auto* clip = root.createNewChildElement ("Clip");
        clip->setAttribute ("track", c % 6 + 1);
        clip->setAttribute ("startQ", c * 4);
        clip->setAttribute ("lengthQ", 4);
        for (int n = 0; n < 100; ++n)
        {
            auto* note = clip->createNewChildElement ("Note");
            note->setAttribute ("pitch", 36 + (c + n) % 60);
            note->setAttribute ("startTick", n * 37);
            note->setAttribute ("lengthTicks", 120 + n);
            note->setAttribute ("velocity", 1 + (c * n) % 127);
        }
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// The plug-in's own block inside what each format's host stores, and out of it again.
juce::MemoryBlock hostBlockFor (const juce::String& format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& ours)
{
    juce::MemoryBlock host;
    if (format == "VST3")
    {
        // JUCE's VST3 host keeps the component's state as base64 text.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (ours.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, host);
        return host;
    }

    // JUCE's LV2 host keeps a Turtle document; the plug-in's property holds the block as base64 text.
    plugin.getStateInformation (host);
    const auto turtle = host.toString();
    const auto key = juce::String ("<urn:brevora:generator:StateString>");
    const int at = turtle.indexOf (key);
    const int open = turtle.indexOfChar (at + key.length(), '"');
    const int close = turtle.indexOfChar (open + 1, '"');
    if (at < 0 || open < 0 || close < 0)
        return {};
    const auto replaced = turtle.substring (0, open + 1) + ours.toBase64Encoding() + turtle.substring (close);
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}

juce::MemoryBlock oursFrom (const juce::String& format, const juce::MemoryBlock& host)
{
    juce::MemoryBlock ours;
    if (format == "VST3")
    {
        const auto state = juce::AudioProcessor::getXmlFromBinary (host.getData(), (int) host.getSize());
        if (state != nullptr)
            if (auto* component = state->getChildByName ("IComponent"))
                ours.fromBase64Encoding (component->getAllSubText());
        return ours;
    }

    const auto turtle = host.toString();
    const auto key = juce::String ("<urn:brevora:generator:StateString>");
    const int at = turtle.indexOf (key);
    const int open = turtle.indexOfChar (at + key.length(), '"');
    const int close = turtle.indexOfChar (open + 1, '"');
    if (at >= 0 && open >= 0 && close >= 0)
        ours.fromBase64Encoding (turtle.substring (open + 1, close));
    return ours;
}
} // namespace

// What the host stores comes back as the very bytes the plug-in wrote, escaped
// folder path and all, through each format's own state handling.
TEST_P (PluginHost, StateRoundTripsByteForByte)
{
    const auto& param = GetParam();
    auto format = param.makeFormat();
    juce::PluginDescription description;
    auto plugin = loadPlugin (*format, param.bundle, description);
    ASSERT_NE (plugin, nullptr) << param.name;

    const auto ours = stateWithManyNotes();
    const auto host = hostBlockFor (param.name, *plugin, ours);
    ASSERT_FALSE (host.isEmpty());
    plugin->setStateInformation (host.getData(), (int) host.getSize());

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    auto back = oursFrom (param.name, saved);

    // The VST3 wrapper appends its own private data after the plug-in's block.
    if (juce::String (param.name) == "VST3")
    {
        ASSERT_GT (back.getSize(), ours.getSize());
        EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (back.getData()) + back.getSize() - 15, 15) == "JUCEPrivateData");
        back.setSize (ours.getSize());
    }
    EXPECT_TRUE (back == ours) << param.name << ": " << back.getSize() << " bytes back of " << ours.getSize();

    // A second instance takes the saved state as a host restoring a project does.
    auto second = loadPlugin (*format, param.bundle, description);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_TRUE (again == saved) << param.name;
}

// With a state that turns host sync on and no editor ever opened, the host's
// transport plays the arrangement: the MIDI equals what the host's musical
// timeline gives, at every block size and tempo of the table, through
// pre-roll, a tempo change, a loop, a seek, stop and start. JUCE's VST3 host
// passes loop points; its LV2 host passes none, so there a loop is a jump.
TEST_P (PluginHost, FollowsAScriptedHostTransport)
{
    using namespace brevora::test;
    const auto& param = GetParam();
    const bool vst3 = juce::String (param.name) == "VST3";
    const auto clips = host::testArrangement();
    const auto notes = host::timedNotesOf (clips);

    for (const auto& c : host::cases())
    {
        SCOPED_TRACE (c.name);
        auto format = param.makeFormat();
        juce::PluginDescription description;
        auto plugin = loadPlugin (*format, param.bundle, description);
        ASSERT_NE (plugin, nullptr);

        const auto state = hostBlockFor (param.name, *plugin, host::syncedStateOf (clips));
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        host::ScriptedPlayHead playHead;
        plugin->setPlayHead (&playHead);
        plugin->prepareToPlay (host::SampleRate, 4096);

        juce::AudioBuffer<float> audio (2, 4096);
        std::vector<host::MidiEvent> sent;
        long long at = 0;
        const auto blocks = host::scriptFor (c);
        for (const auto& b : blocks)
        {
            playHead.current = b;
            audio.setSize (2, b.numSamples, false, false, true);
            juce::MidiBuffer midi;
            plugin->processBlock (audio, midi);
            for (const auto m : midi)
                sent.push_back ({ at + m.samplePosition, { m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : (uint8_t) 0 } });
            at += b.numSamples;
        }
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);

        std::sort (sent.begin(), sent.end());
        const auto want = host::expectedMidi (notes, blocks, vst3);
        ASSERT_EQ (sent.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ (sent[i], want[i]) << "event " << i;
    }
}

// Hosts file the plug-in where users look for a MIDI generator.
TEST_P (PluginHost, DeclaresItselfAMidiGenerator)
{
    const auto& param = GetParam();
    auto format = param.makeFormat();
    juce::PluginDescription description;
    auto plugin = loadPlugin (*format, param.bundle, description);
    ASSERT_NE (plugin, nullptr);

    if (juce::String (param.name) == "VST3")
    {
        EXPECT_EQ (description.category, "Fx|Generator");
        return;
    }

    // lv2info (lilv's own reader) on exactly this bundle, beside the LV2 core
    // definitions that name the classes.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (juce::File (param.bundle).createSymbolicLink (folder.getFile().getChildFile ("Brevora Generator.lv2"), true));
    juce::ChildProcess lv2info;
    ASSERT_TRUE (
        lv2info.start (juce::StringArray { "env",
                                           "LV2_PATH=" + folder.getFile().getFullPathName() + ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2",
                                           "lv2info",
                                           "urn:brevora:generator" }));
    const auto info = lv2info.readAllProcessOutput();
    folder.getFile().deleteRecursively();

    EXPECT_TRUE (info.contains ("Class:             MIDI Plugin")) << info;
    EXPECT_TRUE (info.contains ("Author:            Brevora")) << info;
    EXPECT_FALSE (info.contains ("Email")) << info; // no address rather than a file's path
    EXPECT_TRUE (info.fromFirstOccurrenceOf ("Presets:", false, false).trimStart().startsWith ("Default")) << info;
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

    // Exactly the bundles this build made: JUCE's LV2 host first loads every
    // bundle in ~/.lv2, where the run command installs a copy with the same
    // URI. A home of our own keeps that copy (and the user's files) out.
    char home[] = "/tmp/brevora-host-tests-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 1;
    juce::File (home).getChildFile ("Documents").createDirectory();
    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
