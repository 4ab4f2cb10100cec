#pragma once

#include "arrangement/EditTool.h"
#include "engine/ShownSong.h"
#include "engine/TransportState.h"
#include "transport/TransportBar.h"
#include "widgets/GridMenu.h"
#include "widgets/ToolButtons.h"
#include "widgets/WindowMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brevora
{
// The controls across the window's top: tracks, the transport with undo,
// redo, Sync and Loop, the song's meter and tempo, the window's scale, the
// arrangement's tools, delete, DRAG MIDI, the grid, zoom, and Save and Load
// MIDI. Placed by ToolbarLayout. The song's own settings (meter, tempo, loop,
// Sync) it changes itself through the song's commands; what belongs to other
// parts of the window goes to the callbacks.
class Toolbar : public juce::Component
{
public:
    Toolbar (ShownSong& song, const WindowMessages& messages, TransportState& transport, bool standalone);
    ~Toolbar() override;

    // Shows the song's meter, tempo, loop, Sync and what undo and redo can do.
    void showSong();
    void showTool (EditTool tool);
    void showWindowScale (int percent);
    TransportBar& getTransportBar() noexcept { return transportBar; }
    // The grid the arrangement's tools snap to.
    int gridTicks() const { return gridMenu.ticks(); }

    // The meter and tempo fields: a valid value changes the song in one
    // undoable step; anything else, or a meter refused, shows the song's again.
    void meterTyped (const juce::String& text);
    void tempoTyped (const juce::String& text);
    // The Loop button: loops over the range, or, when none is set yet, over
    // the four bars from the playhead's bar.
    void toggleLoop();
    // What the Sync button sets: playback follows the host's transport.
    void setHostSync (bool shouldFollowHost);

    std::function<void()> onAddTrack, onRemoveTrack, onDeleteClips, onZoomIn, onZoomOut, onUndo, onRedo;
    std::function<void()> onSaveMidi, onLoadMidi, onSetMidiFolder, onDragMidi;
    std::function<void (EditTool)> onTool;
    std::function<void (int percent)> onWindowScale;

    void resized() override;
    // Only DRAG MIDI takes a press for the toolbar itself: the drag of the
    // arrangement's file starts there.
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    ShownSong& shown;
    const WindowMessages& messages;
    TransportBar transportBar;
    juce::TextButton addTrackButton { "+ Track" };
    juce::TextButton removeTrackButton { "- Track" };
    ToolButtons tools;
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton dragMidiButton { "DRAG MIDI" };
    juce::TextButton zoomInButton { "+" };
    juce::TextButton zoomOutButton { "-" };
    juce::TextButton saveMidiButton { "Save MIDI" };
    juce::TextButton loadMidiButton { "Load MIDI" };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    // Playback follows the host's transport (plug-in formats only).
    juce::TextButton syncButton { "Sync" };
    // Loops the plug-in's own transport over the loop range.
    juce::TextButton loopButton { "Loop" };
    GridMenu gridMenu;
    juce::ComboBox scaleBox; // the window's scale
    // The song's meter (common ones listed, any typed) and tempo.
    juce::ComboBox meterBox;
    juce::Label tempoField;
    juce::Label tempoUnit;

    // Offers the MIDI folder on a right-click of "Save MIDI" or "Load MIDI".
    struct FolderMenuOpener : public juce::MouseListener
    {
        explicit FolderMenuOpener (Toolbar& t)
            : toolbar (t)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;
        Toolbar& toolbar;
    };
    FolderMenuOpener folderMenuOpener { *this };

    void setUpButtons();
    void setUpSongFields();
    void showTiming();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toolbar)
};
} // namespace brevora
