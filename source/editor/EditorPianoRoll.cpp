#include "editor/BrevoraVSTEditor.h"

namespace brevora
{
void BrevoraVSTEditor::openPianoRoll (ScoreComponent* clip)
{
    if (clip == nullptr)
        return;

    // The piano roll held before, open or hidden, goes without writing back.
    pianoRoll = std::make_unique<PianoRollComponent> (clip);
    pianoRoll->onWriteBack = [this] (ScoreComponent& c, std::vector<MidiNote> notes) { replaceClipNotes (c, std::move (notes)); };
    pianoRoll->onEdited = [this]
    {
        reportArrangementToProcessor (true);
        notifyHostOfEdit();
    };
    // What the user draws sounds on the clip's channel, through the engine
    // that outlives this window.
    auto& preview = processorRef.getPlaybackEngine().getPreview();
    const int channel = channelForTrack (clip->track);
    pianoRoll->onPreview = [&preview, channel] (int pitch, int velocity, double seconds)
    { preview.start (channel, pitch, velocity, seconds); };
    pianoRoll->onPreviewEnd = [&preview, channel] (int pitch) { preview.stop (channel, pitch); };
    pianoRoll->getPlayheadQ = [this] { return player != nullptr ? player->getPosition() : 0.0; };
    pianoRoll->isPlaying = [this]
    {
        const auto& engine = processorRef.getPlaybackEngine();
        return (player != nullptr && player->isPlaying()) || engine.isFollowingHost();
    };
    addAndMakeVisible (*pianoRoll);
    pianoRoll->setBounds (getLocalBounds());
    pianoRoll->toFront (true);
}

void BrevoraVSTEditor::writeBackOpenPianoRoll()
{
    if (isPianoRollOpen())
        pianoRoll->writeNotesToClip();
}

void BrevoraVSTEditor::forgetPianoRollClip (const ScoreComponent* clip)
{
    // A clip that goes (a state from the host replaces the arrangement) takes
    // its piano roll with it: there is nothing left to write the copy into.
    if (pianoRoll != nullptr && pianoRoll->getClip() == clip)
    {
        pianoRoll->forgetClip();
        pianoRoll->setVisible (false);
    }
}

void BrevoraVSTEditor::replaceClipNotes (ScoreComponent& clip, std::vector<MidiNote> notes)
{
    // The clip is compared by address only: one that has gone is never touched.
    const auto it = std::find_if (clips.begin(), clips.end(), [&clip] (const auto& c) { return c.get() == &clip; });
    if (it == clips.end() || clip.notes == notes)
        return;

    ClipState before {
        clip.clipId, true, (size_t) (it - clips.begin()), clip.track, clip.startQ, clip.lengthQ, true, clip.notes, clip.muted
    };
    auto after = before;
    after.notes = std::move (notes);
    const int n = (int) tracks.size();
    performEdit ("Edit notes", { std::move (before) }, { std::move (after) }, n, n);
}
} // namespace brevora
