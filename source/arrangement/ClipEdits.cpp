/*
 * Carries out the clipboard commands on the view's selection. Copy fills the clipboard with
 * records, and cut is a copy followed by a removal. Paste and duplicate both build a list of
 * records, hand it to addAsOneStep, and pass the outcome to reportRefused, which stays silent when
 * the clips fitted.
 */
#include "arrangement/ClipEdits.h"
#include "arrangement/ArrangementView.h"
#include "midifiles/MidiManager.h"
#include "transport/TransportBar.h"

namespace brevora
{
ClipEdits::ClipEdits (ArrangementView& v, ShownSong& s, TransportBar& t, const WindowMessages& m)
    : view (v)
    , shown (s)
    , transport (t)
    , messages (m)
{
}

bool ClipEdits::copySelected()
{
    const auto chosen = view.selectionInOrder();
    if (chosen.empty())
        return false;
    std::vector<ClipRecord> records;
    // Takes the placement as shown, and sets the mute flag to false, so a copy of a muted clip
    // comes back unmuted.
    for (const auto* clip : chosen)
        records.push_back ({ clip->track(), clip->startQ(), clip->lengthQ(), clip->notes(), false, clip->controls() });
    clipboard.take (records);
    return true;
}

bool ClipEdits::cutSelected()
{
    if (!copySelected())
        return false;
    view.removeClips (view.selectionInOrder());
    view.clearClipSelection();
    return true;
}

ArrangementRules::Placing ClipEdits::addAsOneStep (const juce::String& name, const std::vector<ClipRecord>& added)
{
    // Nothing in the selection is touched until the clips are in, so a refusal leaves it as it
    // was.
    const auto result = view.commands().addClips (name, added);
    if (result.result != ArrangementRules::Placing::fits)
        return result.result;

    auto& group = view.state().selectedClips;
    group.clear();
    // The command returns ids, and the selection needs the components that show them; an id
    // without a component is passed over.
    for (const auto id : result.ids)
        if (auto* clip = view.findClip (id))
            group.push_back (clip);
    // Read before the group may be emptied below: a single added clip is held by selectedClip
    // alone, with the list left empty.
    view.state().selectedClip = group.empty() ? nullptr : group.front();
    if (group.size() < 2)
        group.clear();
    view.revealClip (view.state().selectedClip);
    view.repaint();
    return ArrangementRules::Placing::fits;
}

void ClipEdits::reportRefused (ArrangementRules::Placing result, const juce::String& title, const juce::String& noPlace)
{
    using Placing = ArrangementRules::Placing;
    // Measured on a song that has moved on since, the place says nothing.
    if (result != Placing::fits && shown.getSong().version() != shown.get().version)
    {
        if (shown.onMovedOn)
            shown.onMovedOn();
    }
    else if (result == Placing::noPlace)
        messages.notice (title, noPlace);
    else if (result == Placing::noRoom)
        messages.notice (title, "Cannot add these clips: an arrangement holds " + MidiManager::limitsText() + ".");
}

bool ClipEdits::paste()
{
    if (clipboard.isEmpty())
        return false;

    const auto* selected = view.state().selectedClip;
    const int topTrack = selected != nullptr ? selected->track() : clipboard.originalTopTrack();
    // Rounded down to a whole quarter: a playhead at 9.7 pastes at quarter 9.
    const int atQ = (int) std::floor (transport.getPosition());
    const auto placed = clipboard.placedAt (topTrack, atQ);
    reportRefused (addAsOneStep (placed.size() > 1 ? "Paste clips" : "Paste clip", placed),
                   "Paste Refused",
                   "Cannot paste here - the clips would overlap others or leave the tracks or the timeline.");
    // True even after a refusal, since there was something to paste and the user has been told.
    return true;
}

bool ClipEdits::duplicateSelected()
{
    const auto chosen = view.selectionInOrder();
    if (chosen.empty())
        return false;

    // Points at the song's clips as the components hold them, so a preview placement plays no
    // part, unlike in copySelected.
    std::vector<const SongClip*> group;
    for (const auto* clip : chosen)
        group.push_back (&clip->clip());
    reportRefused (addAsOneStep (chosen.size() > 1 ? "Duplicate clips" : "Duplicate clip", ArrangementRules::duplicatesOf (group)),
                   "Duplicate Refused",
                   "Cannot duplicate here - the copies would overlap other clips or leave the timeline.");
    return true;
}
} // namespace brevora
