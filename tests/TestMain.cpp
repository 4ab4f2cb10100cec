#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>

// Components, timers and message boxes need JUCE's message manager; the test
// thread plays the message thread's part.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Editors write the arrangement export into the documents folder when they
    // close; the tests give them a home of their own instead of the user's.
    char home[] = "/tmp/brevora-tests-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 1;
    std::filesystem::create_directories (std::filesystem::path (home) / "Documents");
    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all (home);
    return result;
}
