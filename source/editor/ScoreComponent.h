#pragma once

#include "editor/ClipBodyImages.h"
#include "engine/MidiNote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace brevora
{
// One clip of the arrangement. The fields are the truth; the editor derives the
// component's bounds from them on its next layout. The audio thread never
// reads this component: it plays from the published playback snapshot.
class ScoreComponent : public juce::Component
{
public:
    ScoreComponent (int trackNumber, int startQuarter, int lengthQuarters);

    void paint (juce::Graphics& g) override;
    void paintNotePreview (juce::Graphics& g);

    int track;
    int startQ;
    int lengthQ;
    std::vector<MidiNote> notes;
    bool muted = false; // the clip's own mute, from its context menu

    // Drawn dimmed while it does not play (its own mute, or its track's).
    void setDimmed (bool shouldBeDimmed);
    bool isDimmed() const noexcept { return dimmed; }

    // Identifies the clip across undo and redo, which may recreate it.
    uint64_t clipId = 0;

private:
    juce::SharedResourcePointer<ClipBodyImages> bodyImages;
    bool dimmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScoreComponent)
};

using ClipList = std::vector<std::unique_ptr<ScoreComponent>>;

// Whether [startQ, startQ + lengthQ) on the track overlaps a clip of the list
// other than `ignore`. Spans are half-open: clips that only touch do not overlap.
bool clipOverlaps (const ClipList& clips, int track, int startQ, int lengthQ, const ScoreComponent* ignore) noexcept;
} // namespace brevora
