#include "pianoroll/PianoRollHost.h"
#include "arrangement/ClipComponent.h"
#include "plugin/BrevoraVSTProcessor.h"
#include "transport/TransportBar.h"

namespace brevora
{
PianoRollHost::PianoRollHost (BrevoraVSTProcessor& p, const ShownSong& s, juce::Component& w, TransportBar& t, const WindowMessages& m)
    : processor (p)
    , shown (s)
    , window (w)
    , transport (t)
    , messages (m)
{
}

PianoRollHost::~PianoRollHost()
{
    // The receiver calls into the piano roll: it goes first.
    processor.setStepInputReceiver ({});
    if (roll != nullptr)
        roll->onVisibilityChanged = nullptr;
    roll.reset();
}

void PianoRollHost::open (const ClipComponent* clip)
{
    if (clip == nullptr || shown.get().find (clip->clipId()) == nullptr)
        return;

    // The piano roll edits the song's clip through the song's commands.
    if (roll != nullptr)
        roll->onVisibilityChanged = nullptr; // it goes now, replaced
    roll = std::make_unique<PianoRollComponent> (processor.getSong(), clip->clipId());
    // What the user draws sounds on the clip's channel, through the engine
    // that outlives this window.
    auto& preview = processor.getPlaybackEngine().getPreview();
    const int channel = channelForTrack (clip->track());
    roll->onPreview = [&preview, channel] (int pitch, int velocity, double seconds) { preview.start (channel, pitch, velocity, seconds); };
    roll->onPreviewEnd = [&preview, channel] (int pitch) { preview.stop (channel, pitch); };
    roll->onNotice = [this] (const juce::String& title, const juce::String& text) { messages.notice (title, text); };
    roll->getPlayheadQ = [this] { return transport.getPosition(); };
    roll->isPlaying = [this] { return transport.isPlaying() || processor.getPlaybackEngine().isFollowingHost(); };
    window.addAndMakeVisible (*roll);
    roll->setBounds (window.getLocalBounds());
    roll->toFront (true);
    // Hidden (closed, or its clip gone), it takes no more step input.
    roll->onVisibilityChanged = [this] { followWithStepInput(); };
    followWithStepInput();
}

void PianoRollHost::showSong()
{
    if (roll != nullptr && shown.get().find (roll->getClipId()) == nullptr)
        roll->setVisible (false);
}

void PianoRollHost::placeIn (juce::Rectangle<int> windowBounds)
{
    if (roll != nullptr)
        roll->setBounds (windowBounds);
}

void PianoRollHost::followWithStepInput()
{
    if (!isOpen())
    {
        processor.setStepInputReceiver ({});
        return;
    }
    // Held by the processor until this host clears it (when the piano roll
    // hides or the window closes): it reaches the piano roll through the
    // host, so a replaced piano roll is never called.
    processor.setStepInputReceiver (
        [this] (const StepChords::Chord& chord)
        {
            if (isOpen())
                roll->enterStepChord (chord);
        });
}
} // namespace brevora
