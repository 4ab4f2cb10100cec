#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brevora
{
// How the window's parts speak to the user: message boxes, the notice bar over
// the grid (a refusal or what was left out, without stopping the work) and the
// question before a file is replaced. Replaceable as a whole so that tests can
// answer them without a window system.
struct WindowMessages
{
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)> showMessage;
    std::function<void (const juce::String& title, const juce::String& message)> showNotice;
    std::function<void (const juce::File&, std::function<void (bool)>)> confirmOverwrite;

    // Message boxes and the question as JUCE's alert windows, notices where `notice` shows them.
    static WindowMessages shownWith (std::function<void (const juce::String& title, const juce::String& message)> notice);

    void message (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text) const
    {
        if (showMessage)
            showMessage (icon, title, text);
    }
    void notice (const juce::String& title, const juce::String& text) const
    {
        if (showNotice)
            showNotice (title, text);
    }
};
} // namespace brevora
