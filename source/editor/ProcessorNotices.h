#pragma once

#include "engine/ShownSong.h"
#include "widgets/WindowMessages.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <utility>

namespace brevora
{
class BrevoraVSTProcessor;

// What the processor learns that the user should hear of while the window is
// open, told once each in the notice bar: MIDI input lost while recording
// (since any window last told of it), and a host meter that differs from the
// song's.
class ProcessorNotices : private juce::Timer
{
public:
    ProcessorNotices (BrevoraVSTProcessor& processor, const ShownSong& shown, const WindowMessages& messages);
    ~ProcessorNotices() override;

    // How often the window looks whether MIDI input was lost.
    static constexpr int CheckMs = 250;

private:
    BrevoraVSTProcessor& processor;
    const ShownSong& shown;
    const WindowMessages& messages;
    std::optional<std::pair<TimeSignature, TimeSignature>> toldMeters; // host's, song's

    void timerCallback() override;
    void tellHostMeter();
};
} // namespace brevora
