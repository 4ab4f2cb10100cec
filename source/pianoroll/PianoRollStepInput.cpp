#include "pianoroll/PianoRollComponent.h"

#include "engine/ArrangementRules.h"

// Step input: the step cursor, and the chords played while stopped going in
// at it.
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

void PianoRollComponent::visibilityChanged()
{
    if (onVisibilityChanged)
        onVisibilityChanged();
}

juce::Rectangle<int> PianoRollComponent::rulerArea() const
{
    return { gridArea.getX(), gridArea.getY() - PianoRollGeometry::BarLabelHeight, gridArea.getWidth(), PianoRollGeometry::BarLabelHeight };
}

void PianoRollComponent::setStepCursor (int tick)
{
    const int clamped = juce::jlimit (0, clipLengthQ * PianoRollGeometry::TicksPerQuarter, tick);
    if (clamped == stepCursor)
        return;
    stepCursor = clamped;
    repaint();
}

void PianoRollComponent::moveStepCursor (int gridSteps)
{
    const int64_t end = (int64_t) clipLengthQ * PianoRollGeometry::TicksPerQuarter;
    const int64_t next =
        juce::jlimit<int64_t> (0, std::max<int64_t> (end, stepCursor), (int64_t) stepCursor + (int64_t) gridSteps * getGridTicks());
    if (next == stepCursor)
        return;
    stepCursor = (int) next;
    repaint();
}

bool PianoRollComponent::enterStepChord (const StepChords::Chord& chord)
{
    if (closed || chord.empty() || (isPlaying && isPlaying()))
        return false;

    endGesture();
    const int step = getGridTicks();
    const int64_t reach = (int64_t) stepCursor + step;
    const auto notes = copyOfEditNotes();
    bool pastTheEnd = false;
    const bool entered = performOnClip (
        [&] (const std::shared_ptr<const Arrangement>& base)
        {
            pastTheEnd = false;
            const auto* clip = base->find (clipId);
            if (clip == nullptr || !ArrangementRules::hasRoomFor (*base, chord.size(), 0))
                return false;
            auto record = clip->record;
            record.lengthQ = lengthReaching (*base, *clip, reach);
            // Notes past the end of a clip that cannot grow would lie outside
            // it: unseen here, and sounding over the next clip.
            pastTheEnd = reach > (int64_t) record.lengthQ * TicksPerQuarter;
            if (pastTheEnd)
                return false;
            record.notes = notes;
            for (const auto& n : chord)
                record.notes.push_back ({ juce::jlimit (0, 127, n.pitch), stepCursor, step, juce::jlimit (1, 127, n.velocity) });

            SongEdit edit;
            edit.name = "Step input";
            edit.baseVersion = base->version;
            edit.put (clipId, std::move (record));
            return song.perform (edit);
        });
    if (!entered)
    {
        if (pastTheEnd)
            tell ("Step Input Refused",
                  "The chord would reach past the clip's end, and the clip cannot grow there (another clip or the timeline's end is in the "
                  "way).");
        return false;
    }
    // The new notes come in through songChanged, none of them selected.
    stepCursor = PianoRollGeometry::clampToInt (reach);
    repaint();
    return true;
}

std::optional<float> PianoRollComponent::stepCursorX() const
{
    if (stepCursor > clipLengthQ * PianoRollGeometry::TicksPerQuarter)
        return std::nullopt;
    const float x = geometry().xOfTick (stepCursor);
    if (x < (float) gridArea.getX() || x > (float) gridArea.getRight())
        return std::nullopt;
    return x;
}
} // namespace brevora
