#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
juce::KeyPress commandKey (int code, bool shift = false)
{
    return { code, juce::ModifierKeys (juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0)), 0 };
}
} // namespace

// The MIDI folder dialog covers the whole editor whatever its size, and the
// playhead is not drawn over it.
TEST (EditorInterface, TheFolderDialogCoversTheEditorAtEverySize)
{
    EditorHarness h;
    auto& e = *h.editor;
    filesOf (e).showMidiFolderDialog();
    ASSERT_NE (parts (e).midiFolderDialog, nullptr);

    for (const auto size : { juce::Point<int> (800, 500), juce::Point<int> (1600, 900), juce::Point<int> (1100, 600) })
    {
        e.setSize (size.x, size.y);
        EXPECT_EQ (parts (e).midiFolderDialog->getBounds(), e.getLocalBounds()) << size.toString();
    }

    parts (e).player->setPosition (48.0);
    const auto x = arrangementOf (e).playheadX();
    ASSERT_TRUE (x.has_value());
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    EXPECT_NE (image.getPixelAt (*x, parts (e).gridArea.getY() + 40), juce::Colour (0xffff0000));
}

// Tooltips are shown: the editor has a tooltip window of its own.
TEST (EditorInterface, TooltipsHaveAWindow)
{
    EditorHarness h;
    int windows = 0;
    for (auto* child : h.editor->getChildren())
        windows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (windows, 1);
    EXPECT_EQ (parts (*h.editor).saveMidiButton.getTooltip(), "Right-click to set the MIDI folder");
}

// Undo, redo and select-all keys the editor cannot use go to the host.
TEST (EditorInterface, ShortcutsWithNothingToDoReachTheHost)
{
    EditorHarness h;
    auto& e = *h.editor;
    struct Case
    {
        const char* what;
        juce::KeyPress key;
    };
    const Case keys[] = { { "Ctrl+Z", commandKey ('Z') },
                          { "Ctrl+Shift+Z", commandKey ('Z', true) },
                          { "Ctrl+Y", commandKey ('Y') },
                          { "Ctrl+A", commandKey ('A') } };
    for (const auto& k : keys)
        EXPECT_FALSE (e.keyPressed (k.key)) << k.what << " with nothing to do";

    arrangementOf (e).addClip (1, 0, 4);
    EXPECT_TRUE (e.keyPressed (commandKey ('A')));
    EXPECT_TRUE (e.keyPressed (commandKey ('Z')));
    EXPECT_TRUE (e.keyPressed (commandKey ('Y')));
    EXPECT_FALSE (e.keyPressed (commandKey ('Y'))) << "nothing left to redo";
}

// The editor takes the keyboard focus when the user clicks into it, not when
// it opens, so that the host's keys (the space bar) keep working.
TEST (EditorInterface, FocusComesWithTheFirstClick)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "needs an X display";
    EXPECT_EQ (JucePlugin_EditorRequiresKeyboardFocus, 0); // the plug-in wrappers do not grab it

    EditorHarness h;
    auto& e = *h.editor;
    e.addToDesktop (0);
    e.setVisible (true);
    pumpMessages (200);
    EXPECT_FALSE (e.hasKeyboardFocus (true));

    arrangementOf (e).mouseDown (h.event ({ h.xOf (20), h.yOfLane (2) }));
    pumpMessages (100);
    EXPECT_TRUE (e.hasKeyboardFocus (true));
    e.removeFromDesktop();
}

// Double-clicks that are not on a clip open no piano roll: on the ruler's
// seek band, or with Shift on empty grid, even with a clip selected.
TEST (EditorInterface, DoubleClicksAwayFromAClipOpenNoPianoRoll)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* clip = arrangementOf (e).addClip (1, 0, 8);
    parts (e).selectedClip = clip;

    const juce::Point<int> ruler { h.xOf (20), parts (e).gridArea.getY() - 10 };
    const juce::Point<int> emptyGrid { h.xOf (20), h.yOfLane (2) };
    struct Case
    {
        const char* what;
        juce::Point<int> at;
        juce::ModifierKeys mods;
    };
    for (const auto& c :
         { Case { "the ruler", ruler, {} }, Case { "empty grid with Shift", emptyGrid, juce::ModifierKeys::shiftModifier } })
    {
        parts (e).selectedClip = clip;
        arrangementOf (e).mouseDown (h.event (c.at, c.mods, 2));
        arrangementOf (e).mouseUp (h.event (c.at, c.mods, 2));
        arrangementOf (e).mouseDoubleClick (h.event (c.at, c.mods, 2));
        EXPECT_FALSE (rollsOf (e).isOpen()) << c.what;
    }

    // On the clip itself it opens.
    const juce::Point<int> onClip { h.xOf (2), h.yOfLane (0) };
    arrangementOf (e).mouseDown (h.event (onClip, {}, 2));
    arrangementOf (e).mouseUp (h.event (onClip, {}, 2));
    arrangementOf (e).mouseDoubleClick (h.event (onClip, {}, 2));
    EXPECT_TRUE (rollsOf (e).isOpen());
}

// In the standalone application the space bar and Home drive the transport
// also while the piano roll is open; in a plug-in they stay the host's.
TEST (EditorInterface, StandaloneTransportKeysWorkOverThePianoRoll)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        BrevoraVSTProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
        rollsOf (*editor).open (arrangementOf (*editor).addClip (1, 0, 4));
        ASSERT_TRUE (rollsOf (*editor).isOpen());
        const bool standalone = wrapper == juce::AudioProcessor::wrapperType_Standalone;

        // As JUCE delivers them: to the piano roll first, then to its parent.
        const auto press = [&] (const juce::KeyPress& key)
        { return parts (*editor).pianoRoll->keyPressed (key) || editor->keyPressed (key); };
        EXPECT_EQ (press (juce::KeyPress (juce::KeyPress::spaceKey)), standalone);
        EXPECT_EQ (parts (*editor).player->isPlaying(), standalone);
        parts (*editor).player->setPosition (8.0);
        EXPECT_EQ (press (juce::KeyPress (juce::KeyPress::homeKey)), standalone);
        EXPECT_EQ (parts (*editor).player->getPosition(), standalone ? 0.0 : 8.0);
        // Keys the arrangement under the piano roll would take still go to the host.
        EXPECT_FALSE (press (commandKey ('A')));
    }
}

namespace
{
// A button clicked as the user clicks it (JUCE delivers the click as a message).
void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (20);
}

// The tracks the state the host would get now marks armed.
std::vector<int> armedInState (BrevoraVSTProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    std::vector<int> armed;
    if (xml != nullptr)
        for (const auto* track : xml->getChildWithTagNameIterator ("Track"))
            if (track->hasAttribute ("arm"))
            {
                EXPECT_EQ (track->getStringAttribute ("arm"), "1");
                armed.push_back (track->getIntAttribute ("number"));
            }
    return armed;
}

std::vector<bool> armButtonsShown (const BrevoraVSTEditor& e)
{
    std::vector<bool> shown;
    for (const auto& header : parts (e).tracks)
        shown.push_back (header->armButton.getToggleState());
    return shown;
}
} // namespace

// R arms its own track, as a setting outside the undo history: an undo after
// it leaves the track armed, the state marks that track alone, and a window
// opened later shows it.
TEST (EditorInterface, TheArmButtonArmsItsOwnTrackOutsideTheUndoHistory)
{
    BrevoraVSTProcessor processor;
    {
        std::unique_ptr<BrevoraVSTEditor> e (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
        arrangementOf (*e).addClip (1, 0, 4); // a step for Ctrl+Z to take back
        EXPECT_EQ (parts (*e).tracks[2]->armButton.getTooltip(),
                   "Arm: record the MIDI input into this track, and hear it on this track's channel");
        click (parts (*e).tracks[2]->armButton);
        EXPECT_TRUE (processor.getSong().get()->settings.tracks[2].armed);
        EXPECT_EQ (armButtonsShown (*e), (std::vector<bool> { false, false, true, false }));
        EXPECT_EQ (armedInState (processor), std::vector<int> { 3 });

        EXPECT_TRUE (e->keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_TRUE (parts (*e).clips.empty()); // the clip went back
        EXPECT_TRUE (processor.getSong().get()->settings.tracks[2].armed);
        EXPECT_EQ (armButtonsShown (*e), (std::vector<bool> { false, false, true, false }));
        EXPECT_EQ (processor.getPlaybackEngine().getInput().getArmedTracks(), 0b0100);
        // Arming another track leaves this one armed; a second click disarms.
        click (parts (*e).tracks[0]->armButton);
        EXPECT_EQ (armedInState (processor), (std::vector<int> { 1, 3 }));
        click (parts (*e).tracks[0]->armButton);
    }

    std::unique_ptr<BrevoraVSTEditor> e (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    EXPECT_EQ (armButtonsShown (*e), (std::vector<bool> { false, false, true, false }));
    EXPECT_EQ (armedInState (processor), std::vector<int> { 3 });
    // The song's change from elsewhere shows in the header.
    processor.getSong().setTrackArmed (3, false);
    EXPECT_EQ (armButtonsShown (*e), (std::vector<bool> { false, false, false, false }));
    EXPECT_TRUE (armedInState (processor).empty());
    EXPECT_FALSE (processor.getSong().canUndo());
}

// Every control of a track header lies inside it and apart from the others,
// at the smallest window and a large one, with 4 and with 16 tracks.
TEST (EditorInterface, TrackHeaderControlsStayInsideAndApart)
{
    for (const int trackCount : { 4, 16 })
        for (const auto size : { juce::Point<int> (ArrangementGeometry::MinEditorWidth, ArrangementGeometry::MinEditorHeight),
                                 juce::Point<int> (1600, 1000) })
        {
            SCOPED_TRACE (juce::String (trackCount) + " tracks at " + size.toString());
            EditorHarness h;
            auto& e = *h.editor;
            while ((int) parts (e).tracks.size() < trackCount)
                headersOf (e).addTrack();
            e.setSize (size.x, size.y);
            ASSERT_EQ ((int) parts (e).tracks.size(), trackCount);
            for (const auto& header : parts (e).tracks)
            {
                const juce::Component* parts[] = {
                    &header->channelLabel, &header->armButton, &header->muteButton, &header->soloButton, &header->instrumentBox
                };
                for (size_t i = 0; i < std::size (parts); ++i)
                {
                    const auto b = parts[i]->getBounds();
                    EXPECT_TRUE (parts[i]->isVisible());
                    EXPECT_FALSE (b.isEmpty());
                    EXPECT_TRUE (header->getLocalBounds().contains (b)) << header->trackNumber << ": " << b.toString();
                    for (size_t j = i + 1; j < std::size (parts); ++j)
                        EXPECT_FALSE (b.intersects (parts[j]->getBounds()))
                            << header->trackNumber << ": " << b.toString() << " and " << parts[j]->getBounds().toString();
                }
                // The header itself stays in its column, left of the grid.
                EXPECT_LE (header->getRight(), test::parts (e).gridArea.getX());
            }
        }
}

// MIDI input lost (more than a block keeps) is told once with its count; a
// window opened later tells only of what was lost since, also while no
// window was open.
TEST (EditorInterface, LostMidiInputIsToldOnceWithItsCount)
{
    BrevoraVSTProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    const auto flood = [&] (int events)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < events; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i % 512);
        processor.processBlock (audio, midi);
    };
    constexpr int kept = MidiInputRouter::MaxBlockEvents;

    juce::StringArray notices;
    const auto open = [&]
    {
        std::unique_ptr<BrevoraVSTEditor> e (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
        messagesOf (*e).showNotice = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };
        return e;
    };

    auto e = open();
    pumpMessages (BrevoraVSTEditor::LostInputCheckMs * 2);
    EXPECT_TRUE (notices.isEmpty()) << "nothing lost yet";

    flood (kept + 12);
    pumpMessages (BrevoraVSTEditor::LostInputCheckMs * 2);
    ASSERT_EQ (notices.size(), 1);
    EXPECT_EQ (notices[0], "Recording: 12 MIDI input events were lost while recording: more arrived than could be kept.");
    pumpMessages (BrevoraVSTEditor::LostInputCheckMs * 2);
    EXPECT_EQ (notices.size(), 1) << "told once";

    flood (kept + 1);
    pumpMessages (BrevoraVSTEditor::LostInputCheckMs * 2);
    ASSERT_EQ (notices.size(), 2);
    EXPECT_TRUE (notices[1].startsWith ("Recording: 1 MIDI input event was lost")) << notices[1];

    e.reset();
    flood (kept + 300); // no window open
    e = open();
    pumpMessages (BrevoraVSTEditor::LostInputCheckMs * 2);
    ASSERT_EQ (notices.size(), 3);
    EXPECT_TRUE (notices[2].startsWith ("Recording: 300 MIDI input events were lost")) << notices[2];
    e.reset();
    e = open();
    pumpMessages (BrevoraVSTEditor::LostInputCheckMs * 2);
    EXPECT_EQ (notices.size(), 3) << "an older loss is not told again";
}
