/*
 * Turns the three buttons into writes to the shared TransportState and polls it to keep the
 * display current. Pressing a button does not report a new position: the next timer tick finds it
 * and calls onPositionDisplayChanged, just as it does when the audio thread moves it.
 */
#include "transport/TransportBar.h"

namespace brevora
{
TransportBar::TransportBar (TransportState& state)
    : transport (state)
{
    addAndMakeVisible (rewindButton);
    addAndMakeVisible (stopButton);
    addAndMakeVisible (playButton);

    rewindButton.onClick = [this] { rewind(); };
    stopButton.onClick = [this] { stop(); };
    playButton.onClick = [this]
    {
        if (isPlaying())
            stop();
        else
            play();
    };

    // Playback may already be running when the bar is built, so the button's face is read from the
    // state.
    playButton.setButtonText (isPlaying() ? "||" : "|>");
    rewindButton.setTooltip ("Back to the start");
    stopButton.setTooltip ("Stop");
    playButton.setTooltip ("Play or pause");
    startTimer (TimerIntervalMs);
}

TransportBar::~TransportBar() { stopTimer(); }

void TransportBar::setPosition (double q)
{
    transport.positionQ = q;
    repaint();
}

void TransportBar::play()
{
    transport.playing = true;
    playButton.setButtonText ("||");
    if (onPlayStarted)
        onPlayStarted();
}

void TransportBar::stop()
{
    // The position stays, so play goes on from here; only rewind() returns to 0, and it leaves
    // playing as it is.
    transport.playing = false;
    playButton.setButtonText ("|>");
}

void TransportBar::rewind()
{
    transport.positionQ = 0.0;
    repaint();
}

void TransportBar::resized()
{
    rewindButton.setBounds (0, 0, 40, 30);
    stopButton.setBounds (45, 0, 40, 30);
    playButton.setBounds (90, 0, 40, 30);
}

void TransportBar::timerCallback()
{
    // The audio thread moves the position; show where it is now.
    const auto position = getPosition();
    // lastShownPosition starts at -1, so the first tick reports even a position of 0.
    if (juce::exactlyEqual (position, lastShownPosition))
        return;

    lastShownPosition = position;
    repaint();
    if (onPositionDisplayChanged)
        onPositionDisplayChanged();
}
} // namespace brevora
