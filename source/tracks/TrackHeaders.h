#pragma once

#include "engine/ShownSong.h"
#include "tracks/TrackComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace brevora
{
// The column of track headers left of the lanes, one per track of the song,
// scrolled with the lanes. Arm, mute, solo and the instrument go to the song
// as commands; what the headers show is read from the song.
class TrackHeaders : public juce::Component
{
public:
    explicit TrackHeaders (ShownSong& song);

    // One header per track of the song, showing its settings.
    void showSong();
    // The lanes scrolled up by this many pixels: the headers follow.
    void setScroll (int pixels);
    const std::vector<std::unique_ptr<TrackComponent>>& headers() const noexcept { return tracks; }

    // A track more (up to 16) or the last one less (at least 1), one undoable step.
    void addTrack();
    void removeTrack();
    void toggleTrackMute (int track);
    void toggleTrackSolo (int track);
    // Arming is a setting of the moment: no undo step.
    void toggleTrackArmed (int track);
    void setTrackInstrument (int track, int instrumentId);
    const TrackSettingsList& getTrackSettings() const noexcept { return shown.get().settings.tracks; }

    // The instrument menu: every instrument the song knows, in its order.
    static void fillInstrumentMenu (juce::ComboBox& box);

    // The wheel over the headers scrolls the lanes they belong to.
    std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onWheel;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    ShownSong& shown;
    std::vector<std::unique_ptr<TrackComponent>> tracks;
    int scroll = 0;

    void addHeader();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackHeaders)
};
} // namespace brevora
