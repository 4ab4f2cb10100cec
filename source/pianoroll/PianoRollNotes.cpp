/*
 * Holds the notes and controller points being edited and does the selection and copy arithmetic on
 * them. Each note is owned through its own pointer, so the raw pointers in selectedNote and
 * selection stay good while the list grows, and they must be dropped before a note is destroyed.
 * Copying stores plain values, which outlive the notes they came from. Pasting and duplicating
 * share placedTogether(), which only computes the moved copies, and add() puts them in.
 */
#include "pianoroll/PianoRollNotes.h"
#include "pianoroll/PianoRollGeometry.h"
#include "pianoroll/PianoRollPainter.h"

#include <algorithm>
#include <climits>

namespace brevora
{
std::vector<MidiNote> PianoRollNotes::copyOfNotes() const
{
    std::vector<MidiNote> copies;
    copies.reserve (notes.size());
    for (const auto& n : notes)
        copies.push_back (*n);
    return copies;
}

void PianoRollNotes::replace (const std::vector<MidiNote>& clipNotes, const std::vector<ControlEvent>& clipControls)
{
    // Both selections are emptied before the notes are destroyed, so no pointer to a freed note
    // remains.
    selectedNote = nullptr;
    selection.clear(); // the notes it points to go
    notes.clear();
    notes.reserve (clipNotes.size());
    for (const auto& n : clipNotes)
        notes.push_back (std::make_unique<MidiNote> (n));
    controls = ControlLaneEdits::pointsOf (clipControls);
}

bool PianoRollNotes::holds (const MidiNote* note) const noexcept
{
    // Compares addresses without reading through the pointer, so it can be asked about a note that
    // may already be gone. Null gives false.
    return std::any_of (notes.begin(), notes.end(), [note] (const auto& n) { return n.get() == note; });
}

bool PianoRollNotes::erase (const MidiNote* note)
{
    const auto it = std::find_if (notes.begin(), notes.end(), [note] (const auto& n) { return n.get() == note; });
    if (it == notes.end())
        return false;
    // The note leaves both selections while it still exists; the erase further down destroys it.
    if (selectedNote == note)
        selectedNote = nullptr;
    selection.erase (std::remove (selection.begin(), selection.end(), note), selection.end());
    notes.erase (it);
    return true;
}

std::vector<MidiNote*> PianoRollNotes::add (const std::vector<MidiNote>& placedNotes, const std::vector<ControlEvent>& placedControls)
{
    std::vector<MidiNote*> added;
    for (const auto& n : placedNotes)
    {
        notes.push_back (std::make_unique<MidiNote> (n));
        // The address belongs to the note, not to its slot in the vector, so it survives later
        // additions that make the vector reallocate.
        added.push_back (notes.back().get());
    }
    ControlLaneEdits::selectNone (controls);
    for (const auto& c : placedControls)
        controls.push_back ({ c, true });
    ControlLaneEdits::sortByTick (controls);
    return added;
}

bool PianoRollNotes::isSelected (const MidiNote* note) const noexcept { return PianoRollView::isSelected (note, selectedNote, selection); }

std::vector<MidiNote*> PianoRollNotes::selectedGroup() const
{
    if (!selection.empty())
        return selection;
    if (selectedNote != nullptr)
        return { selectedNote };
    return {};
}

std::vector<MidiNote*> PianoRollNotes::all() const
{
    std::vector<MidiNote*> every;
    every.reserve (notes.size());
    for (const auto& n : notes)
        every.push_back (n.get());
    return every;
}

void PianoRollNotes::selectOnly (const std::vector<MidiNote*>& chosen)
{
    // A single chosen note lives in selectedNote alone, and the group is filled only from two up.
    // selectedNote is the first as passed in, which need not be first in address order.
    selection = chosen.size() >= 2 ? chosen : std::vector<MidiNote*> {};
    // Kept in address order, so that painting many notes asks in log time.
    std::sort (selection.begin(), selection.end(), std::less<const MidiNote*>());
    selectedNote = chosen.empty() ? nullptr : chosen.front();
}

bool PianoRollNotes::anySelected() const noexcept
{
    return selectedNote != nullptr || !selection.empty() || ControlLaneEdits::anySelected (controls);
}

NoteGroupEdits::Span PianoRollNotes::selectionSpan (int gridTicks) const
{
    const auto group = copiesOf (selectedGroup());
    const auto points = selectedControls();
    if (points.empty())
        return NoteGroupEdits::spanOf (group);
    // Starts inside out, so that without notes the first point sets both ends.
    NoteGroupEdits::Span span { INT_MAX, INT_MIN };
    if (!group.empty())
        span = NoteGroupEdits::spanOf (group);
    const int64_t step = std::max (1, gridTicks);
    for (const auto& c : points)
    {
        span.start = std::min (span.start, c.tick);
        // The end is the next grid line after the point. With a grid of 240, a point at 250 ends
        // at 480, and one exactly on 480 ends at 720. The 64-bit step keeps the product from
        // overflowing before it is clamped.
        span.end = std::max (span.end, PianoRollGeometry::clampToInt ((c.tick / step + 1) * step));
    }
    return span;
}

bool PianoRollNotes::copySelection()
{
    const auto group = selectedGroup();
    auto points = selectedControls();
    // Copying with nothing selected leaves the earlier copies in place.
    if (group.empty() && points.empty())
        return false;
    copiedNotes = copiesOf (group);
    copiedControls = std::move (points);
    return true;
}

PianoRollNotes::Placed PianoRollNotes::copiesAt (int at, const NoteGroupEdits::Limits& limits) const
{
    return placedTogether (copiedNotes, copiedControls, at, limits);
}

PianoRollNotes::Placed PianoRollNotes::selectionAt (int at, const NoteGroupEdits::Limits& limits) const
{
    return placedTogether (copiesOf (selectedGroup()), selectedControls(), at, limits);
}

PianoRollNotes::Placed PianoRollNotes::placedTogether (const std::vector<MidiNote>& fromNotes,
                                                       const std::vector<ControlEvent>& fromControls,
                                                       int at,
                                                       const NoteGroupEdits::Limits& limits)
{
    Placed placed;
    int first = INT_MAX;
    for (const auto& n : fromNotes)
        first = std::min (first, n.startTick);
    for (const auto& c : fromControls)
        first = std::min (first, c.tick);
    // No note or point lowered the start, so there is nothing to move and the result is empty.
    if (first == INT_MAX)
        return placed;
    // One offset for notes and points keeps them aligned. With notes from 480, a point at 240 and
    // `at` 960, the offset is 720: the point lands on 960 and the notes on 1200.
    const int64_t offset = (int64_t) at - first;
    if (!fromNotes.empty())
        placed.notes =
            NoteGroupEdits::placedAt (fromNotes, PianoRollGeometry::clampToInt (NoteGroupEdits::spanOf (fromNotes).start + offset), limits);
    for (auto c : fromControls)
    {
        const int64_t tick = c.tick + offset;
        // The clip's end is exclusive: a point landing exactly on clipTicks is left out.
        if (tick < 0 || tick >= limits.clipTicks)
            continue;
        c.tick = (int) tick;
        placed.controls.push_back (c.clamped());
    }
    return placed;
}

std::vector<MidiNote> PianoRollNotes::copiesOf (const std::vector<MidiNote*>& group)
{
    std::vector<MidiNote> copies;
    for (const auto* n : group)
        copies.push_back (*n);
    // Selections arrive in address order, which says nothing about time. The stable sort leaves
    // notes that start together in the order they came.
    std::stable_sort (copies.begin(), copies.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
    return copies;
}
} // namespace brevora
