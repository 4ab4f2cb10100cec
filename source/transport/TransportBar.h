#pragma once

#include "engine/TransportState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brevora
{
// The transport strip: rewind, stop and play. Its values live in the
// processor's TransportState, which the audio thread reads and advances block
// by block; the timer here only keeps the display up to date.
class TransportBar : public juce::Component, private juce::Timer
{
public:
    static constexpr int TimerIntervalMs = 16;

    explicit TransportBar (TransportState& state);
    ~TransportBar() override;

    bool isPlaying() const noexcept { return transport.playing.load(); }
    double getPosition() const noexcept { return transport.positionQ.load(); }
    double getTempo() const noexcept { return transport.tempoBpm.load(); }
    void setPosition (double q);
    void setTempo (double bpm) noexcept { transport.tempoBpm = bpm; }

    void play();
    void stop();
    void rewind();

    // Called on every timer tick while playing or after the position moved,
    // so that the editor can redraw its playhead.
    std::function<void()> onPositionDisplayChanged;
    // Called when play starts.
    std::function<void()> onPlayStarted;

    void resized() override;

    juce::TextButton rewindButton { "|<" };
    juce::TextButton stopButton { "[]" };
    juce::TextButton playButton { "|>" };

private:
    void timerCallback() override;

    TransportState& transport;
    double lastShownPosition = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
} // namespace brevora
