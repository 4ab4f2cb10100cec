#pragma once

#include "arrangement/ClipBodyImages.h"
#include "engine/SongClip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace brevora
{
// Shows one clip of the song. The song holds the clip; this component shows
// the version it was last given, where the editor's layout puts it, or where
// a gesture in progress would put it (a preview that is view state alone).
// The audio thread never reads it: it plays from the published snapshot.
class ClipComponent : public juce::Component
{
public:
    explicit ClipComponent (SongClipPtr clipToShow);

    // A newer version of the same clip.
    void show (SongClipPtr clipToShow);
    const SongClip& clip() const noexcept { return *shown; }
    const SongClipPtr& sharedClip() const noexcept { return shown; }
    uint64_t clipId() const noexcept { return shown->id; }

    // Where it is drawn: the song's placement, or the gesture's preview.
    int track() const noexcept { return preview ? preview->track : shown->record.track; }
    int startQ() const noexcept { return preview ? preview->startQ : shown->record.startQ; }
    int lengthQ() const noexcept { return preview ? preview->lengthQ : shown->record.lengthQ; }
    const std::vector<MidiNote>& notes() const noexcept { return shown->record.notes; }
    const std::vector<ControlEvent>& controls() const noexcept { return shown->record.controls; }
    bool muted() const noexcept { return shown->record.muted; }

    void showPreview (int track, int startQ, int lengthQ);
    void endPreview();
    bool isPreviewing() const noexcept { return preview.has_value(); }

    void paint (juce::Graphics& g) override;
    void paintNotePreview (juce::Graphics& g);

    // Drawn dimmed while it does not play (its own mute, or its track's).
    void setDimmed (bool shouldBeDimmed);
    bool isDimmed() const noexcept { return dimmed; }

private:
    struct Placement
    {
        int track, startQ, lengthQ;
    };

    SongClipPtr shown;
    std::optional<Placement> preview;
    juce::SharedResourcePointer<ClipBodyImages> bodyImages;
    bool dimmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipComponent)
};

using ClipList = std::vector<std::unique_ptr<ClipComponent>>;
} // namespace brevora
