#pragma once

#include "engine/Arrangement.h"
#include "engine/MidiNote.h"
#include "engine/SongEdit.h"
#include "engine/StepChords.h"
#include "pianoroll/PianoRollGeometry.h"

#include <optional>
#include <vector>

namespace brevora
{
// Step input in the piano roll: the step cursor, a tick of the clip from its
// start, and the chords played while stopped going in at it, one grid step
// long, the cursor moving on by a step after each.
class PianoRollStepInput
{
public:
    int cursor() const noexcept { return cursorTick; }
    // At `tick`, within the clip (0 .. clipTicks); false when it stays where it is.
    bool setCursor (int tick, int clipTicks);
    // By grid steps, within the clip (it stays where it is when it lies past
    // the clip's end already); false when it does not move.
    bool moveCursor (int gridSteps, int gridTicks, int clipTicks);
    // A shorter clip takes the cursor along: it stays inside the clip.
    void keepWithin (int clipTicks) noexcept { cursorTick = std::min (cursorTick, clipTicks); }
    // The x of the cursor over the grid, when it lies in view.
    std::optional<float> cursorX (const PianoRollGeometry& geo) const;

    // The edit ("Step input") that puts the chord's notes in at the cursor,
    // `step` ticks long, with the clip's `notes`, on the clip as `song` holds
    // it. A clip the notes reach past grows by whole bars when it has room;
    // otherwise there is no edit and pastTheEnd says why. No edit either
    // when the song has no room for more notes.
    struct Entry
    {
        std::optional<SongEdit> edit;
        bool pastTheEnd = false;
    };
    Entry chordEntry (
        const Arrangement& song, uint64_t clipId, const std::vector<MidiNote>& notes, const StepChords::Chord& chord, int step) const;
    // The chord went in: the cursor moves on by its step.
    void chordEntered (int step) noexcept { cursorTick = PianoRollGeometry::clampToInt ((int64_t) cursorTick + step); }

private:
    int cursorTick = 0;
};
} // namespace brevora
