#include "TestHelpers.h"
#include "transport/TransportBar.h"

#include <gtest/gtest.h>

using namespace brevora;

TEST (TransportBar, ButtonsTextsAndState)
{
    TransportState state;
    TransportBar player (state);
    player.setBounds (0, 0, 140, 30);

    EXPECT_EQ (player.rewindButton.getButtonText(), "|<");
    EXPECT_EQ (player.stopButton.getButtonText(), "[]");
    EXPECT_EQ (player.playButton.getButtonText(), "|>");
    EXPECT_EQ (player.rewindButton.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (player.stopButton.getBounds(), juce::Rectangle<int> (45, 0, 40, 30));
    EXPECT_EQ (player.playButton.getBounds(), juce::Rectangle<int> (90, 0, 40, 30));

    // Play, then the play button again stops.
    player.playButton.triggerClick();
    test::pumpMessages (20);
    EXPECT_TRUE (state.playing.load());
    EXPECT_EQ (player.playButton.getButtonText(), "||");

    // Rewind while playing: position 0, still playing.
    state.positionQ = 7.5;
    player.rewindButton.triggerClick();
    test::pumpMessages (20);
    EXPECT_EQ (state.positionQ.load(), 0.0);
    EXPECT_TRUE (state.playing.load());

    player.playButton.triggerClick();
    test::pumpMessages (20);
    EXPECT_FALSE (state.playing.load());
    EXPECT_EQ (player.playButton.getButtonText(), "|>");

    // Stop while stopped changes nothing but shows "|>" again; the position stays.
    state.positionQ = 3.0;
    player.playButton.setButtonText ("||");
    player.stopButton.triggerClick();
    test::pumpMessages (20);
    EXPECT_FALSE (state.playing.load());
    EXPECT_EQ (player.playButton.getButtonText(), "|>");
    EXPECT_EQ (state.positionQ.load(), 3.0);

    // setPosition takes any value; setTempo replaces the tempo.
    player.setPosition (-2.0);
    EXPECT_EQ (player.getPosition(), -2.0);
    player.setTempo (0.0);
    EXPECT_EQ (player.getTempo(), 0.0);
}

TEST (TransportBar, TimerReportsPositionChangesForTheDisplay)
{
    TransportState state;
    TransportBar player (state);
    int reports = 0;
    player.onPositionDisplayChanged = [&] { ++reports; };

    state.positionQ = 1.0; // as the audio thread advances it
    test::pumpMessages (100);
    EXPECT_GE (reports, 1);

    const auto before = reports;
    test::pumpMessages (100);
    EXPECT_EQ (reports, before); // nothing moved, nothing to redraw
}
