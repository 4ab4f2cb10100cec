// Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting, as a
// host would, and checks what a host sees of them, their editors worked on the
// X display by the X server's own mouse included.
#include "HostOrderDrivers.h"
#include "HostOrderModel.h"
#include "HostTimeline.h"
#include "X11Input.h"
#include "arrangement/ArrangementGeometry.h"
#include "engine/ArrangementConstants.h"
#include "pianoroll/PianoRollComponent.h"
#include "pianoroll/PianoRollGeometry.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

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

// A song in 7/8 at 96 bpm keeps its meter and tempo through each format's
// state handling, and the host's next save writes the same block.
TEST_P (PluginHost, KeepsTheSongsMeterAndTempoInItsState)
{
    const auto& param = GetParam();
    auto format = param.makeFormat();
    juce::PluginDescription description;
    auto plugin = loadPlugin (*format, param.bundle, description);
    ASSERT_NE (plugin, nullptr) << param.name;

    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", 4);
    root.setAttribute ("timeSignature", "7/8");
    root.setAttribute ("tempo", "96");
    auto* clip = root.createNewChildElement ("Clip");
    clip->setAttribute ("track", 1);
    clip->setAttribute ("startQ", 3);
    clip->setAttribute ("lengthQ", 4);
    juce::MemoryBlock ours;
    juce::AudioProcessor::copyXmlToBinary (root, ours);
    const auto host = hostBlockFor (param.name, *plugin, ours);
    plugin->setStateInformation (host.getData(), (int) host.getSize());

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto back = oursFrom (param.name, saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (back.getData(), (int) back.getSize());
    ASSERT_NE (xml, nullptr) << param.name;
    EXPECT_EQ (xml->getStringAttribute ("timeSignature"), "7/8") << param.name;
    EXPECT_EQ (xml->getStringAttribute ("tempo"), "96") << param.name;
    ASSERT_NE (xml->getChildByName ("Clip"), nullptr);
    EXPECT_EQ (xml->getChildByName ("Clip")->getIntAttribute ("startQ"), 3);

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

// Controller events of a state handed in, played by the host's transport:
// each at its sample (before the note-on it shares a sample with), every lane
// chased where a seek and a loop land (from the same track's earlier clips,
// a rest value where there is none), and the bend and the pedal put to rest
// at the stop. Blocks of 480 samples at 120 bpm: a block is 0.02 quarter.
TEST_P (PluginHost, PlaysControllerEventsChasedAndLeftAtRest)
{
    using namespace brevora::test;
    const auto& param = GetParam();

    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", 4);
    root.setAttribute ("hostSync", 1);
    const auto addControl = [] (juce::XmlElement& clip, int tick, const char* type, int number, int value)
    {
        auto* c = clip.createNewChildElement ("Control");
        c->setAttribute ("tick", tick);
        c->setAttribute ("type", type);
        if (juce::String (type) == "cc")
            c->setAttribute ("number", number);
        c->setAttribute ("value", value);
    };
    auto* first = root.createNewChildElement ("Clip"); // track 1, quarters 0..8
    first->setAttribute ("track", 1);
    first->setAttribute ("startQ", 0);
    first->setAttribute ("lengthQ", 8);
    auto* note = first->createNewChildElement ("Note");
    note->setAttribute ("pitch", 60);
    note->setAttribute ("startTick", 960);
    note->setAttribute ("lengthTicks", 480);
    note->setAttribute ("velocity", 100);
    addControl (*first, 0, "cc", 7, 100);
    addControl (*first, 960, "pitchBend", 0, 3000);
    addControl (*first, 960, "cc", 64, 127);
    addControl (*first, 2400, "cc", 1, 10);
    addControl (*first, 6240, "cc", 7, 60);
    auto* second = root.createNewChildElement ("Clip"); // track 2, quarters 4..8
    second->setAttribute ("track", 2);
    second->setAttribute ("startQ", 4);
    second->setAttribute ("lengthQ", 4);
    addControl (*second, 0, "pressure", 0, 80);
    addControl (*second, 960, "cc", 7, 30);
    juce::MemoryBlock ours;
    juce::AudioProcessor::copyXmlToBinary (root, ours);

    auto format = param.makeFormat();
    juce::PluginDescription description;
    auto plugin = loadPlugin (*format, param.bundle, description);
    ASSERT_NE (plugin, nullptr);
    const auto state = hostBlockFor (param.name, *plugin, ours);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    // Stopped; played from 0 to 3; a seek to 6, played to 7; a seek to the
    // start of the loop 2..2.9901, twice through its end (which falls inside
    // a block), stopped.
    constexpr double loopEnd = 2.9901;
    std::vector<host::Block> blocks;
    const auto add = [&] (bool playing, double ppq, bool looping) {
        blocks.push_back ({ 480, playing, ppq, 120.0, (double) blocks.size() * 0.01, looping, 2.0, loopEnd });
    };
    add (false, 0.0, false);
    add (false, 0.0, false);
    for (int i = 0; i < 150; ++i) // blocks 2..151
        add (true, i * 0.02, false);
    for (int i = 0; i < 50; ++i) // 152..201
        add (true, 6.0 + i * 0.02, false);
    double ppq = 2.0;
    for (int i = 0; i < 80; ++i) // 202..281; the host wraps in block 251
    {
        add (true, ppq, true);
        ppq += 0.02;
        if (ppq >= loopEnd)
            ppq = 2.0 + (ppq - loopEnd);
    }
    add (false, ppq, false); // 282
    add (false, ppq, false);

    host::ScriptedPlayHead playHead;
    plugin->setPlayHead (&playHead);
    plugin->prepareToPlay (host::SampleRate, 480);
    juce::AudioBuffer<float> audio (2, 480);
    std::vector<host::MidiEvent> sent;
    long long at = 0;
    for (const auto& b : blocks)
    {
        playHead.current = b;
        juce::MidiBuffer midi;
        plugin->processBlock (audio, midi);
        for (const auto m : midi)
            sent.push_back ({ at + m.samplePosition, { m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : (uint8_t) 0 } });
        at += b.numSamples;
    }
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);

    using E = host::MidiEvent;
    const auto s = [] (int block, int offset = 0) { return (long long) block * 480 + offset; };
    const auto cc = [] (long long sample, int channel, int number, int value) {
        return E { sample, { (uint8_t) (0xb0 | (channel - 1)), (uint8_t) number, (uint8_t) value } };
    };
    const auto bend = [] (long long sample, int channel, int value)
    {
        const auto v = (unsigned) (value + 8192);
        return E { sample, { (uint8_t) (0xe0 | (channel - 1)), (uint8_t) (v & 0x7f), (uint8_t) (v >> 7) } };
    };
    const auto pressure = [] (long long sample, int channel, int value) {
        return E { sample, { (uint8_t) (0xd0 | (channel - 1)), (uint8_t) value, 0 } };
    };

    const auto loopJump = juce::String (param.name) == "VST3" ? s (251, 243) : s (252);
    std::vector<E> controllers;
    for (const auto& e : sent)
        if (const auto type = e.bytes[0] & 0xf0; type == 0xb0 || type == 0xd0 || type == 0xe0)
            controllers.push_back (e);
    const std::vector<E> expected {
        cc (s (2), 1, 7, 100), // the start: quarter 0's own event
        bend (s (52), 1, 3000),
        cc (s (52), 1, 64, 127),
        cc (s (127), 1, 1, 10),
        // The seek to 6: every lane as quarter 6 has it.
        cc (s (152), 1, 1, 10),
        cc (s (152), 1, 7, 100),
        cc (s (152), 1, 64, 127),
        bend (s (152), 1, 3000),
        cc (s (152), 2, 7, 30),
        pressure (s (152), 2, 80),
        cc (s (177), 1, 7, 60),
        // The seek to 2: CC1 has no earlier value and no rest; pressure has
        // none either and goes back to rest.
        cc (s (202), 1, 7, 100),
        cc (s (202), 1, 64, 127),
        bend (s (202), 1, 3000),
        pressure (s (202), 2, 0),
        cc (s (227), 1, 1, 10),
        // The loop's jump back to 2, where its end falls when the host tells
        // the loop points (VST3), at the next block otherwise (LV2): pressure
        // is at rest already.
        cc (loopJump, 1, 7, 100),
        cc (loopJump, 1, 64, 127),
        bend (loopJump, 1, 3000),
        cc (s (276, 242), 1, 1, 10),
        // The stop.
        bend (s (282), 1, 0),
        cc (s (282), 1, 64, 0),
    };
    EXPECT_EQ (controllers, expected) << param.name;

    // At quarter 1 the bend and the pedal come before the note they start.
    const auto noteOn = std::find (sent.begin(), sent.end(), E { s (52), { 0x90, 60, 100 } });
    ASSERT_NE (noteOn, sent.end()) << param.name;
    ASSERT_GE (noteOn - sent.begin(), 2);
    EXPECT_EQ (*(noteOn - 2), bend (s (52), 1, 3000)) << param.name;
    EXPECT_EQ (*(noteOn - 1), cc (s (52), 1, 64, 127)) << param.name;
}

// A keyboard played into the plug-in while the host plays (no editor, host
// sync on, track 2 armed): the host's saved state holds each note on track 2
// at its tick with its velocity and length, the note still held at the stop
// ending there, the controller event at its tick, and track 1's clip as it
// was; the output carries the input on channel 2 at its samples. Blocks of
// many sizes, each table row its own seeded run.
TEST_P (PluginHost, RecordsTheMidiInputIntoTheArmedTrack)
{
    using namespace brevora::test;
    const auto& param = GetParam();

    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", 4);
    root.setAttribute ("hostSync", 1);
    auto* armed = root.createNewChildElement ("Track");
    armed->setAttribute ("number", 2);
    armed->setAttribute ("arm", 1);
    auto* existing = root.createNewChildElement ("Clip");
    existing->setAttribute ("track", 1);
    existing->setAttribute ("startQ", 0);
    existing->setAttribute ("lengthQ", 4);
    auto* note = existing->createNewChildElement ("Note");
    note->setAttribute ("pitch", 48);
    note->setAttribute ("startTick", 480);
    note->setAttribute ("lengthTicks", 480);
    note->setAttribute ("velocity", 100);
    juce::MemoryBlock ours;
    juce::AudioProcessor::copyXmlToBinary (root, ours);

    // Samples from the start of play at quarter 0, 120 bpm: a quarter is 24,000.
    struct Played
    {
        long long at;
        std::array<uint8_t, 3> bytes;
    };
    const std::vector<Played> played { { 6000, { 0x90, 60, 90 } },    // tick 240
                                       { 30000, { 0x80, 60, 0 } },    // tick 1200
                                       { 50000, { 0x90, 67, 64 } },   // tick 2000, held to the stop
                                       { 70000, { 0xb0, 1, 33 } },    // tick 2800
                                       { 70001, { 0x90, 72, 0 } },    // a note-off as a note-on at velocity 0: nothing held
                                       { 95975, { 0x90, 74, 20 } } }; // tick 3839, a tick before the stop
    constexpr long long playedSamples = 96000;

    struct Sizes
    {
        unsigned seed;
        int minBlock, maxBlock;
    };
    for (const auto& sizes :
         { Sizes { 1, 1, 1 }, Sizes { 2, 1, 64 }, Sizes { 3, 64, 4096 }, Sizes { 4, 4096, 4096 }, Sizes { 5, 1, 4096 } })
    {
        SCOPED_TRACE (sizes.maxBlock);
        auto format = param.makeFormat();
        juce::PluginDescription description;
        auto plugin = loadPlugin (*format, param.bundle, description);
        ASSERT_NE (plugin, nullptr);
        const auto state = hostBlockFor (param.name, *plugin, ours);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        host::ScriptedPlayHead playHead;
        plugin->setPlayHead (&playHead);
        plugin->prepareToPlay (host::SampleRate, 4096);

        std::mt19937 rng (sizes.seed);
        juce::AudioBuffer<float> audio (2, 4096);
        std::vector<host::MidiEvent> sent;
        long long at = 0;
        const auto run = [&] (int size, bool playing)
        {
            playHead.current = { size, playing, (double) at / 24000.0, 120.0, (double) at / host::SampleRate };
            audio.setSize (2, size, false, false, true);
            juce::MidiBuffer midi;
            for (const auto& p : played)
                if (playing && p.at >= at && p.at < at + size)
                    midi.addEvent (p.bytes.data(), 3, (int) (p.at - at));
            plugin->processBlock (audio, midi);
            for (const auto m : midi)
                sent.push_back ({ at + m.samplePosition, { m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : (uint8_t) 0 } });
        };
        while (at < playedSamples)
        {
            const int size = (int) std::min<long long> (sizes.minBlock + (int) (rng() % (unsigned) (sizes.maxBlock - sizes.minBlock + 1)),
                                                        playedSamples - at);
            run (size, true);
            at += size;
        }
        run (512, false); // stopped at quarter 4
        at += 512;
        // The keys still held are let go while stopped: heard through, they end.
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOff (1, 67), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, 74), 20);
            playHead.current = { 512, false, 4.0, 120.0, (double) at / host::SampleRate };
            audio.setSize (2, 512, false, false, true);
            plugin->processBlock (audio, midi);
            for (const auto m : midi)
                sent.push_back ({ at + m.samplePosition, { m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : (uint8_t) 0 } });
        }
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);

        // Through: on channel 2 at the samples played (the note-on at
        // velocity 0 ends nothing held and is not passed on), after the
        // channel was told its track's instrument (a bank select and a
        // program change) at the start of the first note's block.
        std::vector<host::MidiEvent> through;
        for (const auto& e : sent)
            if (e.bytes[0] == 0x91 || e.bytes[0] == 0x81 || (e.bytes[0] == 0xb1 && e.bytes[1] != 0))
                through.push_back (e);
        const auto program = std::find_if (sent.begin(), sent.end(), [] (const host::MidiEvent& e) { return e.bytes[0] == 0xc1; });
        ASSERT_NE (program, sent.end());
        EXPECT_LE (program->sample, 6000);
        EXPECT_GT (program->sample, 6000 - sizes.maxBlock);
        const std::vector<host::MidiEvent> wantThrough { { 6000, { 0x91, 60, 90 } },     { 30000, { 0x81, 60, 0 } },
                                                         { 50000, { 0x91, 67, 64 } },    { 70000, { 0xb1, 1, 33 } },
                                                         { 95975, { 0x91, 74, 20 } },    { 96512 + 10, { 0x81, 67, 0 } },
                                                         { 96512 + 20, { 0x81, 74, 0 } } };
        EXPECT_EQ (through, wantThrough) << param.name;
        // Nothing is left sounding, on any channel.
        std::map<std::pair<int, int>, int> sounding;
        for (const auto& e : sent)
            if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
                ++sounding[{ e.bytes[0] & 0x0f, e.bytes[1] }];
            else if ((e.bytes[0] & 0xf0) == 0x80 || (e.bytes[0] & 0xf0) == 0x90)
                --sounding[{ e.bytes[0] & 0x0f, e.bytes[1] }];
        for (const auto& [key, count] : sounding)
            EXPECT_EQ (count, 0) << "channel " << key.first + 1 << " pitch " << key.second;

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        const auto ourSaved = oursFrom (param.name, saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (ourSaved.getData(), (int) ourSaved.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* first = xml->getChildByName ("Clip");
        ASSERT_NE (first, nullptr);
        EXPECT_TRUE (first->isEquivalentTo (existing, false)) << first->toString();
        const auto* take = first->getNextElementWithTagName ("Clip");
        ASSERT_NE (take, nullptr) << xml->toString();
        EXPECT_EQ (take->getIntAttribute ("track"), 2);
        EXPECT_EQ (take->getIntAttribute ("startQ"), 0);
        EXPECT_EQ (take->getIntAttribute ("lengthQ"), 4) << take->toString();
        struct WantNote
        {
            int pitch, startTick, lengthTicks, velocity;
        };
        const WantNote wantNotes[] = { { 60, 240, 960, 90 }, { 67, 2000, 1840, 64 }, { 74, 3839, 1, 20 } };
        std::vector<const juce::XmlElement*> notes;
        for (auto* n : take->getChildWithTagNameIterator ("Note"))
            notes.push_back (n);
        ASSERT_EQ (notes.size(), std::size (wantNotes)) << take->toString();
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (notes[i]->getIntAttribute ("pitch"), wantNotes[i].pitch) << i;
            EXPECT_NEAR (notes[i]->getIntAttribute ("startTick"), wantNotes[i].startTick, 1) << i;
            EXPECT_NEAR (notes[i]->getIntAttribute ("lengthTicks"), wantNotes[i].lengthTicks, 2) << i;
            EXPECT_EQ (notes[i]->getIntAttribute ("velocity"), wantNotes[i].velocity) << i;
        }
        const auto* control = take->getChildByName ("Control");
        ASSERT_NE (control, nullptr);
        EXPECT_NEAR (control->getIntAttribute ("tick"), 2800, 1);
        EXPECT_EQ (control->getStringAttribute ("type"), "cc");
        EXPECT_EQ (control->getIntAttribute ("number"), 1);
        EXPECT_EQ (control->getIntAttribute ("value"), 33);
        EXPECT_EQ (take->getNextElementWithTagName ("Clip"), nullptr);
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

namespace
{
// The arrangement the editor tests open on: one empty clip on track 2, so
// that what is heard of it comes on channel 2, not on the default channel 1.
constexpr int ClipTrack = 2, ClipStartQ = 8, ClipLengthQ = 16, NumTracks = 4;
constexpr int ClipChannel = brevora::channelForTrack (ClipTrack);
constexpr double Rate = 48000.0;
constexpr int BlockSize = 512;

juce::MemoryBlock oneClipState()
{
    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", NumTracks);
    auto* clip = root.createNewChildElement ("Clip");
    clip->setAttribute ("track", ClipTrack);
    clip->setAttribute ("startQ", ClipStartQ);
    clip->setAttribute ("lengthQ", ClipLengthQ);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

struct TimedEvent
{
    int block = 0, offset = 0;
    std::array<uint8_t, 3> bytes {};

    long long sample() const { return (long long) block * BlockSize + offset; }
};

std::string describe (const std::vector<TimedEvent>& events)
{
    std::ostringstream os;
    os << events.size() << " events:";
    for (const auto& e : events)
        os << " [block " << e.block << " +" << e.offset << ": " << std::hex << (int) e.bytes[0] << std::dec << " " << (int) e.bytes[1]
           << " " << (int) e.bytes[2] << "]";
    return os.str();
}

std::string hexId (unsigned long id) { return "0x" + juce::String::toHexString ((juce::int64) id).toStdString(); }

std::array<uint8_t, 3> noteOn (int channel, int pitch, int velocity)
{
    return { (uint8_t) (0x90 | (channel - 1)), (uint8_t) pitch, (uint8_t) velocity };
}

std::array<uint8_t, 3> noteOff (int channel, int pitch) { return { (uint8_t) (0x80 | (channel - 1)), (uint8_t) pitch, 0 }; }

// The host's window for an editor: a top-level window on the X server that
// the window manager leaves alone (override-redirect), so that it stays
// where and as large as it is put. A managed window is framed and moved
// while it maps, and now and then resized to the editor's smallest size.
class EditorWindow final : public juce::Component
{
public:
    explicit EditorWindow (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (40, 60, editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        toFront (false);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }

    unsigned long windowId() const { return (unsigned long) (juce::pointer_sized_uint) getPeer()->getNativeHandle(); }
};

// A hosted instance with its editor in a window of the host's own on the X
// server, worked by the X server's mouse as a user would. This thread turns
// the host's message loop for about a block's time, then processes a block,
// as a host's audio thread runs beside its message thread. The plug-in's
// copy of JUCE reads its X events and runs its messages from the host's
// loop (VST3: the host's run loop watches its descriptors; LV2: the host's
// idle calls), so they arrive only while the loop turns.
class EditorSession
{
public:
    explicit EditorSession (const HostedFormat& param)
        : name (param.name)
    {
        format = param.makeFormat();
        juce::PluginDescription description;
        plugin = loadPlugin (*format, param.bundle, description);
        if (plugin == nullptr)
            return;
        const auto state = hostBlockFor (name, *plugin, oneClipState());
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin->prepareToPlay (Rate, BlockSize);
    }

    ~EditorSession()
    {
        closeEditor();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // Opens the editor as a host does and waits until the plug-in's own
    // window shows on the screen, on top where the mouse will go.
    testing::AssertionResult openEditor()
    {
        if (!screen.problem().empty())
            return testing::AssertionFailure() << screen.problem();
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return testing::AssertionFailure() << "no editor";
        window = std::make_unique<EditorWindow> (*editor);

        // The plug-in's window is the deepest one of the editor's size under
        // the host's; the host's own embedding window has that size too.
        const auto found = [&]
        {
            pluginWindow = {};
            for (const auto& w : screen.windowsUnder (window->windowId()))
                if (w.viewable && w.width == editor->getWidth() && w.height == editor->getHeight() && w.depth > pluginWindow.depth)
                    pluginWindow = w;
            const auto& w = pluginWindow;
            return w.depth > 0 && screen.windowAt (w.x + 1, w.y + 1) == w.id &&
                   screen.windowAt (w.x + w.width - 2, w.y + w.height - 2) == w.id;
        };
        if (!stepUntil (found, 100))
        {
            // JUCE's LV2 host often leaves the window it embeds the plug-in's
            // window in at 1x1 pixel, which clips the editor away: the
            // component that owns that window learns its size only from the
            // plug-in window's resizes, which may all have happened before it
            // listened (its own window's resizes go to the embedding component
            // around it). Here it happens in about a third of the openings.
            // As a window manager would, give the windows around the
            // plug-in's the plug-in window's size.
            for (auto w = pluginWindow; w.parent != 0 && w.parent != window->windowId();)
            {
                w = screen.areaOf (w.parent);
                if (w.width < pluginWindow.width || w.height < pluginWindow.height)
                    screen.resize (w.id, std::max (w.width, pluginWindow.width), std::max (w.height, pluginWindow.height));
            }
            if (!stepUntil (found, 100))
                return testing::AssertionFailure() << "the plug-in's window did not show" << describeWindows();
            std::cerr << "(resized the window around the plug-in's for it to show)\n";
        }
        // Let the windows settle: JUCE's embedding component answers a
        // resize of the window it holds with an asynchronous call that must
        // not outlive it, should the editor be closed at once.
        steps (20);
        return testing::AssertionSuccess();
    }

    std::string describeWindows() const
    {
        std::string text = "; under the host's window:";
        for (const auto& w : screen.windowsUnder (window->windowId()))
            text += "\n  " + std::string ((size_t) w.depth * 2, ' ') + hexId (w.id) + " at " + std::to_string (w.x) + "," +
                    std::to_string (w.y) + " " + std::to_string (w.width) + "x" + std::to_string (w.height) +
                    (w.viewable ? "" : " (not viewable)");
        return text;
    }

    // Closes it as a host does: the window, then the editor.
    void closeEditor()
    {
        if (window != nullptr && editor != nullptr)
            window->removeChildComponent (editor.get());
        window.reset();
        editor.reset();
    }

    // Puts the pointer on a point of the plug-in's editor, and checks that a
    // press there would reach the plug-in's window.
    testing::AssertionResult pointAt (juce::Point<int> inEditor)
    {
        // Where the window is now, should the host have moved it.
        const auto area = screen.areaOf (pluginWindow.id);
        const int x = area.x + inEditor.x, y = area.y + inEditor.y;
        screen.moveTo (x, y);
        if (!stepUntil ([&] { return screen.windowAt (x, y) == pluginWindow.id; }, 100))
            return testing::AssertionFailure() << "the window at " << inEditor.toString() << " is " << hexId (screen.windowAt (x, y))
                                               << ", not the plug-in's " << hexId (pluginWindow.id) << describeWindows();
        step(); // the pointer's arrival
        return testing::AssertionSuccess();
    }

    // A shortcut typed on the X server's keyboard into the plug-in's window.
    void typeChord (const std::vector<std::string>& keysyms)
    {
        screen.focus (pluginWindow.id);
        step();
        screen.typeChord (keysyms);
        steps (2);
    }

    void click()
    {
        screen.press();
        step();
        screen.release();
        step();
    }

    // The piano roll of the clip: a click selects it, a double-click opens it.
    testing::AssertionResult openPianoRoll (juce::Point<int> clipInEditor)
    {
        if (auto pointed = pointAt (clipInEditor); !pointed)
            return pointed;
        click();
        click();
        steps (10);
        return testing::AssertionSuccess();
    }

    void step()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        audio.setSize (2, BlockSize, false, false, true);
        juce::MidiBuffer midi;
        plugin->processBlock (audio, midi);
        for (const auto m : midi)
        {
            const TimedEvent e { blocks, m.samplePosition, { m.data[0], m.data[1], m.numBytes > 2 ? m.data[2] : (uint8_t) 0 } };
            ((m.data[0] & 0xe0) == 0x80 ? events : instrumentChoices).push_back (e);
        }
        ++blocks;
    }

    void steps (int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }

    template <typename Predicate>
    bool stepUntil (Predicate&& done, int maxBlocks)
    {
        for (int i = 0; i < maxBlocks && !done(); ++i)
            step();
        return done();
    }

    // The arrangement as the host would save it now.
    std::unique_ptr<juce::XmlElement> savedArrangement()
    {
        juce::MemoryBlock host;
        plugin->getStateInformation (host);
        const auto ours = oursFrom (name, host);
        return juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) ours.getSize());
    }

    juce::String name;
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;
    brevora::test::x11::Screen screen;
    brevora::test::x11::WindowArea pluginWindow;
    juce::AudioBuffer<float> audio { 2, BlockSize };
    std::vector<TimedEvent> events;            // note-ons and note-offs
    std::vector<TimedEvent> instrumentChoices; // everything else: bank selects and program changes
    int blocks = 0;                            // processed so far; the index of the next one
};

// Where things are in the editor, from the layout's own arithmetic, for an
// editor of the given size.
juce::Point<int> clipCentre (juce::Rectangle<int> editorBounds)
{
    using namespace brevora::ArrangementGeometry;
    const auto grid = gridAreaFor (editorBounds, NumTracks);
    const int quarters = 4 * DefaultVisibleBars;
    return { grid.getX() + (ClipStartQ * 2 + ClipLengthQ) * grid.getWidth() / (2 * quarters),
             GridTop + TrackHeight * (ClipTrack - 1) + ClipInset + ClipHeight / 2 };
}

// The piano roll covers the editor; it opens scrolled to the top of its rows.
brevora::PianoRollGeometry pianoRollOf (juce::Rectangle<int> editorBounds)
{
    brevora::PianoRollGeometry geo;
    const auto strip = brevora::PianoRollGeometry::toolStripFor (editorBounds.getWidth());
    geo.gridArea = brevora::PianoRollGeometry::gridAreaFor (strip.headerHeight(), editorBounds.getWidth(), editorBounds.getHeight());
    geo.clipLengthQ = ClipLengthQ;
    return geo;
}

int rowMiddle (const brevora::PianoRollGeometry& geo, int pitch) { return (int) (geo.rowTop (pitch) + geo.rowHeight() / 2.0f); }

// A press reaches the plug-in's window through the X server; the host's loop
// hands it to the plug-in on its next turn (VST3) or at its next 60 Hz idle
// call (LV2), within two of this test's turns, and the request is read at
// the next block's start. Measured: the note starts in the first or second
// block after the press. The margin is for a loaded machine, whose X server
// and timer thread may each be late by a few turns.
constexpr int InputLatencyBlocks = 8;

// Opens the editor in the host's window and the piano roll on the song's
// clip (a double-click on it); `bounds` are the editor's.
void openPianoRollOnTheClip (EditorSession& session, juce::Rectangle<int>& bounds)
{
    ASSERT_NE (session.plugin, nullptr);
    ASSERT_TRUE (session.openEditor());
    bounds = session.editor->getLocalBounds();
    ASSERT_TRUE (session.openPianoRoll (clipCentre (bounds)));
}

// The note-on heard first, then its note-off at the start of the given block
// and nothing else.
void expectEndedAtTheStartOf (const std::vector<TimedEvent>& events, int pitch, int block)
{
    ASSERT_EQ (events.size(), 2u) << describe (events);
    EXPECT_EQ (events[1].bytes, noteOff (ClipChannel, pitch));
    EXPECT_EQ (events[1].block, block) << describe (events);
    EXPECT_EQ (events[1].offset, 0);
}

// A drawn or selected note sounds for this long, counted in samples by the
// audio thread from the block whose start it is heard at.
const long long PreviewSamples = (long long) std::ceil (brevora::PianoRollComponent::PreviewSeconds * Rate);
const int PreviewWholeBlocks = (int) (PreviewSamples / BlockSize);
} // namespace

// Drawing a note in the piano roll (opened by a double-click on the clip)
// plays it on the plug-in's MIDI output, on the clip's channel, for the
// preview's time, also though the mouse is let go at once.
TEST_P (PluginHost, PlaysANoteDrawnInItsEditor)
{
    EditorSession session (GetParam());
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (openPianoRollOnTheClip (session, bounds));
    ASSERT_TRUE (session.events.empty()) << describe (session.events);

    constexpr int pitch = 76;
    const auto roll = pianoRollOf (bounds);
    ASSERT_EQ (roll.yToPitch (rowMiddle (roll, pitch)), pitch);
    ASSERT_TRUE (session.pointAt ({ roll.gridArea.getX() + 100, rowMiddle (roll, pitch) }));
    const int pressedAt = session.blocks;
    session.click();
    session.stepUntil ([&] { return session.events.size() >= 2; }, InputLatencyBlocks + PreviewWholeBlocks + 2);
    session.steps (30); // nothing follows
    const auto& events = session.events;
    ASSERT_EQ (events.size(), 2u) << describe (events);

    // Heard at the start of a block soon after the press...
    EXPECT_EQ (events[0].bytes, noteOn (ClipChannel, pitch, brevora::PianoRollComponent::DefaultVelocity)) << describe (events);
    EXPECT_EQ (events[0].offset, 0);
    EXPECT_GE (events[0].block, pressedAt);
    EXPECT_LE (events[0].block, pressedAt + InputLatencyBlocks) << "pressed before block " << pressedAt;
    // ...and ended by the audio thread exactly the preview's time later:
    // 12000 samples at 48 kHz, so 23 blocks of 512 on, at sample 224 of that
    // block. Both ends are timed by the audio thread, so the message thread
    // adds no slack here.
    EXPECT_EQ (events[1].bytes, noteOff (ClipChannel, pitch)) << describe (events);
    EXPECT_EQ (events[1].sample() - events[0].sample(), PreviewSamples) << describe (events);
    EXPECT_EQ (events[1].block - events[0].block, PreviewWholeBlocks) << describe (events);
    EXPECT_EQ (events[1].offset, PreviewSamples % BlockSize) << describe (events);

    // The channel heard the track's instrument (Piano) chosen first, in the
    // note's own block.
    ASSERT_EQ (session.instrumentChoices.size(), 2u) << describe (session.instrumentChoices);
    EXPECT_EQ (session.instrumentChoices[0].bytes, (std::array<uint8_t, 3> { (uint8_t) (0xb0 | (ClipChannel - 1)), 0, 0 }));
    EXPECT_EQ (session.instrumentChoices[1].bytes, (std::array<uint8_t, 3> { (uint8_t) (0xc0 | (ClipChannel - 1)), 0, 0 }));
    EXPECT_EQ (session.instrumentChoices[1].block, events[0].block);

    // The click drew the note into the clip: the host saves it.
    const auto saved = session.savedArrangement();
    ASSERT_NE (saved, nullptr);
    const auto* clip = saved->getChildByName ("Clip");
    ASSERT_NE (clip, nullptr);
    const auto* note = clip->getChildByName ("Note");
    ASSERT_NE (note, nullptr) << saved->toString();
    EXPECT_EQ (note->getIntAttribute ("pitch"), pitch);
    EXPECT_EQ (clip->getNumChildElements(), 1);
}

// The undo history belongs to the plug-in, not to its window: a note drawn,
// the window closed and opened again, and Ctrl+Z typed on the X server's
// keyboard takes the note away; Ctrl+Shift+Z brings it back.
TEST_P (PluginHost, UndoesAnEditMadeBeforeTheEditorClosed)
{
    EditorSession session (GetParam());
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (openPianoRollOnTheClip (session, bounds));
    const auto roll = pianoRollOf (bounds);
    ASSERT_TRUE (session.pointAt ({ roll.gridArea.getX() + 100, rowMiddle (roll, 76) }));
    session.click();
    session.steps (5);
    const auto notesSaved = [&]
    {
        const auto saved = session.savedArrangement();
        const auto* clip = saved != nullptr ? saved->getChildByName ("Clip") : nullptr;
        return clip != nullptr ? clip->getNumChildElements() : -1;
    };
    ASSERT_EQ (notesSaved(), 1);

    session.closeEditor();
    session.steps (5);
    ASSERT_TRUE (session.openEditor());
    // A click on the clip (which only selects it) puts the keyboard in the window.
    ASSERT_TRUE (session.pointAt (clipCentre (bounds)));
    session.click();
    session.typeChord ({ "Control_L", "z" });
    EXPECT_TRUE (session.stepUntil ([&] { return notesSaved() == 0; }, 100)) << notesSaved() << " notes saved after Ctrl+Z";
    session.typeChord ({ "Control_L", "Shift_L", "z" });
    EXPECT_TRUE (session.stepUntil ([&] { return notesSaved() == 1; }, 100)) << notesSaved() << " notes saved after Ctrl+Shift+Z";
}

// A key of the piano roll's keyboard sounds while the mouse holds it, well
// past a drawn note's time, and ends when it is let go.
TEST_P (PluginHost, PlaysAKeyOfItsKeyboardWhileItIsHeld)
{
    EditorSession session (GetParam());
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (openPianoRollOnTheClip (session, bounds));

    constexpr int pitch = 72;
    const auto roll = pianoRollOf (bounds);
    ASSERT_TRUE (session.pointAt ({ brevora::PianoRollGeometry::KeyboardWidth / 4, rowMiddle (roll, pitch) }));
    const int pressedAt = session.blocks;
    session.screen.press();
    ASSERT_TRUE (session.stepUntil ([&] { return !session.events.empty(); }, InputLatencyBlocks + 1))
        << "pressed before block " << pressedAt;

    // Twice a drawn note's time: a timed preview would have ended meanwhile.
    const int holdBlocks = 2 * PreviewWholeBlocks;
    session.steps (holdBlocks);
    ASSERT_EQ (session.events.size(), 1u) << describe (session.events);
    EXPECT_EQ (session.events[0].bytes, noteOn (ClipChannel, pitch, 100));
    EXPECT_EQ (session.events[0].offset, 0);
    EXPECT_LE (session.events[0].block, pressedAt + InputLatencyBlocks);

    const int releasedAt = session.blocks;
    session.screen.release();
    session.stepUntil ([&] { return session.events.size() >= 2; }, InputLatencyBlocks + 1);
    session.steps (30); // nothing follows
    const auto& events = session.events;
    ASSERT_EQ (events.size(), 2u) << describe (events);
    EXPECT_EQ (events[1].bytes, noteOff (ClipChannel, pitch)) << describe (events);
    EXPECT_EQ (events[1].offset, 0);
    EXPECT_GE (events[1].block, releasedAt);
    EXPECT_LE (events[1].block, releasedAt + InputLatencyBlocks) << "released before block " << releasedAt;
}

// A key held down while the host closes the editor still ends, in the very
// next block: the editor lets it go as it goes.
TEST_P (PluginHost, EndsAHeldKeyWhenTheEditorCloses)
{
    EditorSession session (GetParam());
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (openPianoRollOnTheClip (session, bounds));

    constexpr int pitch = 79;
    const auto roll = pianoRollOf (bounds);
    ASSERT_TRUE (session.pointAt ({ brevora::PianoRollGeometry::KeyboardWidth / 4, rowMiddle (roll, pitch) }));
    session.screen.press();
    ASSERT_TRUE (session.stepUntil ([&] { return !session.events.empty(); }, InputLatencyBlocks + 1));
    session.steps (5);
    ASSERT_EQ (session.events.size(), 1u) << describe (session.events);
    EXPECT_EQ (session.events[0].bytes, noteOn (ClipChannel, pitch, 100));

    // Closed on this thread, between two blocks, with the button still down.
    const int closedAt = session.blocks;
    session.closeEditor();
    session.step();
    session.screen.release(); // over whatever is under it now: no editor of ours
    session.steps (30);
    expectEndedAtTheStartOf (session.events, pitch, closedAt);
}

// A drawn note's preview, heard when the host closes the editor, ends in the
// next block rather than after its time: the processor's engine stops every
// preview when the editor withdraws.
TEST_P (PluginHost, EndsADrawnNotesPreviewWhenTheEditorCloses)
{
    EditorSession session (GetParam());
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (openPianoRollOnTheClip (session, bounds));

    constexpr int pitch = 74;
    const auto roll = pianoRollOf (bounds);
    ASSERT_TRUE (session.pointAt ({ roll.gridArea.getX() + 100, rowMiddle (roll, pitch) }));
    session.click();
    ASSERT_TRUE (session.stepUntil ([&] { return !session.events.empty(); }, InputLatencyBlocks + 1));
    ASSERT_EQ (session.events.size(), 1u) << describe (session.events);
    EXPECT_EQ (session.events[0].bytes, noteOn (ClipChannel, pitch, brevora::PianoRollComponent::DefaultVelocity));

    const int closedAt = session.blocks;
    ASSERT_LT (closedAt - session.events[0].block, PreviewWholeBlocks) << "the preview was over before the close";
    session.closeEditor();
    session.steps (PreviewWholeBlocks + 5); // past the preview's own end
    expectEndedAtTheStartOf (session.events, pitch, closedAt);
}

// With "Hear" switched off nothing sounds: neither a drawn note nor a key.
// The note is drawn all the same, so the clicks did reach the plug-in.
TEST_P (PluginHost, PlaysNothingWithHearOff)
{
    EditorSession session (GetParam());
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (openPianoRollOnTheClip (session, bounds));

    // The "Hear" button of the piano roll's header, where its layout puts it.
    const auto hear = brevora::PianoRollGeometry::toolStripFor (bounds.getWidth()).bounds[brevora::PianoRollGeometry::hearTool];
    ASSERT_TRUE (session.pointAt (hear.getCentre()));
    session.click();

    const auto roll = pianoRollOf (bounds);
    ASSERT_TRUE (session.pointAt ({ roll.gridArea.getX() + 100, rowMiddle (roll, 76) }));
    session.click();
    ASSERT_TRUE (session.pointAt ({ brevora::PianoRollGeometry::KeyboardWidth / 4, rowMiddle (roll, 72) }));
    session.screen.press();
    session.steps (InputLatencyBlocks + 5);
    session.screen.release();
    session.steps (InputLatencyBlocks + 5);
    EXPECT_TRUE (session.events.empty()) << describe (session.events);

    const auto saved = session.savedArrangement();
    ASSERT_NE (saved, nullptr);
    const auto* clip = saved->getChildByName ("Clip");
    ASSERT_NE (clip, nullptr);
    const auto* note = clip->getChildByName ("Note");
    ASSERT_NE (note, nullptr) << saved->toString();
    EXPECT_EQ (note->getIntAttribute ("pitch"), 76);
}

INSTANTIATE_TEST_SUITE_P (
    Formats,
    PluginHost,
    ::testing::Values (HostedFormat { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, BREVORA_VST3_BUNDLE },
                       HostedFormat { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, BREVORA_LV2_BUNDLE }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
namespace ho = brevora::hostorder;
using namespace std::chrono_literals;

// Host call sequences through a hosted instance: the same seeded sequences
// and model as in the plug-in's own tests, without commands and gestures
// (the host has none), each state wrapped in the format's own and the
// window opened in a window of the host's. Whether a window that closes had
// shown a state that came in just before depends on when the plug-in's
// messages ran, so the model keeps both readings until a check decides.
class HostedRun
{
public:
    HostedRun (const ho::Sequence& stepsIn, const HostedFormat& param, juce::AudioPluginInstance& pluginIn, const juce::String& folderIn)
        : steps (stepsIn)
        , name (param.name)
        , plugin (pluginIn)
        , folder (folderIn)
    {
        // The plug-in's own folder: the one its library is in.
        const auto libraries = juce::File (param.bundle).findChildFiles (juce::File::findFiles, true, "*.so");
        models.emplace_back (libraries.isEmpty() ? juce::String() : libraries[0].getParentDirectory().getFullPathName());
        // A new instance for each sequence would cost a second: the state
        // handed in first makes it new.
        const ho::HandedIn fresh { ho::toBlock ({}), ho::SongModel {} };
        const auto block = hostBlockFor (name, plugin, fresh.block);
        plugin.setStateInformation (block.getData(), (int) block.getSize());
        models.front().handIn (fresh);
    }

    ~HostedRun() { closeWindow (false); }

    std::optional<std::string> go (ho::Watchdog& watchdog)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            watchdog.arm (name.toStdString() + " step " + std::to_string (i) + " (" + steps[i].text() + ")", 120s);
            auto fault = step (steps[i]);
            if (!fault)
                fault = check();
            watchdog.disarm();
            if (fault)
                return "step " + std::to_string (i) + " (" + steps[i].text() + "): " + *fault;
        }
        closeWindow (true);
        if (auto fault = audio.stopAndListen())
            return "at the end: " + *fault;
        return check();
    }

private:
    const ho::Sequence& steps;
    juce::String name;
    juce::AudioPluginInstance& plugin;
    juce::String folder;
    std::vector<ho::Model> models; // every reading still possible
    ho::AudioThread<> audio { plugin };
    ho::HostThread host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;

    static void turnLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // JUCE's VST3 hosting hands a state call from another thread to the
    // message thread and waits for it: there the loop turns while the host
    // thread works. Its LV2 hosting calls the plug-in at once, and turning
    // its loop meanwhile crashes the host.
    void waitForHost()
    {
        if (name != "VST3")
            return host.wait();
        while (!host.finished())
            turnLoop (1);
    }

    template <typename Change>
    void forEach (Change&& change)
    {
        for (auto& m : models)
            change (m);
    }

    // The plug-in's own block out of what the host stores. JUCE's VST3
    // wrapper appends its private data to it: eight zero bytes, the data,
    // its size in eight bytes and "JUCEPrivateData".
    juce::MemoryBlock unwrap (const juce::MemoryBlock& host) const
    {
        auto block = oursFrom (name, host);
        const juce::String magic ("JUCEPrivateData");
        const auto tail = (size_t) magic.length() + 8;
        if (name == "VST3" && block.getSize() >= tail + 8 &&
            juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + block.getSize() - (size_t) magic.length(),
                                    magic.length()) == magic)
        {
            juce::int64 privateSize = 0;
            std::memcpy (&privateSize, static_cast<const char*> (block.getData()) + block.getSize() - tail, 8);
            const auto cut = tail + (size_t) privateSize + 8;
            block.setSize (cut <= block.getSize() ? block.getSize() - cut : 0);
        }
        return block;
    }

    juce::MemoryBlock ours()
    {
        juce::MemoryBlock host;
        plugin.getStateInformation (host);
        return unwrap (host);
    }

    // The readings the state matches; none is a fault.
    std::optional<std::string> checkBlock (const juce::MemoryBlock& got)
    {
        std::vector<ho::Model> kept;
        std::optional<std::string> first;
        const auto parsed = got.isEmpty() ? std::nullopt : ho::Model::read (got);
        for (auto& m : models)
        {
            auto fault = m.check (got, &parsed);
            if (!fault)
                kept.push_back (std::move (m));
            else if (!first)
                first = fault;
        }
        if (kept.empty())
            return first;
        // Two readings that agree now are kept apart no longer than need be.
        if (kept.size() > 4)
            kept.erase (kept.begin() + 4, kept.end());
        models = std::move (kept);
        return std::nullopt;
    }

    std::optional<std::string> check() { return checkBlock (ours()); }

    void openWindow()
    {
        if (editor != nullptr)
            return;
        editor.reset (plugin.createEditorIfNeeded());
        if (editor != nullptr)
            window = std::make_unique<EditorWindow> (*editor);
        // JUCE's LV2 host answers the embedded window's first resizes with
        // asynchronous calls that must not outlive its embedding component
        // (juce_XEmbedComponent_linux.cpp): closed too soon, the host itself
        // crashes. Here the loop turns until they have come (the plug-in's
        // own tests close a window within the same turn).
        turnLoop (name == "LV2" ? 200 : 30);
    }

    // Closes the window; `settled` when the plug-in's messages have run
    // since the last state came in, so that the window showed it.
    void closeWindow (bool settled)
    {
        if (editor == nullptr)
            return;
        window.reset();
        editor.reset();
        if (settled)
            forEach ([] (ho::Model& m) { m.editorClosed (true); });
        else
        {
            auto showed = models;
            for (auto& m : showed)
                m.editorClosed (true);
            models.insert (models.end(), showed.begin(), showed.end());
        }
    }

    std::optional<std::string> step (const ho::Step& s)
    {
        if (s.onHostThread)
            return concurrent (s);
        switch (s.op)
        {
            case ho::Op::setState:
            {
                const auto in = ho::handIn (s.a, s.b, folder);
                const auto block = hostBlockFor (name, plugin, in.block);
                plugin.setStateInformation (block.getData(), (int) block.getSize());
                forEach ([&] (ho::Model& m) { m.handIn (in); });
                return std::nullopt;
            }
            case ho::Op::openEditor:
                openWindow();
                return std::nullopt;
            case ho::Op::closeEditor:
                closeWindow (false);
                return std::nullopt;
            case ho::Op::openClose:
                if (editor == nullptr)
                {
                    openWindow();
                    closeWindow (false);
                }
                return std::nullopt;
            case ho::Op::prepare:
                audio.prepare (s);
                return std::nullopt;
            case ho::Op::play:
            case ho::Op::seek:
            case ho::Op::hostLoop:
                audio.play (s);
                return std::nullopt;
            case ho::Op::stop:
                return audio.stopAndListen();
            case ho::Op::getState:
            case ho::Op::none:
            case ho::Op::command:
            case ho::Op::gesture:
            case ho::Op::undo:
            case ho::Op::redo:
                break;
        }
        return std::nullopt;
    }

    // A state call on the host's second thread beside a window opening or
    // closing on the message thread.
    std::optional<std::string> concurrent (const ho::Step& s)
    {
        auto along = [&]
        {
            if (s.alongside == ho::Op::openEditor)
                openWindow();
            else if (s.alongside == ho::Op::closeEditor)
                closeWindow (false);
            else if (s.alongside == ho::Op::openClose && editor == nullptr)
            {
                openWindow();
                closeWindow (false);
            }
        };
        if (s.op == ho::Op::setState)
        {
            const auto in = ho::handIn (s.a, s.b, folder);
            const auto block = hostBlockFor (name, plugin, in.block);
            host.post ([&] { plugin.setStateInformation (block.getData(), (int) block.getSize()); });
            along();
            waitForHost();
            // Whatever the window did, the state came in last or the window
            // never showed it.
            auto setFirst = models;
            forEach ([&] (ho::Model& m) { m.handIn (in); });
            for (auto& m : setFirst)
            {
                m.handIn (in);
                if (s.alongside == ho::Op::openClose)
                    m.editorClosed (true);
            }
            models.insert (models.end(), setFirst.begin(), setFirst.end());
            return std::nullopt;
        }
        juce::MemoryBlock got;
        host.post ([&] { plugin.getStateInformation (got); });
        const auto before = models;
        along();
        waitForHost();
        // The state as it was before the window's step or after it.
        const auto fault = checkBlock (unwrap (got));
        if (fault)
        {
            const auto after = models;
            models = before;
            if (checkBlock (unwrap (got)))
                return "the host got a state that is neither before nor after " + std::string (ho::opNames[(int) s.alongside]) + ": " +
                       *fault;
            models = after;
        }
        return std::nullopt;
    }
};
} // namespace

// Host call sequences through each format's own hosting: states in and out
// (ours, another plug-in's, damaged), windows opened and closed on the
// screen, beside the host's second thread and audio thread.
TEST_P (PluginHost, KeepsWhatTheHostHandedInInAnyOrderOfCalls)
{
    const auto& param = GetParam();
    auto format = param.makeFormat();
    juce::PluginDescription description;
    auto plugin = loadPlugin (*format, param.bundle, description);
    ASSERT_NE (plugin, nullptr);

    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    ho::Watchdog watchdog;
    ho::Abilities can;
    can.commands = can.gestures = false;
    const int count = std::max (1, juce::SystemStats::getEnvironmentVariable ("BREVORA_HOST_ORDERS", "1000").getIntValue() / 40);
    for (int i = 0; i < count; ++i)
    {
        const auto steps = ho::generate (1 + (uint64_t) i, 60, can);
        const auto fault = HostedRun (steps, param, *plugin, folder.getFile().getFullPathName()).go (watchdog);
        ASSERT_FALSE (fault.has_value()) << param.name << " sequence " << i + 1 << ": " << *fault << "\nin\n"
                                         << [&]
        {
            std::string text;
            for (const auto& st : steps)
                text += st.text() + "\n";
            return text;
        }();
    }
    folder.getFile().deleteRecursively();
}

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
