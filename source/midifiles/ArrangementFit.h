#pragma once

#include "engine/SongTiming.h"
#include "midifiles/ClipData.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace brevora::ArrangementFit
{
// What fitting imported clips into the editor's tracks and timeline changed.
struct Report
{
    int clipsAboveLastTrack = 0; // on tracks the editor does not have: left out
    int notesAboveLastTrack = 0;
    int clipsPastEnd = 0; // starting at or after the timeline's end: left out
    int notesOfClipsPastEnd = 0;
    int clipsCut = 0;      // reaching over the end: cut there
    int notesAfterEnd = 0; // in cut clips: left out
    int notesCut = 0;      // in cut clips, running over the end: they end there
    // Controller events of the clips left out, and at or after the end of
    // cut clips: left out with them.
    int controlsAboveLastTrack = 0;
    int controlsOfClipsPastEnd = 0;
    int controlsAfterEnd = 0;

    bool changedAnything() const noexcept { return clipsAboveLastTrack + clipsPastEnd + clipsCut > 0; }

    // One line for each kind of change, for a log or a message; none when
    // nothing changed. The end is told as the bar it falls in, of `timing`.
    juce::StringArray describe (int lastTrack, int endQuarter, const SongTiming& timing = {}) const;
};

// Leaves out the clips above `lastTrack` and those that start at or after
// `endQuarter`, and cuts the others at `endQuarter`: the notes after it are
// left out (so are controller events at or after it), the notes running over
// it end there. So every clip that comes in can be seen, reached and played.
Report fit (std::vector<ClipData>& clips, int lastTrack, int endQuarter);

// Cuts the clip to `lengthQ` quarters, leaving out the notes that would
// start at or after its end (those that start inside keep their length) and
// the controller events there. Returns how many notes were left out;
// `controlsLeftOut`, when given, receives how many events were.
int keepNotesStartingWithin (ClipData& clip, int lengthQ, int* controlsLeftOut = nullptr);

// The clip re-based on the start of the bar (of `timing`, the file's) of its
// first note (or controller event, when one comes first): its notes and
// events keep their times within that bar, counted from the clip's start, and
// the length covers them from there; startQ is the whole quarter at or before
// that bar's start. A clip dropped somewhere keeps how its music sits in the bar.
ClipData fromBarOfFirstNote (const ClipData& clip, const SongTiming& timing = {});
} // namespace brevora::ArrangementFit
