#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace brevora
{
// What one user keeps across projects and sessions, in a settings file of
// their own (never in the project's state): the window's scale.
class UserSettings
{
public:
    // The window scales a user can choose, in percent.
    static constexpr int Scales[] = { 100, 125, 150, 200 };

    // The settings file: ~/.config/Brevora Generator/Brevora Generator.settings
    // on Linux.
    static juce::File file();

    // The scale in percent, one of Scales (100 when none is kept).
    static int windowScale();
    static void setWindowScale (int percent);

private:
    static std::unique_ptr<juce::PropertiesFile> open();
};
} // namespace brevora
