// The track headers' mute, solo and instrument, the clip's mute and the loop,
// as the user sets them, heard through the plug-in's processor and kept in
// its state.
#include "EditorTestSupport.h"
#include "TestHelpers.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/MidiFileWriting.h"
#include "plugin/BrevoraVSTProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace brevora;
using namespace brevora::test;

namespace
{
struct Harness
{
    BrevoraVSTProcessor processor;
    std::unique_ptr<BrevoraVSTEditor> editor;
    ReceivingInstrument instrument;
    juce::AudioBuffer<float> audio { 2, 4096 };
    int64_t samplesSoFar = 0;
    std::vector<std::pair<int64_t, Event>> log; // every event at its absolute sample

    Harness()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        openEditor();
    }

    void openEditor() { editor.reset (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded())); }

    std::vector<Event> block (int numSamples = 512)
    {
        audio.setSize (2, numSamples, false, false, true);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        instrument.receive (midi);
        const auto events = eventsOf (midi);
        for (const auto& e : events)
            log.push_back ({ samplesSoFar + e.sample, e });
        samplesSoFar += numSamples;
        return events;
    }

    juce::String state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.getSize() > 9 ? juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9) : juce::String();
    }
};

Event programOf (int channel, int gm) { return { 0, { (uint8_t) (0xc0 | (channel - 1)), (uint8_t) (gm - 1), 0 } }; }

std::vector<Event> programChanges (const std::vector<Event>& events)
{
    std::vector<Event> result;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xf0) == 0xc0)
            result.push_back (e);
    return result;
}
} // namespace

TEST (SongSettingsEditor, HeaderButtonsSilenceTracksAtOnceAndUndo)
{
    Harness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 16, { { 60, 0, 15000, 100 } });
    arrangementOf (e).addClip (2, 0, 16, { { 64, 0, 15000, 90 } });
    parts (e).player->play();
    h.block();
    ASSERT_EQ (h.instrument.totalSounding(), 2);

    // M on track 2: its note ends in the next block; its clip is drawn dimmed.
    parts (e).tracks[1]->muteButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (headersOf (e).getTrackSettings()[1].muted);
    EXPECT_TRUE (parts (e).tracks[1]->muteButton.getToggleState());
    EXPECT_TRUE (parts (e).clips[1]->isDimmed());
    EXPECT_FALSE (parts (e).clips[0]->isDimmed());
    EXPECT_EQ (h.block(), (std::vector<Event> { noteOff (0, 2, 64) }));
    EXPECT_EQ (h.instrument.totalSounding(), 1);

    // S on track 2 while it is muted: nothing plays.
    parts (e).tracks[1]->soloButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (h.block(), (std::vector<Event> { noteOff (0, 1, 60) }));
    EXPECT_TRUE (parts (e).clips[0]->isDimmed());

    // Each click was one step: undoing both brings the clips back into play.
    EXPECT_TRUE (arrangementOf (e).undo());
    EXPECT_TRUE (arrangementOf (e).undo());
    EXPECT_EQ (headersOf (e).getTrackSettings(), TrackSettingsList {});
    EXPECT_FALSE (parts (e).tracks[1]->muteButton.getToggleState());
    EXPECT_FALSE (parts (e).clips[1]->isDimmed());

    // Played to the end: nothing hangs and nothing is ended twice.
    for (int b = 0; b < 1000; ++b)
        h.block();
    EXPECT_EQ (h.instrument.totalSounding(), 0);
    EXPECT_EQ (h.instrument.orphanNoteOffs, 0);
}

TEST (SongSettingsEditor, TheInstrumentMenuSoundsAndIsKept)
{
    Harness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    parts (e).player->play();
    EXPECT_TRUE (programChanges (h.block()).empty());

    // Chosen while playing: the channel hears it at once; undone, back to Piano.
    parts (e).tracks[0]->instrumentBox.setSelectedId (2, juce::sendNotificationSync); // Violino
    EXPECT_EQ (headersOf (e).getTrackSettings()[0].instrument, 2);
    EXPECT_EQ (programChanges (h.block()), (std::vector<Event> { programOf (1, 41) }));
    EXPECT_TRUE (arrangementOf (e).undo());
    EXPECT_EQ (parts (e).tracks[0]->instrumentBox.getText(), "Piano");
    EXPECT_EQ (programChanges (h.block()), (std::vector<Event> { programOf (1, 1) }));
    EXPECT_TRUE (arrangementOf (e).redo());
    EXPECT_EQ (parts (e).tracks[0]->instrumentBox.getText(), "Violino");

    // The host gets it while the window is open, and the next window shows it.
    EXPECT_TRUE (h.state().contains ("<Track number=\"1\" instrument=\"Violino\"/>")) << h.state();
    h.editor.reset();
    h.openEditor();
    EXPECT_EQ (parts (*h.editor).tracks[0]->instrumentBox.getText(), "Violino");
    EXPECT_EQ (parts (*h.editor).tracks[1]->instrumentBox.getText(), "Piano");

    // A removed track forgets its instrument, as a new header starts at Piano.
    headersOf (*h.editor).setTrackInstrument (4, 10);
    headersOf (*h.editor).removeTrack();
    headersOf (*h.editor).addTrack();
    EXPECT_EQ (parts (*h.editor).tracks[3]->instrumentBox.getText(), "Piano");
    EXPECT_TRUE (arrangementOf (*h.editor).undo());
    EXPECT_TRUE (arrangementOf (*h.editor).undo());
    EXPECT_EQ (parts (*h.editor).tracks[3]->instrumentBox.getText(), "Tromba");
}

TEST (SongSettingsEditor, AMutedClipIsDimmedSilentKeptAndStillWritten)
{
    Harness h;
    auto& e = *h.editor;
    auto* quiet = arrangementOf (e).addClip (2, 0, 4, { { 64, 0, 960, 90 } });
    arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    arrangementOf (e).setClipMuted (quiet, true);
    EXPECT_TRUE (quiet->isDimmed());

    parts (e).player->play();
    EXPECT_EQ (h.block(), (std::vector<Event> { noteOn (0, 1, 60, 100) }));
    EXPECT_TRUE (h.state().contains ("<Clip track=\"2\" startQ=\"0\" lengthQ=\"4\" mute=\"1\">")) << h.state();

    // Save MIDI writes every clip, the muted one included.
    juce::TemporaryFile saved (".mid");
    juce::StringArray titles;
    messagesOf (e).showMessage = [&] (auto, const juce::String& title, const auto&) { titles.add (title); };
    filesOf (e).saveMidiTo (saved.getFile(), true);
    EXPECT_EQ (titles, juce::StringArray { "MIDI Saved" });
    juce::MidiFile midi;
    juce::FileInputStream in (saved.getFile());
    ASSERT_TRUE (midi.readFrom (in));
    int noteOns = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* m : *midi.getTrack (t))
            noteOns += m->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (noteOns, 2);

    EXPECT_TRUE (arrangementOf (e).undo());
    EXPECT_FALSE (quiet->muted());
    EXPECT_FALSE (quiet->isDimmed());

    // Kept across closing the window.
    arrangementOf (e).setClipMuted (quiet, true);
    h.editor.reset();
    h.openEditor();
    EXPECT_TRUE (parts (*h.editor).clips[0]->muted());
    EXPECT_FALSE (parts (*h.editor).clips[1]->muted());
}

TEST (SongSettingsEditor, ScoreInstrumentNamesSetTheTracks)
{
    Harness h;
    auto& e = *h.editor;
    const juce::StringArray names { "violino", "Theremin", "SAX ALTO" };
    filesOf (e).replaceArrangement ({ { 1, 0, 4, { { 60, 0, 960, 100 } } } }, 3, "Convert Score", &names);
    EXPECT_EQ (headersOf (e).getTrackSettings()[0].instrument, Instruments::idForName ("Violino"));
    EXPECT_EQ (headersOf (e).getTrackSettings()[1].instrument, Instruments::Piano);
    EXPECT_EQ (headersOf (e).getTrackSettings()[2].instrument, Instruments::idForName ("Sax Alto"));
    EXPECT_EQ (parts (e).tracks[2]->instrumentBox.getText(), "Sax Alto");
    EXPECT_TRUE (arrangementOf (e).undo());
    EXPECT_EQ (headersOf (e).getTrackSettings(), TrackSettingsList {});
}

TEST (SongSettingsEditor, ShiftDragOnTheRulerSetsTheLoopAndTheButtonTurnsItOff)
{
    Harness h;
    auto& e = *h.editor;
    const auto g = parts (e).gridArea;
    const auto rulerY = g.getY() - 10;
    const auto xOfBar = [&] (int bar) { return g.getX() + bar * g.getWidth() / parts (e).visibleBars + 3; };

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    arrangementOf (e).mouseDown (mouseEventFor (e, { xOfBar (5), rulerY }, shift));
    arrangementOf (e).mouseDrag (mouseEventFor (e, { xOfBar (2), rulerY }, shift));
    arrangementOf (e).mouseUp (mouseEventFor (e, { xOfBar (2), rulerY }, shift));
    EXPECT_EQ (arrangementOf (e).getLoop(), (LoopRange { 2, 6, true }));
    EXPECT_TRUE (parts (e).loopButton.getToggleState());
    EXPECT_TRUE (h.state().contains ("loopStartBar=\"2\" loopEndBar=\"6\" loop=\"1\"")) << h.state();

    // A plain press on the ruler still seeks.
    arrangementOf (e).mouseDown (mouseEventFor (e, { xOfBar (7), rulerY }));
    arrangementOf (e).mouseUp (mouseEventFor (e, { xOfBar (7), rulerY }));
    EXPECT_EQ (arrangementOf (e).getLoop(), (LoopRange { 2, 6, true }));
    EXPECT_NEAR (parts (e).player->getPosition(), 28.0, 0.5);

    parts (e).loopButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (arrangementOf (e).getLoop(), (LoopRange { 2, 6, false }));
    EXPECT_TRUE (h.state().contains ("loopStartBar=\"2\" loopEndBar=\"6\"/>")) << h.state();

    // Without a range the button loops the four bars from the playhead's bar.
    arrangementOf (e).setLoop ({});
    parts (e).player->setPosition (13.0);
    parts (e).loopButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (arrangementOf (e).getLoop(), (LoopRange { 3, 7, true }));
}

// Through the plug-in's processor at random block sizes: a note on the loop's
// first beat plays at exactly the samples where each pass begins.
TEST (SongSettingsEditor, TheLoopPlaysThroughTheProcessorAtExactSamples)
{
    std::mt19937 rng (15);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        Harness h;
        auto& e = *h.editor;
        arrangementOf (e).addClip (1, 4, 8, { { 60, 0, 960, 100 }, { 62, 3 * 960, 960, 100 } });
        arrangementOf (e).setLoop ({ 1, 2 + round % 2, true }); // bar 1, one or two bars long
        parts (e).player->setPosition (2.0);
        parts (e).player->play();

        const int64_t loopSamples = (int64_t) (4 + 4 * (round % 2)) * 24000;
        while (h.samplesSoFar < 2 * 24000 + 4 * loopSamples - 2048) // short of a fifth pass
            h.block (1 + (int) (rng() % 2048));

        std::vector<int64_t> starts;
        for (const auto& [at, ev] : h.log)
            if (ev.bytes == noteOn (0, 1, 60, 100).bytes)
                starts.push_back (at);
        // From quarter 2 the loop's start (quarter 4) comes after 48,000 samples, then once a pass.
        EXPECT_EQ (starts, (std::vector<int64_t> { 48000, 48000 + loopSamples, 48000 + 2 * loopSamples, 48000 + 3 * loopSamples }));
        EXPECT_EQ (h.instrument.orphanNoteOffs, 0);
        EXPECT_LE (h.instrument.totalSounding(), 1);
    }
}

// Load MIDI gives each track the instrument its file track selects; tracks
// whose file track selects none keep theirs.
TEST (SongSettingsEditor, LoadMidiTakesTheInstrumentsTheFileSelects)
{
    Harness h;
    auto& e = *h.editor;
    const std::vector<MidiNote> notes { { 60, 0, 960, 100 } };
    std::vector<ClipView> written { { 1, 0, 4, &notes }, { 2, 0, 4, &notes } };
    written[0].instrument = Instruments::idForName ("Violino");
    juce::TemporaryFile file (".mid");
    ASSERT_TRUE (MidiFileWriting::writeAtomically (ArrangementExport::build (2, written), file.getFile()));

    headersOf (e).setTrackInstrument (1, Instruments::idForName ("Oboe"));
    headersOf (e).setTrackInstrument (3, Instruments::idForName ("Tuba"));
    messagesOf (e).showMessage = [] (auto, const auto&, const auto&) {};
    filesOf (e).loadMidiFrom (file.getFile());

    // File track 0 is the export's conductor: the clips land on tracks 2 and 3.
    ASSERT_EQ (parts (e).clips.size(), 2u);
    EXPECT_EQ (parts (e).clips[0]->track(), 2);
    EXPECT_EQ (parts (e).tracks[0]->instrumentBox.getText(), "Oboe");
    EXPECT_EQ (parts (e).tracks[1]->instrumentBox.getText(), "Violino");
    EXPECT_EQ (parts (e).tracks[2]->instrumentBox.getText(), "Tuba");
    EXPECT_TRUE (arrangementOf (e).undo());
    EXPECT_EQ (parts (e).tracks[1]->instrumentBox.getText(), "Piano");
}

// A piano roll edit is one step that keeps the clip muted, and undoing it
// leaves the clip muted too.
TEST (SongSettingsEditor, PianoRollEditsKeepTheClipMuted)
{
    Harness h;
    auto& e = *h.editor;
    auto* clip = arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    arrangementOf (e).setClipMuted (clip, true);
    const auto id = clip->clipId();

    rollsOf (e).open (clip);
    auto* roll = parts (e).pianoRoll;
    roll->selectAllNotes();
    roll->nudgeSelection (0, 2);

    ASSERT_NE (arrangementOf (e).findClip (id), nullptr);
    EXPECT_EQ (arrangementOf (e).findClip (id)->notes(), (std::vector<MidiNote> { { 62, 0, 960, 100 } }));
    EXPECT_TRUE (arrangementOf (e).findClip (id)->muted());
    EXPECT_TRUE (h.state().contains ("mute=\"1\"")) << h.state();
    EXPECT_TRUE (arrangementOf (e).undo());
    EXPECT_EQ (arrangementOf (e).findClip (id)->notes(), (std::vector<MidiNote> { { 60, 0, 960, 100 } }));
    EXPECT_TRUE (arrangementOf (e).findClip (id)->muted());

    // Nothing of it sounds (what the piano roll let the user hear aside).
    for (int b = 0; b < 30; ++b)
        h.block();
    h.instrument = {};
    parts (e).player->play();
    for (int b = 0; b < 60; ++b)
        h.block();
    EXPECT_EQ (h.instrument.noteOns, 0);
}

// A removed track takes its clips and its settings with it; left behind, its
// clips would sound on its channel with settings no header shows. Undo brings
// both back.
TEST (SongSettingsEditor, RemovingATrackTakesItsClipsAndSettingsTogether)
{
    struct Case
    {
        const char* name;
        void (*set) (BrevoraVSTEditor&);
        int channelsHeardBefore; // of tracks 1 and 5, each with a note
    };
    const Case cases[] = {
        { "a muted track", [] (BrevoraVSTEditor& e) { headersOf (e).toggleTrackMute (5); }, 1 },
        { "a soloed track", [] (BrevoraVSTEditor& e) { headersOf (e).toggleTrackSolo (5); }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Harness h;
        auto& e = *h.editor;
        headersOf (e).addTrack();
        arrangementOf (e).addClip (1, 0, 8, { { 60, 0, 960, 100 } });
        arrangementOf (e).addClip (5, 0, 8, { { 64, 0, 960, 100 } });
        c.set (e);
        const auto heard = [&h]
        {
            std::set<int> channels;
            for (const auto& [sample, event] : h.log)
                if ((event.bytes[0] & 0xf0) == 0x90 && event.bytes[2] > 0)
                    channels.insert ((event.bytes[0] & 0x0f) + 1);
            return channels;
        };
        const auto play = [&]
        {
            h.log.clear();
            parts (e).player->setPosition (0.0);
            parts (e).player->play();
            for (int b = 0; b < 60; ++b)
                h.block();
            parts (e).player->stop();
            h.block();
        };

        play();
        EXPECT_EQ ((int) heard().size(), c.channelsHeardBefore);

        headersOf (e).removeTrack();
        EXPECT_EQ (parts (e).clips.size(), 1u);
        EXPECT_FALSE (h.state().contains ("track=\"5\"")) << h.state();
        play();
        EXPECT_EQ (heard(), (std::set<int> { 1 }));

        EXPECT_TRUE (arrangementOf (e).undo());
        EXPECT_EQ (parts (e).clips.size(), 2u);
        EXPECT_FALSE (headersOf (e).getTrackSettings()[4].isDefault());
        play();
        EXPECT_EQ ((int) heard().size(), c.channelsHeardBefore);
        EXPECT_EQ (h.instrument.totalSounding(), 0);
    }
}
