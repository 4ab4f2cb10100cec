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
    e.showMidiFolderDialog();
    ASSERT_NE (probe (e).midiFolderDialog, nullptr);

    for (const auto size : { juce::Point<int> (800, 500), juce::Point<int> (1600, 900), juce::Point<int> (1100, 600) })
    {
        e.setSize (size.x, size.y);
        EXPECT_EQ (probe (e).midiFolderDialog->getBounds(), e.getLocalBounds()) << size.toString();
    }

    probe (e).player->setPosition (48.0);
    const auto x = e.playheadX();
    ASSERT_TRUE (x.has_value());
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    EXPECT_NE (image.getPixelAt (*x, probe (e).gridArea.getY() + 40), juce::Colour (0xffff0000));
}

// Tooltips are shown: the editor has a tooltip window of its own.
TEST (EditorInterface, TooltipsHaveAWindow)
{
    EditorHarness h;
    int windows = 0;
    for (auto* child : h.editor->getChildren())
        windows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (windows, 1);
    EXPECT_EQ (probe (*h.editor).saveMidiButton.getTooltip(), "Right-click to set the MIDI folder");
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

    e.addClip (1, 0, 4);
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

    e.mouseDown (h.event ({ h.xOf (20), h.yOfLane (2) }));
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
    auto* clip = e.addClip (1, 0, 8);
    probe (e).selectedClip = clip;

    const juce::Point<int> ruler { h.xOf (20), probe (e).gridArea.getY() - 10 };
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
        probe (e).selectedClip = clip;
        e.mouseDown (h.event (c.at, c.mods, 2));
        e.mouseUp (h.event (c.at, c.mods, 2));
        e.mouseDoubleClick (h.event (c.at, c.mods, 2));
        EXPECT_FALSE (e.isPianoRollOpen()) << c.what;
    }

    // On the clip itself it opens.
    const juce::Point<int> onClip { h.xOf (2), h.yOfLane (0) };
    e.mouseDown (h.event (onClip, {}, 2));
    e.mouseUp (h.event (onClip, {}, 2));
    e.mouseDoubleClick (h.event (onClip, {}, 2));
    EXPECT_TRUE (e.isPianoRollOpen());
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
        editor->openPianoRoll (editor->addClip (1, 0, 4));
        ASSERT_TRUE (editor->isPianoRollOpen());
        const bool standalone = wrapper == juce::AudioProcessor::wrapperType_Standalone;

        // As JUCE delivers them: to the piano roll first, then to its parent.
        const auto press = [&] (const juce::KeyPress& key)
        { return probe (*editor).pianoRoll->keyPressed (key) || editor->keyPressed (key); };
        EXPECT_EQ (press (juce::KeyPress (juce::KeyPress::spaceKey)), standalone);
        EXPECT_EQ (probe (*editor).player->isPlaying(), standalone);
        probe (*editor).player->setPosition (8.0);
        EXPECT_EQ (press (juce::KeyPress (juce::KeyPress::homeKey)), standalone);
        EXPECT_EQ (probe (*editor).player->getPosition(), standalone ? 0.0 : 8.0);
        // Keys the arrangement under the piano roll would take still go to the host.
        EXPECT_FALSE (press (commandKey ('A')));
    }
}
