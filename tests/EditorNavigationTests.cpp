// Finding one's way in a long song: the zoom in steps of a constant factor and
// to fit the song, the mouse wheel over the arrangement and the piano roll,
// pastes that land out of sight, and one naming of pitches and bars.
#include "EditorTestSupport.h"
#include "PianoRollFixture.h"
#include "engine/NoteNames.h"
#include "score/ScoreParser.h"
#include "score/ScoreTextWriter.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
void wheel (BrevoraVSTEditor& e, juce::Point<int> at, float deltaY, juce::ModifierKeys mods = {}, float deltaX = 0.0f)
{
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    arrangementOf (e).mouseWheelMove (mouseEventFor (e, at, mods), details);
}

// The quarter under an editor x.
double quarterAt (const BrevoraVSTEditor& e, int x)
{
    const auto g = parts (e).gridArea;
    return (double) (x - g.getX() + parts (e).scrollOffset) * parts (e).view.quartersVisible() / g.getWidth();
}
} // namespace

// The zoom goes by a constant factor: from one bar to 999 in a few dozen
// steps, not a thousand; F and a double-click on the ruler fit the song.
TEST (EditorNavigation, ZoomStepsByAFactorAndFitsTheSong)
{
    EditorHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, MaxTimelineQuarters - 8, 8);
    ASSERT_EQ (arrangementOf (e).timelineBars(), MaxTimelineBars);

    parts (e).visibleBars = 1;
    int steps = 0;
    while (parts (e).visibleBars < MaxTimelineBars && steps < 1000)
    {
        const int before = parts (e).visibleBars;
        parts (e).zoomOutButton.triggerClick();
        pumpMessages (5);
        ++steps;
        EXPECT_GE (parts (e).visibleBars, before + 1);
        EXPECT_LE (parts (e).visibleBars, std::max (before + 1, before * 5 / 4));
    }
    EXPECT_EQ (parts (e).visibleBars, MaxTimelineBars);
    EXPECT_LE (steps, 35);

    // F fits the song: every clip in view from bar 1.
    parts (e).visibleBars = 4;
    e.resized();
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('f')));
    EXPECT_EQ (parts (e).visibleBars, MaxTimelineBars);
    EXPECT_EQ (parts (e).scrollOffset, 0);

    // A double-click on the ruler does the same for a shorter song.
    arrangementOf (e).clearClips();
    arrangementOf (e).addClip (2, 20, 12);
    parts (e).visibleBars = 2;
    e.resized();
    const auto g = parts (e).gridArea;
    arrangementOf (e).mouseDoubleClick (h.event ({ g.getX() + 50, g.getY() - 8 }, {}, 2));
    EXPECT_EQ (parts (e).visibleBars, 8);
}

// Over the arrangement: the wheel scrolls the tracks, Shift+wheel (or a
// sideways wheel) the time, Ctrl+wheel zooms around the pointer.
TEST (EditorNavigation, TheWheelScrollsTracksAndTimeAndZoomsAroundThePointer)
{
    EditorHarness h;
    auto& e = *h.editor;
    while (parts (e).tracks.size() < 16u)
        headersOf (e).addTrack();
    arrangementOf (e).addClip (1, 300, 8);
    const auto g = parts (e).gridArea;
    const juce::Point<int> at (g.getX() + 300, g.getY() + 100);

    wheel (e, at, -0.5f);
    EXPECT_GT (arrangementOf (e).getTrackScroll(), 0);
    EXPECT_EQ (parts (e).scrollOffset, 0);
    for (int i = 0; i < 50; ++i)
        wheel (e, at, -0.5f);
    EXPECT_EQ (arrangementOf (e).getTrackScroll(), 16 * 50 - g.getHeight()); // no further than the last lane
    for (int i = 0; i < 50; ++i)
        wheel (e, at, 0.5f);
    EXPECT_EQ (arrangementOf (e).getTrackScroll(), 0);

    wheel (e, at, -0.5f, juce::ModifierKeys::shiftModifier);
    EXPECT_GT (parts (e).scrollOffset, 0);
    EXPECT_EQ (arrangementOf (e).getTrackScroll(), 0);
    const int afterShift = parts (e).scrollOffset;
    wheel (e, at, 0.0f, {}, -0.5f); // a sideways wheel
    EXPECT_GT (parts (e).scrollOffset, afterShift);

    // Zoomed in around the pointer: the quarter under it stays under it.
    const double before = quarterAt (e, at.x);
    const int barsBefore = parts (e).visibleBars;
    wheel (e, at, 0.5f, juce::ModifierKeys::ctrlModifier);
    EXPECT_LT (parts (e).visibleBars, barsBefore);
    EXPECT_NEAR (quarterAt (e, at.x), before, 0.5);
    wheel (e, at, -0.5f, juce::ModifierKeys::ctrlModifier);
    wheel (e, at, -0.5f, juce::ModifierKeys::ctrlModifier);
    EXPECT_GT (parts (e).visibleBars, barsBefore);
    EXPECT_NEAR (quarterAt (e, at.x), before, 1.5);

    // With every lane in view, the wheel scrolls the time.
    EditorHarness few;
    parts (*few.editor).visibleBars = 8;
    few.editor->resized();
    wheel (*few.editor, at, -0.5f);
    EXPECT_EQ (arrangementOf (*few.editor).getTrackScroll(), 0);
    EXPECT_GT (parts (*few.editor).scrollOffset, 0);
}

// A paste or a duplicate that lands out of sight scrolls it into view; a
// song that shrinks takes the view back with it.
TEST (EditorNavigation, WhatLandsOutOfSightComesIntoViewAndTheViewFollowsTheSong)
{
    EditorHarness h;
    auto& e = *h.editor;
    while (parts (e).tracks.size() < 16u)
        headersOf (e).addTrack();
    auto* clip = arrangementOf (e).addClip (16, 100, 40);
    parts (e).visibleBars = 4;
    e.resized();
    parts (e).selectedClip = clip;
    ASSERT_TRUE (arrangementOf (e).duplicateSelectedClips());
    auto* copy = parts (e).selectedClip;
    ASSERT_NE (copy, clip);
    const auto shown = e.getLocalArea (copy, copy->getLocalBounds());
    EXPECT_TRUE (parts (e).gridArea.contains (shown.getTopLeft())) << shown.toString();

    // Undone, the song is short again: the view comes back inside it.
    arrangementOf (e).undo();
    arrangementOf (e).undo();
    EXPECT_LE (parts (e).scrollOffset, std::max (0, arrangementOf (e).getTimelineWidth() - parts (e).gridArea.getWidth()));
    EXPECT_EQ (arrangementOf (e).getTrackScroll(),
               std::min (arrangementOf (e).getTrackScroll(), std::max (0, 16 * 50 - parts (e).gridArea.getHeight())));
}

// One naming of pitches wherever the user reads one: middle C (60) is C4 on
// the piano roll's keyboard and in the score text, and the parser reads every
// name back to its pitch.
TEST (EditorNavigation, PitchesHaveOneNameEverywhere)
{
    const std::pair<int, const char*> named[] = { { 60, "C4" }, { 72, "C5" }, { 61, "C#4" }, { 0, "C-1" }, { 127, "G9" }, { 21, "A0" } };
    for (const auto& [pitch, name] : named)
    {
        EXPECT_EQ (NoteNames::of (pitch), name);
        EXPECT_EQ (PianoRollComponent::keyName (pitch), name);
    }
    for (int pitch = 0; pitch <= 127; ++pitch)
    {
        EXPECT_EQ (PianoRollComponent::keyName (pitch), ScoreTextWriter::noteName (pitch)) << pitch;
        EXPECT_EQ (ScoreParser::noteNameToMidi (NoteNames::of (pitch)), pitch) << pitch;
    }
}
