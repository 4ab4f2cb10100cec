#include "EditorTestSupport.h"
#include "TestHelpers.h"
#include "engine/SongCommands.h"
#include "plugin/BrevoraVSTProcessor.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
struct ProcessorFixture : ::testing::Test
{
    BrevoraVSTProcessor processor;
    FakePlayHead playHead;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;

    ProcessorFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.setPlayHead (&playHead);
    }

    ~ProcessorFixture() override { processor.setPlayHead (nullptr); }

    std::vector<Event> processBlock (int numSamples = 512)
    {
        audio.setSize (2, numSamples, false, false, true);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (ch, i, 0.5f);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 99, (juce::uint8) 100), 0); // incoming MIDI
        midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 100), 10);
        processor.processBlock (audio, midi);
        return eventsOf (midi);
    }

    bool audioIsSilent() const
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (audio.findMinMax (ch, 0, audio.getNumSamples()) != juce::Range<float>())
                return false;
        return true;
    }

    std::unique_ptr<BrevoraVSTEditor> openEditor()
    {
        return std::unique_ptr<BrevoraVSTEditor> (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    }
};
} // namespace

TEST_F (ProcessorFixture, FixedProperties)
{
    EXPECT_EQ (processor.getName(), "Brevora Generator");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");

    // Buses: "Output" stereo, "MIDI In" and "MIDI Out" without audio channels.
    ASSERT_EQ (processor.getBusCount (false), 2);
    ASSERT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "MIDI In");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet());
    EXPECT_EQ (processor.getBus (false, 1)->getName(), "MIDI Out");
    EXPECT_EQ (processor.getBus (false, 1)->getCurrentLayout(), juce::AudioChannelSet());
    EXPECT_TRUE (processor.getBus (false, 1)->isEnabledByDefault());
}

TEST_F (ProcessorFixture, AcceptsMonoAndStereoOutputOnly)
{
    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        { juce::AudioChannelSet::mono(), true },           { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::createLCR(), false },     { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::create5point1(), false }, { juce::AudioChannelSet(), false },
    };

    for (const auto& [set, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        layout.outputBuses.add (juce::AudioChannelSet());
        layout.inputBuses.add (juce::AudioChannelSet::stereo()); // the input side is not examined
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), accepted) << set.getDescription();
    }
}

TEST_F (ProcessorFixture, WithoutAnEditorBlocksAreSilentWithoutMidi)
{
    playHead.bpm = 120.0;
    playHead.playing = true;
    playHead.seconds = 3.0;
    EXPECT_TRUE (processBlock().empty());
    EXPECT_TRUE (audioIsSilent());
}

TEST_F (ProcessorFixture, IncomingMidiNeverPassesAndAudioIsCleared)
{
    auto editor = openEditor();
    arrangementOf (*editor).addClip (1, 0, 4, { { 60, 0, 960, 100 } });

    EXPECT_TRUE (processBlock().empty()); // stopped
    EXPECT_TRUE (audioIsSilent());

    parts (*editor).player->play();
    playHead.hasPosition = false;
    EXPECT_EQ (processBlock(), (std::vector<Event> { noteOn (0, 1, 60, 100) }));
    EXPECT_TRUE (audioIsSilent());
}

TEST_F (ProcessorFixture, HostTempoAndTimeDriveTheTransport)
{
    auto editor = openEditor();
    auto& transport = processor.getPlaybackEngine().getTransport();

    // A stopped host changes the tempo and leaves the position alone.
    playHead.bpm = 90.0;
    playHead.playing = false;
    playHead.seconds = 10.0;
    processBlock();
    EXPECT_EQ (transport.tempoBpm.load(), 90.0);
    EXPECT_EQ (transport.positionQ.load(), 0.0);

    // A host playing at 90 bpm from 10 seconds puts the transport at quarter 15.
    playHead.playing = true;
    processBlock();
    EXPECT_DOUBLE_EQ (transport.positionQ.load(), 15.0);
    EXPECT_FALSE (parts (*editor).player->isPlaying()); // only the transport's buttons start it

    // Without a tempo the host's time is read at 120 bpm.
    playHead.bpm.reset();
    processBlock();
    EXPECT_DOUBLE_EQ (transport.positionQ.load(), 20.0);
    EXPECT_EQ (transport.tempoBpm.load(), 90.0);
}

TEST_F (ProcessorFixture, PlaysTheWindowUnderTheHostPosition)
{
    auto editor = openEditor();
    arrangementOf (*editor).addClip (1, 4, 4, { { 60, 0, 960, 100 }, { 62, 15, 960, 90 } });
    parts (*editor).player->play();

    // 120 bpm from 2 seconds = quarter 4: ticks 0 and 15 at offsets 0 and 375.
    playHead.bpm = 120.0;
    playHead.playing = true;
    playHead.seconds = 2.0;
    EXPECT_EQ (processBlock(), (std::vector<Event> { noteOn (0, 1, 60, 100), noteOn (375, 1, 62, 90) }));
}

TEST_F (ProcessorFixture, ZeroSampleRateIsSilent)
{
    auto editor = openEditor();
    arrangementOf (*editor).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    parts (*editor).player->play();
    processor.setRateAndBufferSizeDetails (0.0, 512);
    playHead.hasPosition = false;
    EXPECT_TRUE (processBlock().empty());
}

TEST_F (ProcessorFixture, ANewEditorStartsStoppedAtZeroAt120)
{
    {
        auto editor = openEditor();
        parts (*editor).player->play();
        parts (*editor).player->setPosition (12.0);
        parts (*editor).player->setTempo (77.0);
    }
    auto editor = openEditor();
    EXPECT_FALSE (parts (*editor).player->isPlaying());
    EXPECT_EQ (parts (*editor).player->getPosition(), 0.0);
    EXPECT_EQ (parts (*editor).player->getTempo(), 120.0);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 600);
}

// The own transport plays at the song's tempo where the host gives none (the
// standalone has no play head at all); a host's tempo rules where it gives one.
TEST_F (ProcessorFixture, TheOwnTransportPlaysAtTheSongsTempoWithoutAHostTempo)
{
    auto editor = openEditor();
    ASSERT_TRUE (SongCommands (processor.getSong()).setTempo (90.0));
    auto& transport = processor.getPlaybackEngine().getTransport();

    struct Case
    {
        const char* name;
        bool hasPosition;
        std::optional<double> hostBpm;
        double quartersPerSecond;
    };
    const Case cases[] = {
        { "no play head position (standalone)", false, std::nullopt, 1.5 },
        { "a host without a tempo", true, std::nullopt, 1.5 },
        { "a host at 150 bpm", true, 150.0, 2.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        playHead.hasPosition = c.hasPosition;
        playHead.bpm = c.hostBpm;
        playHead.playing = false;
        parts (*editor).player->stop();
        parts (*editor).player->setPosition (0.0);
        parts (*editor).player->play();
        for (int block = 0; block < 48000 / 480; ++block)
            processBlock (480);
        EXPECT_NEAR (transport.positionQ.load(), c.quartersPerSecond, 1e-9);
    }

    // A window opened afterwards starts at the song's tempo.
    editor.reset();
    editor = openEditor();
    EXPECT_EQ (parts (*editor).player->getTempo(), 90.0);
}

// The loop is kept in the song's bars: in 7/8 bar 1 starts half-way
// through quarter 3, and the transport loops there.
TEST_F (ProcessorFixture, TheLoopLiesOnTheSongsBars)
{
    auto editor = openEditor();
    auto& song = processor.getSong();
    song.setLoop ({ 1, 3, true });
    auto& transport = processor.getPlaybackEngine().getTransport();
    EXPECT_DOUBLE_EQ (transport.getLoop().startQ(), 4.0);
    EXPECT_DOUBLE_EQ (transport.getLoop().endQ(), 12.0);
    ASSERT_EQ (SongCommands (song).setMeter ({ 7, 8 }), SongCommands::MeterChange::made);
    EXPECT_DOUBLE_EQ (transport.getLoop().startQ(), 3.5);
    EXPECT_DOUBLE_EQ (transport.getLoop().endQ(), 10.5);
    EXPECT_TRUE (transport.getLoop().isActive());

    // Playing across the loop's end goes back to bar 1 of 7/8.
    playHead.hasPosition = false;
    parts (*editor).player->setPosition (10.0);
    parts (*editor).player->play();
    for (int block = 0; block < 24; ++block) // half a second at 120 bpm: one quarter
        processBlock (1000);
    EXPECT_NEAR (transport.positionQ.load(), 4.0, 1e-9);
}

// The host's meter is kept for the window to compare with the song's.
TEST_F (ProcessorFixture, KeepsTheMeterTheHostTells)
{
    auto editor = openEditor();
    EXPECT_FALSE (processor.getHostMeter().has_value());
    playHead.timeSignature = juce::AudioPlayHead::TimeSignature { 6, 8 };
    processBlock();
    EXPECT_EQ (processor.getHostMeter(), (TimeSignature { 6, 8 }));
    playHead.timeSignature.reset(); // not told again: the last one stays
    processBlock();
    EXPECT_EQ (processor.getHostMeter(), (TimeSignature { 6, 8 }));
    playHead.timeSignature = juce::AudioPlayHead::TimeSignature { 3, 5 }; // not a meter we can show
    processBlock();
    EXPECT_EQ (processor.getHostMeter(), (TimeSignature { 6, 8 }));
}

// With no window open and the host playing (sync on, track 2 armed), a
// keyboard's notes become a take: in the state the host saves next, one undo
// step, and in the clips of the window opened afterwards. Nothing armed: the
// input is dropped as ever.
TEST_F (ProcessorFixture, RecordsWithTheWindowClosedAsOneUndoStep)
{
    processor.getSong().setHostSync (true);
    playHead.bpm = 120.0;
    playHead.playing = true;
    const auto play = [&] (int blocks, bool armed)
    {
        for (int b = 0; b < blocks; ++b)
        {
            playHead.seconds = b * 512 / 48000.0;
            midi.clear();
            if (b == 10) // quarter 0.2133…: tick 205 (5,120 samples of 25 to a tick: 204.8)
                midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 77), 0);
            if (b == 55) // tick 1126.4: 922 ticks later, a held key meanwhile struck
                midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
            processor.processBlock (audio, midi);
            if (b == 10) // heard through at once on track 2's channel (told its instrument first), or not at all
            {
                const std::vector<Event> through { { 0, { 0xb1, 0, 0 } }, { 0, { 0xc1, 0, 0 } }, noteOn (0, 2, 64, 77) };
                EXPECT_EQ (eventsOf (midi), armed ? through : std::vector<Event> {});
            }
        }
        playHead.playing = false;
        processor.processBlock (audio, midi);
        playHead.playing = true;
    };

    play (60, false);
    juce::MemoryBlock unarmed;
    processor.getStateInformation (unarmed);
    EXPECT_EQ (processor.getSong().get()->noteCount(), 0u);

    processor.getSong().setTrackArmed (2, true);
    play (60, true);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* track = xml->getChildByName ("Track");
    ASSERT_NE (track, nullptr);
    EXPECT_EQ (track->getIntAttribute ("number"), 2);
    EXPECT_EQ (track->getIntAttribute ("arm"), 1);
    const auto* clip = xml->getChildByName ("Clip");
    ASSERT_NE (clip, nullptr) << xml->toString();
    EXPECT_EQ (clip->getIntAttribute ("track"), 2);
    const auto* note = clip->getChildByName ("Note");
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getIntAttribute ("pitch"), 64);
    EXPECT_EQ (note->getIntAttribute ("startTick"), 205);
    EXPECT_EQ (note->getIntAttribute ("lengthTicks"), 1126 - 205);
    EXPECT_EQ (note->getIntAttribute ("velocity"), 77);

    auto editor = openEditor();
    ASSERT_EQ (parts (*editor).clips.size(), 1u);
    EXPECT_EQ (parts (*editor).clips[0]->notes().size(), 1u);
    editor.reset();

    EXPECT_EQ (processor.getSong().getUndoName(), "Record");
    ASSERT_TRUE (processor.getSong().undo());
    EXPECT_EQ (processor.getSong().get()->noteCount(), 0u);
    EXPECT_FALSE (processor.getSong().canUndo());
    // Arming survives the undo: it is no edit.
    EXPECT_TRUE (processor.getSong().get()->settings.tracks[1].armed);
}
