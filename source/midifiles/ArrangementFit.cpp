/*
 * Brings clips to the editor's bounds or to a new starting point, changing each clip's length and
 * its tick lists together. Clip starts and lengths are whole quarters while notes and controller
 * events count ticks from their clip's start, so each limit is multiplied by TicksPerQuarter
 * before it is compared with them. fit works through a whole list and tallies what it drops in a
 * Report, which describe later turns into text. The other two functions handle one clip each and
 * don't touch a Report.
 */
#include "midifiles/ArrangementFit.h"

#include "engine/Counted.h"

#include "engine/ArrangementConstants.h"

#include <algorithm>
#include <limits>

namespace brevora::ArrangementFit
{
namespace
{
    int controlsCount (const ClipData& clip) { return (int) clip.controls.size(); }

    // Leaves out the clip's controller events at or after `endTick`; returns how many.
    int keepControlsBefore (ClipData& clip, int64_t endTick)
    {
        const auto before = clip.controls.size();
        clip.controls.erase (
            std::remove_if (clip.controls.begin(), clip.controls.end(), [endTick] (const ControlEvent& e) { return e.tick >= endTick; }),
            clip.controls.end());
        return (int) (before - clip.controls.size());
    }

    // ", 3 controller events" where there were any, for the lines below.
    juce::String andControls (int count)
    {
        return count > 0 ? ", " + counted (count, "controller event", "controller events") : juce::String();
    }
} // namespace

// The tests run in order and each left-out clip is counted once: one that is both above lastTrack
// and past the end counts only as above the last track. Kept clips stay in their original order.
Report fit (std::vector<ClipData>& clips, int lastTrack, int endQuarter)
{
    Report report;
    std::vector<ClipData> kept;
    kept.reserve (clips.size());

    for (auto& clip : clips)
    {
        if (clip.track > lastTrack)
        {
            ++report.clipsAboveLastTrack;
            report.notesAboveLastTrack += (int) clip.notes.size();
            report.controlsAboveLastTrack += controlsCount (clip);
            continue;
        }
        // Whatever passes this test starts before endQuarter, so a cut below leaves a length of at
        // least one quarter.
        if (clip.startQ >= endQuarter)
        {
            ++report.clipsPastEnd;
            report.notesOfClipsPastEnd += (int) clip.notes.size();
            report.controlsOfClipsPastEnd += controlsCount (clip);
            continue;
        }
        // A clip ending exactly at endQuarter is left alone. With endQuarter 16, a clip at 14 of
        // length 4 is cut to length 2, and its endTick is 2 * TicksPerQuarter, counted from the
        // clip's start.
        if (clip.startQ + clip.lengthQ > endQuarter)
        {
            ++report.clipsCut;
            clip.lengthQ = endQuarter - clip.startQ;
            const int endTick = clip.lengthQ * TicksPerQuarter;
            const auto before = clip.notes.size();
            clip.notes.erase (
                std::remove_if (clip.notes.begin(), clip.notes.end(), [endTick] (const MidiNote& n) { return n.startTick >= endTick; }),
                clip.notes.end());
            report.notesAfterEnd += (int) (before - clip.notes.size());
            report.controlsAfterEnd += keepControlsBefore (clip, endTick);
            // This must follow the removal above: every note still here starts before endTick, so
            // a shortened note keeps at least one tick.
            for (auto& n : clip.notes)
                if (n.startTick + n.lengthTicks > endTick)
                {
                    n.lengthTicks = endTick - n.startTick;
                    ++report.notesCut;
                }
        }
        kept.push_back (std::move (clip));
    }

    clips = std::move (kept);
    return report;
}

ClipData fromBarOfFirstNote (const ClipData& clip, const SongTiming& timing)
{
    if (clip.notes.empty() && clip.controls.empty())
        return clip;

    int first = std::numeric_limits<int>::max();
    int64_t last = 0;
    for (const auto& n : clip.notes)
        first = std::min (first, n.startTick);
    for (const auto& e : clip.controls)
        first = std::min (first, e.tick);
    const auto firstAbsolute = (int64_t) clip.startQ * TicksPerQuarter + first;
    const auto barStart = timing.barStartTick (timing.barAtTick (firstAbsolute));
    // In 4/4, a clip at quarter 2 whose first note lies 3 quarters in sounds at quarter 5. Its bar
    // starts at quarter 4, so the shift is 1 - 3 = -2 quarters and the note ends up 1 quarter into
    // the clip.
    const auto shift = (int) (firstAbsolute - barStart) - first; // added to every note

    ClipData rebased = clip;
    for (auto& n : rebased.notes)
    {
        n.startTick += shift;
        last = std::max (last, (int64_t) n.startTick + n.lengthTicks);
    }
    for (auto& e : rebased.controls)
    {
        e.tick += shift;
        // An event has no length, so it counts as one tick; without that, one lying exactly on a
        // quarter line would fall at the clip's end instead of inside it.
        last = std::max (last, (int64_t) e.tick + 1);
    }
    rebased.startQ = (int) (barStart / TicksPerQuarter);
    // Rounds up to whole quarters: a last end one tick past quarter 4 gives a length of 5.
    rebased.lengthQ = (int) std::max<int64_t> (1, (last + TicksPerQuarter - 1) / TicksPerQuarter);
    return rebased;
}

juce::StringArray Report::describe (int lastTrack, int endQuarter, const SongTiming& timing) const
{
    juce::StringArray lines;
    const auto end = "the timeline's end (bar " + juce::String (timing.barsToCover ((int64_t) endQuarter * TicksPerQuarter)) + ")";

    if (clipsAboveLastTrack > 0)
        lines.add (counted (clipsAboveLastTrack, "clip", "clips") + " on tracks above " + juce::String (lastTrack) + " left out (" +
                   counted (notesAboveLastTrack, "note", "notes") + andControls (controlsAboveLastTrack) + "): the editor has " +
                   juce::String (lastTrack) + " tracks.");
    if (clipsPastEnd > 0)
        lines.add (counted (clipsPastEnd, "clip", "clips") + " starting after " + end + " left out (" +
                   counted (notesOfClipsPastEnd, "note", "notes") + andControls (controlsOfClipsPastEnd) + ").");
    // Tests the clips rather than the notes, since a clip can be cut in length without losing or
    // shortening any note.
    if (clipsCut > 0)
        lines.add (counted (clipsCut, "clip", "clips") + " cut at " + end + ": " + counted (notesAfterEnd, "note", "notes") +
                   andControls (controlsAfterEnd) + " after it left out, " + counted (notesCut, "note", "notes") +
                   " shortened to end there.");
    return lines;
}
int keepNotesStartingWithin (ClipData& clip, int lengthQ, int* controlsLeftOut)
{
    const auto endTick = (int64_t) lengthQ * TicksPerQuarter;
    const auto before = clip.notes.size();
    clip.notes.erase (
        std::remove_if (clip.notes.begin(), clip.notes.end(), [endTick] (const MidiNote& n) { return n.startTick >= endTick; }),
        clip.notes.end());
    // Set whatever the old length was, so a shorter clip is extended to lengthQ.
    clip.lengthQ = lengthQ;
    const int controls = keepControlsBefore (clip, endTick);
    if (controlsLeftOut != nullptr)
        *controlsLeftOut = controls;
    return (int) (before - clip.notes.size());
}
} // namespace brevora::ArrangementFit
