#pragma once

#include "EditorTestSupport.h"
#include "pianoroll/BandSelectGesture.h"
#include "pianoroll/DrawNoteGesture.h"
#include "pianoroll/MoveNotesGesture.h"
#include "pianoroll/PianoRollComponent.h"
#include "pianoroll/ResizeNotesGesture.h"
#include "pianoroll/VelocityDragGesture.h"
#include "pianoroll/VelocityRampGesture.h"

#include <cmath>

namespace brevora::test
{
using Notes = std::vector<MidiNote>;
// Two notes the piano roll's tests start from, a major third apart.
inline const MidiNote A { 60, 0, 480, 100 }, B { 64, 960, 480, 90 };

inline juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }

// A piano roll on the one clip of a song, laid out so that the grid is
// 960 x 600 pixels at (60, 86), under a header of one row of tools: with a
// 4-quarter clip one pixel is 4 ticks at zoom 1.
struct RollFixture
{
    Song song;
    uint64_t clipId;
    PianoRollComponent roll;

    explicit RollFixture (int startQ = 0, int lengthQ = 4, std::vector<MidiNote> notes = {})
        : clipId (*SongCommands (song).addClip ({ 1, startQ, lengthQ, std::move (notes) }))
        , roll (song, clipId)
    {
        song.clearHistory(); // the clip is where the test starts
        roll.setSize (1020, 686);
    }

    // The clip as the song holds it now.
    ClipRecord clip() const { return song.get()->find (clipId)->record; }

    int ticksPerPixel() const { return probe (roll).clipLengthQ * 960 / probe (roll).gridArea.getWidth(); }
    int xAtTick (int tick) const { return (int) std::floor (roll.geometry().xOfTick (tick)); }
    int yMidRow (int pitch) const
    {
        const float k = 12.0f * probe (roll).zoomY;
        return probe (roll).gridArea.getY() + (int) ((float) (108 - pitch) * k + k / 2 - probe (roll).scrollY);
    }
    juce::Point<int> at (int tick, int pitch) const { return { xAtTick (tick), yMidRow (pitch) }; }

    juce::MouseEvent event (juce::Point<int> p, juce::ModifierKeys mods = {}) const
    {
        return brevora::test::mouseEventFor (const_cast<PianoRollComponent&> (roll), p, mods);
    }

    void press (juce::Point<int> p) { roll.mouseDown (event (p)); }
    void drag (juce::Point<int> p) { roll.mouseDrag (event (p)); }
    void release (juce::Point<int> p) { roll.mouseUp (event (p)); }
    void click (juce::Point<int> p)
    {
        press (p);
        release (p);
    }
    void gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> path)
    {
        press (from);
        auto last = from;
        for (auto p : path)
            drag (last = p);
        release (last);
    }

    void wheel (float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        roll.mouseWheelMove (event ({ 500, 300 }, mods), details);
    }

    void setGrid (int id) { probe (roll).gridBox.setSelectedId (id, juce::dontSendNotification); }

    // The gesture running now, when it is a `Gesture`.
    template <typename Gesture>
    const Gesture* running() const
    {
        return dynamic_cast<const Gesture*> (roll.currentGesture());
    }
    template <typename Gesture>
    bool runs() const
    {
        return running<Gesture>() != nullptr;
    }
    const MidiNote* pendingNote() const { return roll.currentGesture() != nullptr ? roll.currentGesture()->pendingNote() : nullptr; }
    MidiNote* resizingNote() const { return runs<ResizeNotesGesture>() ? running<ResizeNotesGesture>()->resizingNote() : nullptr; }
    int grabTickOffset() const { return runs<MoveNotesGesture>() ? running<MoveNotesGesture>()->grabTickOffset() : 0; }
    int grabPitchOffset() const { return runs<MoveNotesGesture>() ? running<MoveNotesGesture>()->grabPitchOffset() : 0; }
};
} // namespace brevora::test
