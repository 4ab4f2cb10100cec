/*
 * Fills a WindowMessages with JUCE's alert windows and the caller's notice function. Neither kind
 * of box blocks: the calls return at once, and the answer about a file comes later through its
 * callback.
 */
#include "widgets/WindowMessages.h"

namespace brevora
{
WindowMessages WindowMessages::shownWith (std::function<void (const juce::String& title, const juce::String& message)> notice)
{
    WindowMessages m;
    m.showMessage = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (icon, title, message, "OK"); };
    m.showNotice = std::move (notice);
    m.confirmOverwrite = [] (const juce::File& file, std::function<void (bool)> answer)
    {
        // Given a callback, the box's return value says nothing; the result is 0 for Cancel.
        // Whether the file exists is for the caller to find out before asking.
        juce::AlertWindow::showOkCancelBox (
            juce::MessageBoxIconType::QuestionIcon,
            "Replace File?",
            file.getFileName() + " already exists. Do you want to replace it?",
            "Replace",
            "Cancel",
            nullptr,
            juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) { answer (result != 0); }));
    };
    return m;
}
} // namespace brevora
