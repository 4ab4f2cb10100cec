/*
 * Reads and writes the window's scale in the user's settings file. The file is opened anew for
 * each call and no value is held in memory between calls. Reading and writing both admit only the
 * values in Scales.
 */
#include "widgets/UserSettings.h"

#include <algorithm>
#include <iterator>

namespace brevora
{
namespace
{
    constexpr const char* WindowScaleKey = "windowScale";
}

juce::File UserSettings::file()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Brevora Generator";
    options.folderName = "Brevora Generator";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    return options.getDefaultFile();
}

std::unique_ptr<juce::PropertiesFile> UserSettings::open()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // With a delay of 0 a changed value is written at once, not by a timer that the short-lived
    // object would not outlast.
    options.millisecondsBeforeSaving = 0;
    return std::make_unique<juce::PropertiesFile> (file(), options);
}

int UserSettings::windowScale()
{
    const int kept = open()->getIntValue (WindowScaleKey, 100);
    // The file may hold any number: a kept 110 is not in Scales and reads as 100.
    return std::find (std::begin (Scales), std::end (Scales), kept) != std::end (Scales) ? kept : 100;
}

void UserSettings::setWindowScale (int percent)
{
    if (std::find (std::begin (Scales), std::end (Scales), percent) == std::end (Scales))
        return;
    auto settings = open();
    settings->setValue (WindowScaleKey, percent);
    settings->saveIfNeeded();
}
} // namespace brevora
