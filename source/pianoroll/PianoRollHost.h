#pragma once

#include "engine/ShownSong.h"
#include "pianoroll/PianoRollComponent.h"
#include "widgets/WindowMessages.h"

#include <memory>

namespace brevora
{
class BrevoraVSTProcessor;
class ClipComponent;
class TransportBar;

// Opens the piano roll over the whole window on a clip, wires what it plays
// and hears to the processor, and hands it the chords of step input while it
// shows.
class PianoRollHost
{
public:
    PianoRollHost (BrevoraVSTProcessor& processor,
                   const ShownSong& shown,
                   juce::Component& window,
                   TransportBar& transport,
                   const WindowMessages& messages);
    ~PianoRollHost();

    // Opens the piano roll on a clip of the song as the window shows it; a
    // null clip, or one the window no longer shows, opens nothing.
    void open (const ClipComponent* clip);
    bool isOpen() const noexcept { return roll != nullptr && roll->isVisible(); }
    PianoRollComponent* getPianoRoll() const noexcept { return roll.get(); }
    // The piano roll goes with its clip: hidden once the song shown has it no more.
    void showSong();
    void placeIn (juce::Rectangle<int> windowBounds);

private:
    BrevoraVSTProcessor& processor;
    const ShownSong& shown;
    juce::Component& window;
    TransportBar& transport;
    const WindowMessages& messages;
    std::unique_ptr<PianoRollComponent> roll;

    // While the piano roll shows, chords played with the transport stopped
    // go into its clip at its step cursor; otherwise nobody takes them.
    void followWithStepInput();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollHost)
};
} // namespace brevora
