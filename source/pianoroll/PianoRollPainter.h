#pragma once

#include "engine/MidiNote.h"
#include "engine/SongTiming.h"
#include "pianoroll/ControlPoint.h"
#include "pianoroll/ControllerLaneGeometry.h"
#include "pianoroll/NoteSpritePainter.h"
#include "pianoroll/PianoRollGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace brevora
{
// What the piano roll shows, read-only, as its painter needs it: the layout,
// the working copy of the notes with the selection, and what a running
// gesture adds (the note being drawn, the band, notes on the move).
struct PianoRollView
{
    int width = 0, height = 0;
    PianoRollGeometry geometry; // the grid's area, the clip's length, scroll and zoom
    juce::Rectangle<int> keyboardArea;
    juce::Rectangle<int> velocityLane;                   // empty while the lane is hidden
    int shownLane = -1;                                  // the velocities, or a controller's ControlEvent::lane()
    const std::vector<ControlPoint>* controls = nullptr; // in tick order
    ControllerLaneGeometry laneGeometry;
    juce::String laneLabel;
    // The value beside the pointer in a controller lane.
    bool showsReadout = false;
    juce::Point<int> readoutAt;
    int readoutValue = 0;
    int headerHeight = 0;
    int titleWidth = 0; // the title stops short of the close button
    int clipStartQ = 0;
    SongTiming timing {}; // the song's bars, which the clip's bar lines follow
    int gridTicks = 0;
    const std::vector<std::unique_ptr<MidiNote>>* notes = nullptr;
    const MidiNote* selectedNote = nullptr;
    const std::vector<MidiNote*>* selection = nullptr; // in address order
    bool notesMoving = false;                          // the selected notes are being dragged
    const MidiNote* pendingNote = nullptr;             // being drawn, not yet one of the notes
    juce::Rectangle<int> band;                         // the selection band being dragged
    std::optional<float> playheadX;
    std::optional<float> stepCursorX;

    bool isSelected (const MidiNote* note) const noexcept { return isSelected (note, selectedNote, *selection); }
    static bool isSelected (const MidiNote* note, const MidiNote* selected, const std::vector<MidiNote*>& group) noexcept
    {
        if (note == nullptr)
            return false;
        return note == selected || (!group.empty() && std::binary_search (group.begin(), group.end(), note, std::less<const MidiNote*>()));
    }
};

// Draws the piano roll from a view of it. The header, keys, grid, notes and
// velocity lane are kept as one frame until anything they show changes:
// repaints for other reasons (the transport's playhead timer repaints the
// window while it plays) then cost one opaque blit. The note being drawn, the
// playhead and the band go over the frame on every paint.
class PianoRollPainter
{
public:
    static constexpr int DefaultVelocity = 100; // shown in the plain colours

    void paint (juce::Graphics& g, const PianoRollView& view);
    // The kept frames go (a closed piano roll is never shown again).
    void forgetFrames();

    void paintKeyboard (juce::Graphics& g, const PianoRollView& view) const;
    void paintGrid (juce::Graphics& g, const PianoRollView& view) const;
    // The notes go straight into the pixels, at `scale` physical pixels per
    // component pixel.
    void paintNotes (juce::Image::BitmapData& pixels, float scale, const PianoRollView& view);
    void paintVelocityLane (juce::Image::BitmapData& pixels, float scale, const PianoRollView& view);
    // A controller's points: the value each holds until the next as a step
    // line over a filled area (from the centre for pitch bend, from the
    // bottom for the others), a dot per point, the selected ones brighter.
    void paintControllerLane (juce::Image::BitmapData& pixels, float scale, const PianoRollView& view);
    static void paintReadout (juce::Graphics& g, const PianoRollView& view);
    static void paintPendingNote (juce::Graphics& g, const PianoRollView& view);
    static void paintStepCursor (juce::Graphics& g, const PianoRollView& view, float x);

    // Bars are the song's, counted from 1: a clip starting at quarter q is in
    // the song's bar at q.
    static juce::String title (const SongTiming& timing, int clipStartQ, int clipLengthQ);
    // The label of the clip's bar lines, counted from 0 at the clip's start
    // (which is labelled with the bar it lies in).
    static juce::String barLabel (const SongTiming& timing, int clipStartQ, int bar);
    // Calls visit (line, tick) for the clip's bar lines: its start, then each
    // of the song's bar starts after it up to its end (lengthQ quarters), the
    // ticks counted from the clip's start.
    template <typename Visit>
    static void forEachBarLine (const SongTiming& timing, int clipStartQ, int clipLengthQ, Visit&& visit)
    {
        const int64_t start = (int64_t) clipStartQ * TicksPerQuarter, end = start + (int64_t) clipLengthQ * TicksPerQuarter;
        visit (0, (int64_t) 0);
        int line = 1;
        for (int bar = timing.barAtTick (start) + 1; timing.barStartTick (bar) <= end; ++bar, ++line)
            if (timing.barStartTick (bar) > start)
                visit (line, timing.barStartTick (bar) - start);
    }

private:
    juce::Image frameWork, frame; // drawn in the first, blitted from the second
    uint64_t frameKey = 0;
    NoteSpritePainter notePainter;
    std::array<std::vector<const MidiNote*>, PianoRollGeometry::NumRows> notesByRow;
    struct LaneColumn
    {
        int top;         // of the tallest bar of a note not selected
        int selectedTop; // of the tallest bar of a selected note, drawn in front
    };
    std::vector<LaneColumn> laneColumns; // the lane's bars per pixel column
    struct ControlColumn
    {
        int held = 0;       // the y of the value held at the column's end, or NoValue
        int lo = 0, hi = 0; // the step line's vertical extent in the column (lo > hi: none)
    };
    std::vector<ControlColumn> controlColumns;
    struct ControlDot
    {
        int x = 0, y = 0;
        bool selected = false;
    };
    std::vector<ControlDot> controlDots;

    static uint64_t frameKeyFor (const PianoRollView& view, float scale);
    void renderFrame (const PianoRollView& view, float scale);
};
} // namespace brevora
