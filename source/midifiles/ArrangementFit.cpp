#include "midifiles/ArrangementFit.h"

#include "engine/Counted.h"

#include "engine/ArrangementConstants.h"

#include <algorithm>

namespace brevora::ArrangementFit
{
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
            continue;
        }
        if (clip.startQ >= endQuarter)
        {
            ++report.clipsPastEnd;
            report.notesOfClipsPastEnd += (int) clip.notes.size();
            continue;
        }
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

ClipData fromBarOfFirstNote (const ClipData& clip)
{
    if (clip.notes.empty())
        return clip;

    constexpr int ticksPerBar = 4 * TicksPerQuarter;
    int first = clip.notes.front().startTick;
    int64_t last = 0;
    for (const auto& n : clip.notes)
        first = std::min (first, n.startTick);
    const auto firstAbsolute = (int64_t) clip.startQ * TicksPerQuarter + first;
    const auto shift = (int) (firstAbsolute % ticksPerBar) - first; // added to every note

    ClipData rebased = clip;
    for (auto& n : rebased.notes)
    {
        n.startTick += shift;
        last = std::max (last, (int64_t) n.startTick + n.lengthTicks);
    }
    rebased.startQ = (int) (firstAbsolute / ticksPerBar * 4);
    rebased.lengthQ = (int) std::max<int64_t> (1, (last + TicksPerQuarter - 1) / TicksPerQuarter);
    return rebased;
}

juce::StringArray Report::describe (int lastTrack, int endQuarter) const
{
    juce::StringArray lines;
    const auto end = "the timeline's end (bar " + juce::String (endQuarter / 4) + ")";

    if (clipsAboveLastTrack > 0)
        lines.add (counted (clipsAboveLastTrack, "clip", "clips") + " on tracks above " + juce::String (lastTrack) + " left out (" +
                   counted (notesAboveLastTrack, "note", "notes") + "): the editor has " + juce::String (lastTrack) + " tracks.");
    if (clipsPastEnd > 0)
        lines.add (counted (clipsPastEnd, "clip", "clips") + " starting after " + end + " left out (" +
                   counted (notesOfClipsPastEnd, "note", "notes") + ").");
    if (clipsCut > 0)
        lines.add (counted (clipsCut, "clip", "clips") + " cut at " + end + ": " + counted (notesAfterEnd, "note", "notes") +
                   " after it left out, " + counted (notesCut, "note", "notes") + " shortened to end there.");
    return lines;
}
int keepNotesStartingWithin (ClipData& clip, int lengthQ)
{
    const auto endTick = (int64_t) lengthQ * TicksPerQuarter;
    const auto before = clip.notes.size();
    clip.notes.erase (
        std::remove_if (clip.notes.begin(), clip.notes.end(), [endTick] (const MidiNote& n) { return n.startTick >= endTick; }),
        clip.notes.end());
    clip.lengthQ = lengthQ;
    return (int) (before - clip.notes.size());
}
} // namespace brevora::ArrangementFit
