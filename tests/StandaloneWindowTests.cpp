#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

// A real window on the X server: the editor opens at 1100 x 600 with 4 tracks,
// and a screenshot of it is kept for the README. scripts/test.sh starts Xvfb
// with a window manager when no display is set.
TEST (StandaloneWindow, OpensAt1100By600WithFourTracks)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "this test opens a real window: run it with an X display (scripts/test.sh starts Xvfb)";

    EditorHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 8, { { 60, 0, 960, 100 }, { 64, 960, 960, 100 }, { 67, 1920, 1920, 100 } });
    arrangementOf (e).addClip (2, 8, 8);
    arrangementOf (e).addClip (3, 16, 16, { { 48, 0, 3840, 90 }, { 55, 3840, 3840, 90 } });

    e.setOpaque (true);
    e.addToDesktop (0);
    e.setVisible (true);
    pumpMessages (300);

    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (peer->getBounds().getWidth(), 1100);
    EXPECT_EQ (peer->getBounds().getHeight(), 600);
    EXPECT_EQ (parts (e).tracks.size(), 4u);
    EXPECT_TRUE (e.isShowing());

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("BREVORA_SCREENSHOT_DIR", {}); dir.isNotEmpty())
    {
        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        juce::File (dir).createDirectory();
        const auto file = juce::File (dir).getChildFile ("editor.png");
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    e.removeFromDesktop();
}

namespace
{
// Shows the editor in a real window at its smallest and at a large size,
// each with the arrangement and then with the piano roll of its first clip,
// and calls `check` with the size and whether the piano roll is open.
template <typename Check>
void showAtEachSize (BrevoraVSTEditor& e, Check&& check)
{
    e.setOpaque (true);
    e.addToDesktop (0);
    e.setVisible (true);
    for (const auto size :
         { juce::Point<int> (ArrangementGeometry::MinEditorWidth, ArrangementGeometry::MinEditorHeight), juce::Point<int> (1600, 1000) })
        for (const bool roll : { false, true })
        {
            e.setSize (size.x, size.y);
            if (roll)
                rollsOf (e).open (parts (e).clips.front().get());
            pumpMessages (200);
            EXPECT_NE (e.getPeer(), nullptr);
            if (e.getPeer() != nullptr)
                check (size, roll);
            if (roll)
                probe (*parts (e).pianoRoll).closeButton.triggerClick();
            pumpMessages (50);
        }
    e.removeFromDesktop();
}
} // namespace

// The window at its smallest and at a large size, with 4 and with 16 tracks,
// the arrangement and the piano roll, in a real window; kept as pictures to
// look at (BREVORA_SCREENSHOT_DIR).
TEST (StandaloneWindow, FitsAtItsSmallestAndLargeWithFourAndSixteenTracks)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    const auto dir = juce::SystemStats::getEnvironmentVariable ("BREVORA_SCREENSHOT_DIR", {});
    for (const int trackCount : { 4, 16 })
    {
        EditorHarness h;
        auto& e = *h.editor;
        while ((int) parts (e).tracks.size() < trackCount)
            headersOf (e).addTrack();
        for (int t = 1; t <= trackCount; t += 3)
            arrangementOf (e).addClip (t, t * 2, 8, { { 60 + t, 0, 960, 100 }, { 64, 960, 960, 80 }, { 67, 1920, 1920, 110 } });
        showAtEachSize (e,
                        [&] (juce::Point<int> size, bool roll)
                        {
                            EXPECT_EQ (e.getPeer()->getBounds().getWidth(), size.x);
                            EXPECT_EQ (e.getPeer()->getBounds().getHeight(), size.y);
                            if (dir.isNotEmpty())
                            {
                                ASSERT_TRUE (
                                    saveScreenshot (e.createComponentSnapshot (e.getLocalBounds()), dir, "editor", trackCount, size, roll));
                            }
                        });
    }
}

// The same sizes in 7/8 and 3/4: the meter and tempo fields, the ruler and
// the bar lines of those meters, kept as pictures to look at.
TEST (StandaloneWindow, FitsInOtherMetersWithFourAndSixteenTracks)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    const auto dir = juce::SystemStats::getEnvironmentVariable ("BREVORA_SCREENSHOT_DIR", {});
    for (const auto meter : { TimeSignature { 7, 8 }, TimeSignature { 3, 4 } })
        for (const int trackCount : { 4, 16 })
        {
            SCOPED_TRACE (meter.toString() + " " + juce::String (trackCount));
            EditorHarness h;
            auto& e = *h.editor;
            while ((int) parts (e).tracks.size() < trackCount)
                headersOf (e).addTrack();
            ASSERT_EQ (arrangementOf (e).commands().setMeter (meter), SongCommands::MeterChange::made);
            ASSERT_TRUE (arrangementOf (e).commands().setTempo (97.5));
            for (int t = 1; t <= trackCount; t += 3)
                arrangementOf (e).addClip (
                    t, arrangementOf (e).timing().firstQuarterOfBar (t), 7, { { 60 + t, 0, 960, 100 }, { 64, 960, 960, 80 } });
            arrangementOf (e).setLoop ({ 2, 4, true });
            showAtEachSize (
                e,
                [&] (juce::Point<int> size, bool roll)
                {
                    EXPECT_EQ (parts (e).meterBox.getText(), meter.toString());
                    EXPECT_EQ (parts (e).tempoField.getText(), "97.5");
                    if (dir.isNotEmpty())
                    {
                        const auto prefix = "editor-" + juce::String (meter.numerator) + "-" + juce::String (meter.denominator);
                        ASSERT_TRUE (saveScreenshot (e.createComponentSnapshot (e.getLocalBounds()), dir, prefix, trackCount, size, roll));
                    }
                });
        }
}
