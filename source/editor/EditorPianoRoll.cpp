#include "editor/BrevoraVSTEditor.h"

namespace brevora
{
void BrevoraVSTEditor::openPianoRoll (ScoreComponent* clip)
{
    if (clip == nullptr || findClip (clip->clipId()) != clip)
        return;

    // The piano roll edits the song's clip through the song's commands.
    if (pianoRoll != nullptr)
        pianoRoll->onVisibilityChanged = nullptr; // it goes now, replaced
    pianoRoll = std::make_unique<PianoRollComponent> (getSong(), clip->clipId());
    // What the user draws sounds on the clip's channel, through the engine
    // that outlives this window.
    auto& preview = processorRef.getPlaybackEngine().getPreview();
    const int channel = channelForTrack (clip->track());
    pianoRoll->onPreview = [&preview, channel] (int pitch, int velocity, double seconds)
    { preview.start (channel, pitch, velocity, seconds); };
    pianoRoll->onPreviewEnd = [&preview, channel] (int pitch) { preview.stop (channel, pitch); };
    pianoRoll->onNotice = [this] (const juce::String& title, const juce::String& text)
    {
        if (showNotice)
            showNotice (title, text);
    };
    pianoRoll->getPlayheadQ = [this] { return player != nullptr ? player->getPosition() : 0.0; };
    pianoRoll->isPlaying = [this]
    {
        const auto& engine = processorRef.getPlaybackEngine();
        return (player != nullptr && player->isPlaying()) || engine.isFollowingHost();
    };
    addAndMakeVisible (*pianoRoll);
    pianoRoll->setBounds (getLocalBounds());
    pianoRoll->toFront (true);
    // Hidden (closed, or its clip gone), it takes no more step input.
    pianoRoll->onVisibilityChanged = [this] { followPianoRollWithStepInput(); };
    followPianoRollWithStepInput();
}

void BrevoraVSTEditor::followPianoRollWithStepInput()
{
    if (!isPianoRollOpen())
    {
        processorRef.setStepInputReceiver ({});
        return;
    }
    // Held by the processor until this window clears it (when the piano roll
    // hides or the window closes): it reaches the piano roll through the
    // window, so a replaced piano roll is never called.
    processorRef.setStepInputReceiver (
        [this] (const StepChords::Chord& chord)
        {
            if (isPianoRollOpen())
                pianoRoll->enterStepChord (chord);
        });
}
} // namespace brevora
