#include "pianoroll/PianoRollStepInput.h"

#include "engine/ArrangementRules.h"

namespace brevora
{
namespace
{
    // The clip's length grown by whole bars of the song to reach `endTick`
    // (from the clip's start), or its own length when it reaches there
    // already or cannot grow that far (another clip on its track in the way,
    // or the timeline's end). A clip that ends where one of the song's bars
    // begins grows to the first quarter of a later bar's start; one that ends
    // within a bar grows by whole bars' lengths, to the next whole quarter.
    int lengthReaching (const Arrangement& song, const SongClip& clip, int64_t endTick)
    {
        const auto& r = clip.record;
        const auto& timing = song.settings.timing;
        const int64_t reached = (int64_t) r.lengthQ * TicksPerQuarter;
        if (endTick <= reached)
            return r.lengthQ;
        const int64_t startTick = (int64_t) r.startQ * TicksPerQuarter, clipEnd = startTick + reached;
        const int64_t wanted = startTick + endTick;
        const int endBar = timing.barAtTick (clipEnd);
        const bool endsAtBar = timing.firstQuarterOfBar (endBar) == r.startQ + r.lengthQ && timing.barStartTick (endBar) <= clipEnd;
        int64_t grownEnd = 0;
        if (endsAtBar)
        {
            int bar = endBar + 1;
            while ((int64_t) timing.firstQuarterOfBar (bar) * TicksPerQuarter < wanted && bar <= MaxTimelineBars)
                ++bar;
            grownEnd = timing.firstQuarterOfBar (bar);
        }
        else
        {
            const int64_t barTicks = timing.barTicks (endBar);
            const int64_t bars = (wanted - clipEnd + barTicks - 1) / barTicks;
            grownEnd = (clipEnd + bars * barTicks + TicksPerQuarter - 1) / TicksPerQuarter;
        }
        const int64_t grown = grownEnd - r.startQ;
        if (grownEnd > timing.maxTimelineQuarters() || ArrangementRules::overlaps (song, r.track, r.startQ, (int) grown, clip.id))
            return r.lengthQ;
        return (int) grown;
    }
} // namespace

bool PianoRollStepInput::setCursor (int tick, int clipTicks)
{
    const int clamped = juce::jlimit (0, clipTicks, tick);
    if (clamped == cursorTick)
        return false;
    cursorTick = clamped;
    return true;
}

bool PianoRollStepInput::moveCursor (int gridSteps, int gridTicks, int clipTicks)
{
    const int64_t next =
        juce::jlimit<int64_t> (0, std::max<int64_t> (clipTicks, cursorTick), (int64_t) cursorTick + (int64_t) gridSteps * gridTicks);
    if (next == cursorTick)
        return false;
    cursorTick = (int) next;
    return true;
}

std::optional<float> PianoRollStepInput::cursorX (const PianoRollGeometry& geo) const
{
    if (cursorTick > geo.clipTicks())
        return std::nullopt;
    const float x = geo.xOfTick (cursorTick);
    if (x < (float) geo.gridArea.getX() || x > (float) geo.gridArea.getRight())
        return std::nullopt;
    return x;
}

PianoRollStepInput::Entry PianoRollStepInput::chordEntry (
    const Arrangement& song, uint64_t clipId, const std::vector<MidiNote>& notes, const StepChords::Chord& chord, int step) const
{
    Entry entry;
    const auto* clip = song.find (clipId);
    if (clip == nullptr || !ArrangementRules::hasRoomFor (song, chord.size(), 0))
        return entry;
    const int64_t reach = (int64_t) cursorTick + step;
    auto record = clip->record;
    record.lengthQ = lengthReaching (song, *clip, reach);
    // Notes past the end of a clip that cannot grow would lie outside it:
    // unseen in the piano roll, and sounding over the next clip.
    entry.pastTheEnd = reach > (int64_t) record.lengthQ * TicksPerQuarter;
    if (entry.pastTheEnd)
        return entry;
    record.notes = notes;
    for (const auto& n : chord)
        record.notes.push_back ({ juce::jlimit (0, 127, n.pitch), cursorTick, step, juce::jlimit (1, 127, n.velocity) });

    SongEdit edit;
    edit.name = "Step input";
    edit.baseVersion = song.version;
    edit.put (clipId, std::move (record));
    entry.edit = std::move (edit);
    return entry;
}
} // namespace brevora
