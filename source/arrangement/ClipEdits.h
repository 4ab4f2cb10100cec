#pragma once

#include "arrangement/ClipClipboard.h"
#include "engine/ArrangementRules.h"
#include "engine/ShownSong.h"
#include "widgets/WindowMessages.h"

namespace brevora
{
class ArrangementView;
class TransportBar;

// Copy, cut, paste and duplicate of the arrangement's selected clips, each one
// undoable step. A paste or duplicate that would overlap a clip or leave the
// tracks or the timeline is refused as a whole, and the user told; what is
// added becomes the selection and is scrolled into sight. False when there
// was nothing to do (no selection, an empty clipboard).
class ClipEdits
{
public:
    ClipEdits (ArrangementView& view, ShownSong& shown, TransportBar& transport, const WindowMessages& messages);

    bool copySelected();
    bool cutSelected();
    // The copied clips with their first at the playhead's quarter and their
    // top track on the selected clip's track (their own without a selection).
    bool paste();
    // A copy of the selected clips right after the selection's end.
    bool duplicateSelected();

private:
    ArrangementView& view;
    ShownSong& shown;
    TransportBar& transport;
    const WindowMessages& messages;
    ClipClipboard clipboard;

    // Adds the clips as one undoable step and selects them, unless any would
    // overlap a clip or leave the tracks or the timeline (noPlace), or the
    // arrangement would hold more than it keeps (noRoom).
    ArrangementRules::Placing addAsOneStep (const juce::String& name, const std::vector<ClipRecord>& added);
    void reportRefused (ArrangementRules::Placing result, const juce::String& title, const juce::String& noPlace);
};
} // namespace brevora
