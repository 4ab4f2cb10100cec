// The window says what happens instead of staying silent: refusals and what
// was left out as notices, a standalone application without an audio device,
// what a score cannot hold, the clip's own menu, tooltips on every control,
// and a window scale kept for the user.
#include "EditorTestSupport.h"
#include "PianoRollFixture.h"
#include "look/Palette.h"
#include "widgets/UserSettings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brevora;
using namespace brevora::test;

namespace
{
// Every button, toggle and menu under `root`.
std::vector<juce::Component*> controlsUnder (juce::Component& root)
{
    std::vector<juce::Component*> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr)
                found.push_back (child);
            else
                visit (*child);
        }
    };
    visit (root);
    return found;
}

juce::String tooltipOf (juce::Component* c)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
        return client->getTooltip();
    return {};
}
} // namespace

// Every tool, button, toggle and menu says what it does when the pointer
// rests on it: the arrangement's, the track headers', the transport's, the
// score panel's and the piano roll's.
TEST (EditorFeedback, EveryControlHasATooltip)
{
    EditorHarness h;
    auto& e = *h.editor;
    parts (e).syncButton.setVisible (true);
    auto* clip = arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    const auto arrangement = controlsUnder (e);
    EXPECT_GT (arrangement.size(), 30u);
    for (auto* c : arrangement)
        EXPECT_TRUE (tooltipOf (c).isNotEmpty())
            << typeid (*c).name() << " " << c->getName()
            << (dynamic_cast<juce::Button*> (c) ? dynamic_cast<juce::Button*> (c)->getButtonText() : "");

    rollsOf (e).open (clip);
    const auto roll = controlsUnder (*parts (e).pianoRoll);
    EXPECT_GE (roll.size(), 11u);
    for (auto* c : roll)
        EXPECT_TRUE (tooltipOf (c).isNotEmpty())
            << typeid (*c).name() << (dynamic_cast<juce::Button*> (c) ? dynamic_cast<juce::Button*> (c)->getButtonText() : "");
}

// A refusal is a notice in the window, not a modal box: it shows over the
// grid, takes no clicks and goes by itself.
TEST (EditorFeedback, RefusalsAreNoticesThatGoByThemselves)
{
    EditorHarness h;
    auto& e = *h.editor;
    int boxes = 0;
    messagesOf (e).showMessage = [&] (auto, const auto&, const auto&) { ++boxes; };
    auto* clip = arrangementOf (e).addClip (1, 0, 4);
    arrangementOf (e).addClip (1, 4, 4);
    parts (e).selectedClip = clip;
    parts (e).selectedClips.clear();
    EXPECT_TRUE (arrangementOf (e).duplicateSelectedClips()); // onto the clip after it: refused

    EXPECT_EQ (boxes, 0);
    const auto* notice = [&]() -> const NoticeBar*
    {
        for (auto* child : e.getChildren())
            if (auto* n = dynamic_cast<NoticeBar*> (child))
                return n;
        return nullptr;
    }();
    ASSERT_NE (notice, nullptr);
    EXPECT_TRUE (notice->isVisible());
    EXPECT_EQ (notice->getText(), "Duplicate Refused: Cannot duplicate here - the copies would overlap other clips or leave the timeline.");
    EXPECT_TRUE (parts (e).gridArea.contains (notice->getBounds()));
    bool clicksSelf = true, clicksChildren = true;
    notice->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    pumpMessages (NoticeBar::ShowMs + 300);
    EXPECT_FALSE (notice->isVisible());
}

// The standalone application without an audio device: "|>" would show a
// playhead that never moves; the window says why and how to pick a device.
TEST (EditorFeedback, PlayWithoutAnAudioDeviceSaysWhy)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    BrevoraVSTProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    juce::StringArray notices;
    messagesOf (*editor).showNotice = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };

    parts (*editor).player->playButton.triggerClick();
    pumpMessages (BrevoraVSTEditor::NoDeviceCheckMs + 300);
    ASSERT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].startsWith ("Nothing Plays: No audio device is running")) << notices[0];
    EXPECT_TRUE (notices[0].contains ("Audio/MIDI Settings"));
    EXPECT_FALSE (parts (*editor).player->isPlaying());
    EXPECT_EQ (parts (*editor).player->playButton.getButtonText(), "|>");

    // With blocks coming, nothing is said.
    notices.clear();
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    parts (*editor).player->playButton.triggerClick();
    juce::AudioBuffer<float> audio (2, 512);
    for (int i = 0; i < 40; ++i)
    {
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        pumpMessages (20);
    }
    EXPECT_TRUE (notices.isEmpty());
    EXPECT_TRUE (parts (*editor).player->isPlaying());
}

// Copy as Score says what a score cannot hold: muted clips sound in it, and
// empty clips are not in it.
TEST (EditorFeedback, CopyAsScoreListsMutedAndEmptyClips)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* muted = arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    arrangementOf (e).setClipMuted (muted, true);
    arrangementOf (e).addClip (2, 0, 4);
    arrangementOf (e).addClip (3, 4, 4);
    juce::String copied;
    parts (e).scorePanel->copyToClipboard = [&] (const juce::String& text) { copied = text; };
    parts (e).scorePanel->copyAsScore();
    EXPECT_TRUE (copied.contains ("|C4|"));
    const auto log = parts (e).scorePanel->logEditor.getText();
    EXPECT_TRUE (log.contains ("NOTE: 1 muted clip written to sound: a score has no mute")) << log;
    EXPECT_TRUE (log.contains ("NOTE: 2 empty clips left out: a score holds only notes")) << log;
}

// A right-click on a clip offers the clip's commands.
TEST (EditorFeedback, TheClipMenuOpensMutesDuplicatesDeletesAndExports)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* clip = arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    const auto id = clip->clipId();
    juce::StringArray notices;
    messagesOf (e).showNotice = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };

    arrangementOf (e).runClipCommand (id, 2);
    EXPECT_TRUE (arrangementOf (e).findClip (id)->muted());
    arrangementOf (e).runClipCommand (id, 3);
    EXPECT_EQ (h.arrangement(), (std::vector<EditorHarness::Clip> { { 1, 0, 4 }, { 1, 4, 4 } }));

    juce::TemporaryFile target (".mid");
    EXPECT_TRUE (filesOf (e).exportClipTo (arrangementOf (e).findClip (id), target.getFile()));
    juce::FileInputStream in (target.getFile());
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    int ons = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* m : *midi.getTrack (t))
            ons += m->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (ons, 1);
    EXPECT_EQ (notices.size(), 1);

    arrangementOf (e).runClipCommand (id, 1);
    EXPECT_TRUE (rollsOf (e).isOpen());
    probe (*parts (e).pianoRoll).closeButton.triggerClick();
    pumpMessages (20);
    arrangementOf (e).runClipCommand (id, 4);
    EXPECT_EQ (arrangementOf (e).findClip (id), nullptr);
    EXPECT_EQ (h.arrangement().size(), 1u);
}

// The window's scale: chosen in the Scale menu, applied to the arrangement
// and the piano roll over it, kept for the user (not in the project) and
// taken by the next window.
TEST (EditorFeedback, TheWindowScaleIsKeptForTheUser)
{
    UserSettings::setWindowScale (100);
    juce::MemoryBlock stateBefore, stateAfter;
    {
        EditorHarness h;
        auto& e = *h.editor;
        h.processor.getStateInformation (stateBefore);
        EXPECT_EQ (parts (e).scaleBox.getSelectedId(), 100);
        auto& box = parts (e).scaleBox;
        box.setSelectedId (150, juce::sendNotificationSync);
        EXPECT_EQ (parts (e).scaleBox.getSelectedId(), 150);
        EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (1.5f));
        EXPECT_EQ (e.getBoundsInParent().getWidth(), 1650);
        h.processor.getStateInformation (stateAfter);
        // (compared as text: an empty block has no data to compare)
        EXPECT_EQ (stateAfter.toBase64Encoding(), stateBefore.toBase64Encoding());
        EXPECT_TRUE (UserSettings::file().existsAsFile());
        EXPECT_TRUE (UserSettings::file().loadFileAsString().contains ("150"));
    }
    {
        EditorHarness next;
        EXPECT_EQ (parts (*next.editor).scaleBox.getSelectedId(), 150);
        EXPECT_EQ (next.editor->getTransform(), juce::AffineTransform::scale (1.5f));
        // A host's own scale multiplies the user's.
        next.editor->setScaleFactor (2.0f);
        EXPECT_EQ (next.editor->getTransform(), juce::AffineTransform::scale (3.0f));
    }
    UserSettings::setWindowScale (100);
}

// The piano roll: Esc closes it (after letting a selection go), the chosen
// grid's lines show between the quarters, and a playhead while playing.
TEST (EditorFeedback, PianoRollEscGridLinesAndPlayhead)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* clip = arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    rollsOf (e).open (clip);
    auto& roll = *parts (e).pianoRoll;

    const auto paint = [&roll]
    {
        juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
        juce::Graphics g (image);
        roll.paintEntireComponent (g, true);
        return image;
    };
    const auto geo = roll.geometry();
    const int y = probe (roll).gridArea.getY() + 5;
    const auto at = [&] (const juce::Image& image, int tick) { return image.getPixelAt ((int) geo.xOfTick (tick), y); };
    probe (roll).gridBox.setSelectedId (3, juce::sendNotificationSync); // 1/16
    auto image = paint();
    EXPECT_GT (at (image, 240).getBrightness(), at (image, 360).getBrightness()); // a 1/16 line
    probe (roll).gridBox.setSelectedId (1, juce::sendNotificationSync);           // 1/4: no line at 240
    image = paint();
    EXPECT_EQ (at (image, 240), at (image, 360));

    EXPECT_FALSE (roll.playheadX().has_value());
    parts (e).player->setPosition (2.0);
    parts (e).player->play();
    ASSERT_TRUE (roll.playheadX().has_value());
    EXPECT_NEAR (*roll.playheadX(), geo.xOfTick (1920), 1.0f);
    image = paint();
    EXPECT_EQ (image.getPixelAt ((int) *roll.playheadX(), y + 40), Palette::playhead);
    parts (e).player->stop();

    roll.selectAllNotes();
    EXPECT_TRUE (roll.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (rollsOf (e).isOpen()); // the selection went first
    EXPECT_TRUE (roll.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages (20);
    EXPECT_FALSE (rollsOf (e).isOpen());
}
