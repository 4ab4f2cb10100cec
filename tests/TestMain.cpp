#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Components, timers and message boxes need JUCE's message manager; the test
// thread plays the message thread's part.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
