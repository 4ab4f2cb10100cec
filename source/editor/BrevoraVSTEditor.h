#pragma once

#include "engine/BrevoraVSTProcessor.h"
#include "engine/Player.h"
#include "engine/ScoreComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brevora
{
// The plug-in's window. It owns the arrangement (the clip components) and
// publishes a playback snapshot to the processor after every change.
class BrevoraVSTEditor : public juce::AudioProcessorEditor
{
public:
    explicit BrevoraVSTEditor (BrevoraVSTProcessor& owner);
    ~BrevoraVSTEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Adds a clip to the arrangement and publishes the change.
    ScoreComponent* addClip (int track, int startQ, int lengthQ, std::vector<MidiNote> notes = {});
    // Removes one clip (destroying it) and publishes the change.
    void removeClip (ScoreComponent* clip);
    // Removes every clip and publishes the change.
    void clearClips();

    bool clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const noexcept;

    // Hands the audio thread a fresh copy of the arrangement. Every path that
    // changes clips or notes ends here.
    void publishPlaybackSnapshot();

    ClipList clips;
    BrevoraVSTProcessor& processorRef;
    juce::Component clipContainer;
    std::unique_ptr<Player> player;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoraVSTEditor)
};
} // namespace brevora
