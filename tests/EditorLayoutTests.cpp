#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <typeinfo>

using namespace brevora;
using namespace brevora::test;
using R = juce::Rectangle<int>;

TEST (EditorLayout, WorkedExampleAt1100By600)
{
    EditorHarness h;
    auto& e = *h.editor;

    EXPECT_EQ (e.getWidth(), 1100);
    EXPECT_EQ (e.getHeight(), 600);
    EXPECT_EQ (parts (e).tracks.size(), 4u);
    EXPECT_EQ (parts (e).currentTool, EditTool::Select);
    EXPECT_TRUE (parts (e).selectButton.getToggleState());
    EXPECT_EQ (parts (e).gridBox.getText(), "1/16");
    EXPECT_EQ (parts (e).visibleBars, 32);
    EXPECT_EQ (parts (e).scrollOffset, 0);

    const std::pair<const char*, std::pair<R, R>> cases[] = {
        // Every pixel between the toolbar and the band under the grid goes to
        // the lanes: 215 here, the 4 lanes 200 of them.
        { "grid", { parts (e).gridArea, R (210, 130, 880, 215) } },
        { "clip container", { parts (e).clipContainer.getBounds(), R (210, 130, 880, 215) } },
        { "+ Track", { parts (e).addTrackButton.getBounds(), R (10, 15, 90, 30) } },
        { "- Track", { parts (e).removeTrackButton.getBounds(), R (110, 15, 90, 30) } },
        { "transport", { parts (e).player->getBounds(), R (220, 15, 140, 30) } },
        { "Select", { parts (e).selectButton.getBounds(), R (220, 80, 70, 30) } },
        { "Draw", { parts (e).drawButton.getBounds(), R (305, 80, 70, 30) } },
        { "Drag", { parts (e).dragButton.getBounds(), R (390, 80, 70, 30) } },
        { "Resize", { parts (e).resizeButton.getBounds(), R (475, 80, 70, 30) } },
        { "Delete", { parts (e).deleteButton.getBounds(), R (560, 80, 70, 30) } },
        { "DRAG MIDI", { parts (e).dragMidiButton.getBounds(), R (645, 80, 90, 30) } },
        { "Q:", { parts (e).gridLabel.getBounds(), R (745, 80, 25, 30) } },
        { "grid menu", { parts (e).gridBox.getBounds(), R (775, 80, 85, 30) } },
        { "-", { parts (e).zoomOutButton.getBounds(), R (750, 10, 30, 30) } },
        { "+", { parts (e).zoomInButton.getBounds(), R (790, 10, 30, 30) } },
        { "Save MIDI", { parts (e).saveMidiButton.getBounds(), R (830, 10, 100, 30) } },
        { "Load MIDI", { parts (e).loadMidiButton.getBounds(), R (940, 10, 100, 30) } },
        { "scroll bar", { parts (e).timelineScrollBar.getBounds(), R (210, 345, 880, 15) } },
        { "track 1", { e.getLocalArea (parts (e).tracks[0].get(), parts (e).tracks[0]->getLocalBounds()), R (10, 130, 180, 50) } },
        { "track 4", { e.getLocalArea (parts (e).tracks[3].get(), parts (e).tracks[3]->getLocalBounds()), R (10, 280, 180, 50) } },
    };
    EXPECT_FALSE (parts (e).trackScrollBar.isVisible()); // the 4 lanes fit
    for (const auto& [name, bounds] : cases)
        EXPECT_EQ (bounds.first, bounds.second) << name;

    // The timeline's width is on the clips' own scale (6.875 pixels a
    // quarter): 33 bars are 907 pixels, so the last bar is reached by
    // scrolling 27 pixels.
    EXPECT_EQ (arrangementOf (e).getPixelsPerQuarter(), 6);
    EXPECT_EQ (arrangementOf (e).getTimelineWidth(), 907);

    // Undo and redo cover none of the other controls (those of the toolbar,
    // and the window's other parts but the two that span it as layers).
    auto controls = parts (e).toolbar.getChildren();
    for (auto* child : e.getChildren())
        if (child != &parts (e).toolbar && child != &parts (e).view)
            controls.add (child);
    for (auto* extra : { &parts (e).undoButton, &parts (e).redoButton })
        for (auto* child : controls)
            if (child != extra && child->isVisible())
            {
                EXPECT_FALSE (extra->getBounds().intersects (child->getBounds()))
                    << child->getName() << " " << child->getBounds().toString();
            }
}

TEST (EditorLayout, NarrowWindowStacksTheFileButtons)
{
    EditorHarness h;
    auto& e = *h.editor;
    e.setSize (560, 600);
    EXPECT_EQ (parts (e).saveMidiButton.getBounds(), R (290, 10, 90, 30));
    EXPECT_EQ (parts (e).loadMidiButton.getBounds(), R (290, 45, 90, 30));
    e.setSize (570, 600); // W - 250 = 320: side by side again
    EXPECT_EQ (parts (e).saveMidiButton.getBounds(), R (300, 10, 100, 30));
    EXPECT_EQ (parts (e).loadMidiButton.getBounds(), R (410, 10, 100, 30));
}

TEST (EditorLayout, ZoomLimitsAndScrollRange)
{
    EditorHarness h;
    auto& e = *h.editor;
    for (int i = 0; i < 31; ++i)
        parts (e).zoomInButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (parts (e).visibleBars, 1);
    arrangementOf (e).zoomIn();
    EXPECT_EQ (parts (e).visibleBars, 1);

    parts (e).visibleBars = 32;
    arrangementOf (e).zoomOut();
    EXPECT_EQ (parts (e).visibleBars, 33);
    arrangementOf (e).zoomOut();
    EXPECT_EQ (parts (e).visibleBars, 33);

    // 8 bars across 880 pixels: 27.5 pixels a quarter, 3630 in all, scrollable to 2750.
    parts (e).visibleBars = 8;
    e.resized();
    EXPECT_EQ (arrangementOf (e).getPixelsPerQuarter(), 27);
    EXPECT_EQ (arrangementOf (e).getTimelineWidth(), 3630);
    parts (e).timelineScrollBar.setCurrentRangeStart (5000.0);
    pumpMessages (50);
    EXPECT_EQ (parts (e).scrollOffset, 2750);
    // Scrolled to the end, the last quarter's right edge is the grid's.
    EXPECT_EQ (arrangementOf (e).xOfQuarter (arrangementOf (e).timelineQuarters()), parts (e).gridArea.getWidth());
}

TEST (EditorLayout, PixelsPerQuarterAndSnapping)
{
    EditorHarness h;
    auto& e = *h.editor;

    struct SnapCase
    {
        int gridId, ticks, expected;
    };
    const SnapCase snaps[] = {
        { 5, 960, 1280 }, { 5, 1920, 1920 }, { 3, 1000, 960 }, { 3, 1080, 1200 }, { 3, 0, 0 },     { 3, -100, 0 },
        { 3, -359, 0 },   { 3, -361, -240 }, { 1, 479, 0 },    { 1, 480, 960 },   { 0, 130, 240 }, { 7, 80, 160 },
    };
    for (const auto& s : snaps)
    {
        parts (e).gridBox.setSelectedId (s.gridId, juce::dontSendNotification);
        EXPECT_EQ (arrangementOf (e).snapTicksToGrid (s.ticks), s.expected) << "grid " << s.gridId << " ticks " << s.ticks;
    }

    // Whole quarters snap back to themselves with every step.
    for (int id = 1; id <= 7; ++id)
    {
        parts (e).gridBox.setSelectedId (id, juce::dontSendNotification);
        for (int q = 0; q < 132; ++q)
            ASSERT_EQ (arrangementOf (e).snapTicksToGrid (q * 960) / 960, q) << "grid " << id;
    }

    const std::tuple<int, int, int> ppq[] = { { 32, 1100, 6 }, { 1, 1100, 220 }, { 33, 800, 4 }, { 8, 2000, 55 } };
    for (const auto& [bars, width, expected] : ppq)
    {
        parts (e).visibleBars = bars;
        e.setSize (width, 600);
        EXPECT_EQ (arrangementOf (e).getPixelsPerQuarter(), expected) << bars << " bars at " << width;
    }
}

TEST (EditorLayout, TracksScrollInsteadOfGrowingTheWindow)
{
    EditorHarness h;
    auto& e = *h.editor;

    for (int i = 0; i < 20; ++i)
        headersOf (e).addTrack();
    EXPECT_EQ (parts (e).tracks.size(), 16u);
    EXPECT_EQ (e.getHeight(), 600); // the window keeps its size: the lanes scroll
    EXPECT_EQ (parts (e).tracks[15]->channelLabel.getText(), "Ch 16");
    EXPECT_EQ (parts (e).tracks[0]->channelLabel.getText(), "Ch 1");
    ASSERT_TRUE (parts (e).trackScrollBar.isVisible());
    EXPECT_EQ (parts (e).gridArea, R (210, 130, 866, 215)); // the scroll bar takes the right edge
    EXPECT_EQ (parts (e).trackScrollBar.getBounds(), R (1076, 130, 14, 215));

    // Scrolled to the end, the last track's header and lane line up at the
    // grid's bottom, under the toolbar; the score panel stays where it was.
    parts (e).trackScrollBar.setCurrentRangeStart (1.0e9, juce::sendNotificationSync);
    EXPECT_EQ (arrangementOf (e).getTrackScroll(), 16 * 50 - 215);
    auto* last = arrangementOf (e).addClip (16, 0, 4);
    const auto lastHeader = e.getLocalArea (parts (e).tracks[15].get(), parts (e).tracks[15]->getLocalBounds());
    EXPECT_EQ (lastHeader.getBottom(), parts (e).gridArea.getBottom());
    EXPECT_EQ (e.getLocalArea (last, last->getLocalBounds()).getY(), lastHeader.getY() + 6);
    EXPECT_EQ (parts (e).scorePanel->getY(), parts (e).gridArea.getBottom() + 45);

    // Drawing on a scrolled lane lands on that lane's track.
    arrangementOf (e).setTool (EditTool::Draw);
    h.gesture ({ h.xOf (8), parts (e).gridArea.getBottom() - 60 }, { { h.xOf (10), parts (e).gridArea.getBottom() - 60 } });
    EXPECT_EQ (h.arrangement().back(), (EditorHarness::Clip { 15, 8, 2 }));

    // A taller window shows more lanes; one that holds them all scrolls none.
    e.setSize (1100, 1200);
    EXPECT_EQ (arrangementOf (e).getTrackScroll(), 0);
    EXPECT_FALSE (parts (e).trackScrollBar.isVisible());

    for (int i = 0; i < 20; ++i)
        headersOf (e).removeTrack();
    EXPECT_EQ (parts (e).tracks.size(), 1u);

    // The instrument menu: 24 entries, "Piano" chosen.
    auto& menu = parts (e).tracks[0]->instrumentBox;
    EXPECT_EQ (menu.getNumItems(), 24);
    EXPECT_EQ (menu.getText(), "Piano");
    EXPECT_EQ (menu.getItemText (21), "Organo");
    EXPECT_EQ (menu.getItemText (23), "Mandolino");
    EXPECT_EQ (menu.getTextWhenNothingSelected(), "Select instrument");
}

TEST (EditorLayout, ClipsOutsideTheLanesUseTheNearestLane)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* low = arrangementOf (e).addClip (0, 0, 4);
    auto* high = arrangementOf (e).addClip (9, 8, 4);
    auto* onFour = arrangementOf (e).addClip (4, 16, 4);
    EXPECT_EQ (low->getY(), 6);
    EXPECT_EQ (high->getY(), 150 + 6);

    // Removing track 4 takes its clip with it; undoing brings it back in lane 4.
    const auto onFourId = onFour->clipId();
    headersOf (e).removeTrack();
    ASSERT_EQ (parts (e).clips.size(), 2u);
    EXPECT_EQ (arrangementOf (e).findClip (onFourId), nullptr);
    arrangementOf (e).undo();
    ASSERT_NE (arrangementOf (e).findClip (onFourId), nullptr);
    EXPECT_EQ (arrangementOf (e).findClip (onFourId)->getY(), 150 + 6);

    // Clip bounds follow the grid's exact scale: 6.875 pixels a quarter.
    EXPECT_EQ (arrangementOf (e).findClip (onFourId)->getBounds(), R (110, 156, 27, 38));
}

namespace
{
// Every control a user can reach under `root`, with the part of it that shows
// (its bounds cut by its parents'), in root's coordinates. Containers are not
// controls; what they hold is. Transient overlays that take no clicks are left
// out.
std::vector<std::pair<juce::Component*, R>> shownControls (juce::Component& root)
{
    std::vector<std::pair<juce::Component*, R>> out;
    std::function<void (juce::Component&, R)> visit = [&] (juce::Component& c, R clip)
    {
        for (auto* child : c.getChildren())
        {
            if (!child->isVisible())
                continue;
            const auto bounds = root.getLocalArea (&c, child->getBounds());
            const auto shown = bounds.getIntersection (clip);
            const bool control = dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr ||
                                 dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr ||
                                 dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::ScrollBar*> (child) != nullptr ||
                                 dynamic_cast<juce::TextEditor*> (child) != nullptr ||
                                 (dynamic_cast<juce::Label*> (child) != nullptr && child->getParentComponent() != nullptr &&
                                  dynamic_cast<juce::ComboBox*> (child->getParentComponent()) == nullptr);
            bool clicksSelf = false, clicksChildren = false;
            child->getInterceptsMouseClicks (clicksSelf, clicksChildren);
            if (control && clicksSelf)
            {
                if (!shown.isEmpty())
                    out.emplace_back (child, bounds);
                continue;
            }
            visit (*child, shown);
        }
    };
    visit (root, root.getLocalBounds());
    return out;
}

// What is wrong with the controls at this size: one off the window, or two
// over each other (controls scrolled partly out of their area are cut to it).
std::string layoutFaults (juce::Component& root)
{
    std::ostringstream faults;
    const auto controls = shownControls (root);
    const auto name = [] (juce::Component* c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (c))
            return b->getButtonText().toStdString();
        return c->getName().toStdString() + "(" + typeid (*c).name() + ")";
    };
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& [a, boundsA] = controls[i];
        if (!root.getLocalBounds().contains (boundsA))
            faults << name (a) << " " << boundsA.toString() << " leaves the window; ";
        for (size_t j = i + 1; j < controls.size(); ++j)
        {
            const auto& [b, boundsB] = controls[j];
            const auto clipA =
                boundsA.getIntersection (root.getLocalArea (a->getParentComponent(), a->getParentComponent()->getLocalBounds()));
            const auto clipB =
                boundsB.getIntersection (root.getLocalArea (b->getParentComponent(), b->getParentComponent()->getLocalBounds()));
            if (clipA.intersects (clipB))
                faults << name (a) << " " << boundsA.toString() << " and " << name (b) << " " << boundsB.toString() << " overlap; ";
        }
    }
    return faults.str();
}
} // namespace

// At every size the editor allows, up to 1920 x 1200, with 4 and with 16
// tracks, in the arrangement and in the piano roll: every control shows whole
// inside the window and none covers another.
TEST (EditorLayout, NoControlOverlapsAnotherAtAnySize)
{
    for (const int trackCount : { 4, 16 })
    {
        EditorHarness h;
        auto& e = *h.editor;
        parts (e).syncButton.setVisible (true); // shown in the plug-in formats
        while ((int) parts (e).tracks.size() < trackCount)
            headersOf (e).addTrack();
        auto* clip = arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
        for (const bool pianoRoll : { false, true })
        {
            if (pianoRoll)
                rollsOf (e).open (clip);
            juce::Component& view = pianoRoll ? static_cast<juce::Component&> (*parts (e).pianoRoll) : e;
            for (int width = ArrangementGeometry::MinEditorWidth; width <= 1920; width += 28)
                for (int height = ArrangementGeometry::MinEditorHeight; height <= 1200; height += 36)
                {
                    e.setSize (width, height);
                    // Scrolled half way, so that lanes cut at the edges show too.
                    parts (e).trackScrollBar.setCurrentRangeStart (trackCount * 25.0, juce::sendNotificationSync);
                    const auto faults = layoutFaults (view);
                    ASSERT_EQ (faults, "") << trackCount << " tracks, " << (pianoRoll ? "piano roll" : "arrangement") << ", " << width
                                           << " x " << height;
                }
        }
    }
}
