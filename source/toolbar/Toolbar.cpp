/*
 * Passes button clicks on to callbacks that the toolbar's owner may set, and writes the meter,
 * tempo, loop and host sync to the song itself. In the other direction showSong() reads the shown
 * song into the controls, without notifications, so that a refresh does not come back as an edit.
 * The handlers for these song values end by reading the song again, so a control shows what the
 * song holds and not what was typed or clicked. The constructor sets up the controls before it
 * first calls showSong(), and resized() places them from one ToolbarLayout.
 */
#include "toolbar/Toolbar.h"
#include "engine/ArrangementConstants.h"
#include "look/Palette.h"
#include "toolbar/ToolbarLayout.h"
#include "widgets/UserSettings.h"

namespace brevora
{
namespace
{
    // Sets the colours of the normal state only; buttons that toggle need their "on" colours
    // besides.
    void colourButton (juce::TextButton& b, juce::Colour colour, juce::Colour text)
    {
        b.setColour (juce::TextButton::buttonColourId, colour);
        b.setColour (juce::TextButton::textColourOffId, text);
    }
} // namespace

// The order of the four tools is tied to EditTool: a tool's index in this list is cast to EditTool
// when it is chosen, and an EditTool is cast back to an index to show it. The ids in
// setUpButtons() follow the same order, so adding or moving a tool means changing all three.
Toolbar::Toolbar (ShownSong& song, const WindowMessages& windowMessages, TransportState& transport, bool standalone)
    : shown (song)
    , messages (windowMessages)
    , transportBar (transport)
    , tools ({ { "Select", "Select: click or drag a band to select clips, drag to move them, double-click to edit notes" },
               { "Draw", "Draw: drag on an empty lane to make a clip" },
               { "Drag", "Drag: drag the grid to scroll through the song" },
               { "Resize", "Resize: drag a clip's right edge to change its length" } })
{
    // Empty parts of the toolbar leave the mouse to the window under it.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (transportBar);
    setUpButtons();
    setUpSongFields();
    // setUpButtons() adds the button as a hidden child, so this line alone decides whether it
    // shows.
    syncButton.setVisible (!standalone); // the standalone has no host transport
    showSong();
}

// Takes back the addMouseListener() calls of setUpButtons(). The buttons hold a plain pointer to
// folderMenuOpener, which must not be left with them while the members are destroyed.
Toolbar::~Toolbar()
{
    saveMidiButton.removeMouseListener (&folderMenuOpener);
    loadMidiButton.removeMouseListener (&folderMenuOpener);
}

void Toolbar::setUpButtons()
{
    // The callback is looked up at the click, not here, so it can be set or exchanged after the
    // toolbar is built. One that is not set makes its button do nothing.
    const auto call = [] (const std::function<void()>& f)
    {
        if (f)
            f();
    };
    addTrackButton.onClick = [this, call] { call (onAddTrack); };
    removeTrackButton.onClick = [this, call] { call (onRemoveTrack); };
    deleteButton.onClick = [this, call] { call (onDeleteClips); };
    zoomInButton.onClick = [this, call] { call (onZoomIn); };
    zoomOutButton.onClick = [this, call] { call (onZoomOut); };
    undoButton.onClick = [this, call] { call (onUndo); };
    redoButton.onClick = [this, call] { call (onRedo); };
    saveMidiButton.onClick = [this, call] { call (onSaveMidi); };
    loadMidiButton.onClick = [this, call] { call (onLoadMidi); };
    tools.onChosen = [this] (size_t index)
    {
        if (onTool)
            onTool ((EditTool) index);
    };

    for (auto* b : { &addTrackButton,
                     &removeTrackButton,
                     &deleteButton,
                     &dragMidiButton,
                     &zoomInButton,
                     &zoomOutButton,
                     &saveMidiButton,
                     &loadMidiButton,
                     &undoButton,
                     &redoButton,
                     &loopButton })
        addAndMakeVisible (*b);
    // Added without being made visible; the constructor shows it where there is a host to follow.
    addChildComponent (syncButton);
    tools.addTo (*this);
    gridMenu.addTo (*this);
    tools.setChosen ((size_t) EditTool::Select);

    syncButton.setClickingTogglesState (true);
    // The button has already flipped itself when onClick runs, so its toggle state is the wanted
    // new value. The loop button below differs: toggleLoop() takes the current state from the song
    // and ignores the button's.
    syncButton.onClick = [this] { setHostSync (syncButton.getToggleState()); };
    syncButton.setTooltip ("Play with the host's transport: its play, stop, position, tempo and loops");
    loopButton.setClickingTogglesState (true);
    loopButton.onClick = [this] { toggleLoop(); };
    loopButton.setTooltip ("Loop the range on the ruler (Shift+drag on the ruler sets it)");
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Y or Ctrl+Shift+Z)");
    addTrackButton.setTooltip ("Add a track (up to 16)");
    removeTrackButton.setTooltip ("Remove the last track with its clips (Undo brings them back)");
    deleteButton.setTooltip ("Delete the selected clips (Delete)");
    dragMidiButton.setTooltip ("Drag the whole arrangement out as a MIDI file");
    zoomInButton.setTooltip ("Zoom in (Ctrl+wheel zooms around the pointer)");
    zoomOutButton.setTooltip ("Zoom out (F or a double-click on the ruler fits the song)");
    gridMenu.menu().setTooltip ("The grid that drawing, moving and resizing snap to");

    for (auto* b : { &addTrackButton, &removeTrackButton, &zoomInButton, &zoomOutButton, &undoButton, &redoButton })
        colourButton (*b, Palette::button, Palette::text);
    for (auto* b : { &syncButton, &loopButton })
    {
        colourButton (*b, Palette::button, Palette::text);
        b->setColour (juce::TextButton::buttonOnColourId, Palette::buttonOn);
        b->setColour (juce::TextButton::textColourOnId, Palette::text);
    }
    colourButton (deleteButton, Palette::danger, Palette::text);
    colourButton (dragMidiButton, Palette::dragOut, Palette::dragOutText);
    colourButton (saveMidiButton, Palette::fileButton, Palette::text);
    colourButton (loadMidiButton, Palette::fileButton, Palette::text);

    // DRAG MIDI starts a drag, not a click: the toolbar takes its press.
    dragMidiButton.setInterceptsMouseClicks (false, false);
    // The listener gets the presses in addition to the button, whose own onClick stays in use.
    // With `false` it hears the button itself and not components nested in it.
    saveMidiButton.addMouseListener (&folderMenuOpener, false);
    loadMidiButton.addMouseListener (&folderMenuOpener, false);
    saveMidiButton.setTooltip ("Right-click to set the MIDI folder");
    loadMidiButton.setTooltip ("Right-click to set the MIDI folder");

    // Named so that a test finds each control as a user does, by what it is.
    addTrackButton.setComponentID ("addTrack");
    removeTrackButton.setComponentID ("removeTrack");
    // In the order of the tools given in the constructor. The loop runs to tools.size(), so the
    // array needs an entry for each tool.
    const char* toolIds[] = { "select", "draw", "drag", "resize" };
    for (size_t i = 0; i < tools.size(); ++i)
        tools.button (i).setComponentID (toolIds[i]);
    deleteButton.setComponentID ("delete");
    dragMidiButton.setComponentID ("dragMidi");
    zoomInButton.setComponentID ("zoomIn");
    zoomOutButton.setComponentID ("zoomOut");
    saveMidiButton.setComponentID ("saveMidi");
    loadMidiButton.setComponentID ("loadMidi");
    undoButton.setComponentID ("undo");
    redoButton.setComponentID ("redo");
    syncButton.setComponentID ("sync");
    loopButton.setComponentID ("loop");
    gridMenu.label().setComponentID ("gridLabel");
    gridMenu.menu().setComponentID ("grid");
}

void Toolbar::setUpSongFields()
{
    // The percentage serves as the item's id too, so the selected id is the scale itself: an entry
    // of 150 reads "150%" and has the id 150.
    for (const int percent : UserSettings::Scales)
        scaleBox.addItem (juce::String (percent) + "%", percent);
    scaleBox.setTooltip ("The window's scale, kept for you across projects");
    scaleBox.onChange = [this]
    {
        // The id is 0 when no entry is selected, which is no scale to pass on.
        if (scaleBox.getSelectedId() > 0 && onWindowScale)
            onWindowScale (scaleBox.getSelectedId());
    };
    addAndMakeVisible (scaleBox);

    // The song's meter and tempo, beside the transport they set.
    for (const auto* meter : { "2/4", "3/4", "4/4", "5/4", "2/2", "3/8", "5/8", "6/8", "7/8", "9/8", "12/8" })
        meterBox.addItem (meter, meterBox.getNumItems() + 1);
    meterBox.setEditableText (true);
    meterBox.setTooltip ("The song's meter: choose one or type any, as 7/8 (1 to 32 over 2, 4, 8 or 16)");
    meterBox.onChange = [this] { meterTyped (meterBox.getText()); };
    addAndMakeVisible (meterBox);
    // Opens on a single or a double click. The last `false` means that leaving the field keeps
    // what was typed, so tempoTyped() runs then as it does after Return.
    tempoField.setEditable (true, true, false);
    tempoField.setJustificationType (juce::Justification::centred);
    tempoField.setColour (juce::Label::outlineColourId, Palette::text.withAlpha (0.4f));
    tempoField.setColour (juce::Label::textColourId, Palette::text);
    tempoField.setColour (juce::Label::backgroundColourId, Palette::button);
    tempoField.setTooltip ("The song's tempo in beats (quarter notes) per minute, 20 to 999; click to type one");
    tempoField.onTextChange = [this] { tempoTyped (tempoField.getText()); };
    addAndMakeVisible (tempoField);
    tempoUnit.setText ("bpm", juce::dontSendNotification);
    tempoUnit.setColour (juce::Label::textColourId, Palette::text.withAlpha (0.8f));
    tempoUnit.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tempoUnit);

    scaleBox.setComponentID ("scale");
    meterBox.setComponentID ("meter");
    tempoField.setComponentID ("tempo");
    tempoUnit.setComponentID ("tempoUnit");
}

//==============================================================================

void Toolbar::showSong()
{
    const auto& a = shown.get();
    loopButton.setToggleState (a.settings.loop.on, juce::dontSendNotification);
    showTiming();
    syncButton.setToggleState (a.hostSync, juce::dontSendNotification);
    undoButton.setEnabled (shown.getSong().canUndo());
    redoButton.setEnabled (shown.getSong().canRedo());
}

void Toolbar::showTool (EditTool tool) { tools.setChosen ((size_t) tool); }

// No notification, or showing a scale would call onWindowScale as if the user had chosen it.
void Toolbar::showWindowScale (int percent) { scaleBox.setSelectedId (percent, juce::dontSendNotification); }

void Toolbar::showTiming()
{
    // Left alone while the user types in them; compared first, as setting a
    // label's text closes its editor.
    const auto& timing = shown.timing();
    // The box has room for one meter and the field for one tempo, so both show the song's first.
    const auto meter = timing.firstMeter().toString();
    if (meterBox.getText() != meter)
        meterBox.setText (meter, juce::dontSendNotification);
    // Compared as formatted text, so a tempo that reads the same does not touch the label.
    const auto tempo = SongTiming::tempoText (timing.firstTempo());
    if (!tempoField.isBeingEdited() && tempoField.getText() != tempo)
        tempoField.setText (tempo, juce::dontSendNotification);
}

// The change is made inside the condition, whose parts run from left to right. Text that is no
// meter stops at the first part, and the meter the song already has stops at the second, so
// setMeter() is called for a real change only. The notice appears when that call answers
// clipsPastEnd.
void Toolbar::meterTyped (const juce::String& text)
{
    const auto meter = TimeSignature::parse (text);
    if (meter && *meter != shown.timing().firstMeter() && shown.commands().setMeter (*meter) == SongCommands::MeterChange::clipsPastEnd)
        messages.notice ("Meter Refused",
                         "Cannot change the meter to " + meter->toString() + ": the song's clips would reach past bar " +
                             juce::String (MaxTimelineBars) + ".");
    // The song's meter again when the text was no meter or was refused.
    showTiming();
}

void Toolbar::tempoTyped (const juce::String& text)
{
    // Text that is no tempo gives no value, and the song is left alone; showTiming() then puts its
    // tempo back in the field.
    if (const auto bpm = SongTiming::parseTempo (text))
        shown.commands().setTempo (*bpm);
    showTiming();
}

// Works on a copy of the loop, so the song changes only through setLoop(). A range already set is
// kept, and only its on state flips.
void Toolbar::toggleLoop()
{
    auto range = shown.get().settings.loop;
    if (!range.isSet())
    {
        // With no range set, the loop gets four bars from the playhead's bar: bar 6 gives 6 to 10.
        // A position before the start counts as 0. Close to the end the start is held at
        // MaxTimelineBars - 4, so the loop's end does not pass MaxTimelineBars.
        const int bar = shown.timing().barAtQuarter (std::max (0.0, transportBar.getPosition()));
        range.startBar = juce::jlimit (0, MaxTimelineBars - 4, bar);
        range.endBar = range.startBar + 4;
    }
    range.on = !shown.get().settings.loop.on;
    shown.getSong().setLoop (range);
    // Shown even when nothing changed: the button toggles itself on a click.
    loopButton.setToggleState (shown.get().settings.loop.on, juce::dontSendNotification);
}

// The button is set from the song after the write, so it shows the stored value whether a click or
// another caller brought the change.
void Toolbar::setHostSync (bool shouldFollowHost)
{
    // A setting kept in the state: the host saves it with the project.
    shown.getSong().setHostSync (shouldFollowHost);
    syncButton.setToggleState (shown.get().hostSync, juce::dontSendNotification);
}

//==============================================================================

void Toolbar::resized()
{
    // The layout depends on the width alone. Its tool rectangles are read by index and so follow
    // the order of the tools. The sync button gets its bounds even while it is hidden.
    const auto l = ToolbarLayout::forWidth (getWidth());
    addTrackButton.setBounds (l.addTrack);
    removeTrackButton.setBounds (l.removeTrack);
    scaleBox.setBounds (l.windowScale);
    transportBar.setBounds (l.transport);
    undoButton.setBounds (l.undo);
    redoButton.setBounds (l.redo);
    syncButton.setBounds (l.sync);
    loopButton.setBounds (l.loop);
    meterBox.setBounds (l.meter);
    tempoField.setBounds (l.tempo);
    tempoUnit.setBounds (l.tempoUnit);
    for (size_t i = 0; i < tools.size(); ++i)
        tools.button (i).setBounds (l.tools[i]);
    deleteButton.setBounds (l.deleteClips);
    dragMidiButton.setBounds (l.dragMidi);
    gridMenu.setBounds (l.gridLabel, l.gridMenu);
    zoomOutButton.setBounds (l.zoomOut);
    zoomInButton.setBounds (l.zoomIn);
    saveMidiButton.setBounds (l.saveMidi);
    loadMidiButton.setBounds (l.loadMidi);
}

// The toolbar takes no clicks for itself, so Component::hitTest() is true only over children that
// do. The DRAG MIDI button takes none either; without the first test a press on it would go to
// whatever lies under the toolbar.
bool Toolbar::hitTest (int x, int y) { return dragMidiButton.getBounds().contains (x, y) || Component::hitTest (x, y); }

// Receives the presses that hitTest() claims for the button's area. The callback runs on the press
// itself, before the mouse has moved.
void Toolbar::mouseDown (const juce::MouseEvent& e)
{
    // Drag the whole arrangement out as a file; nothing else for this press.
    if (dragMidiButton.getBounds().contains (e.getPosition()) && onDragMidi)
        onDragMidi();
}

// One opener serves both file buttons. Presses that do not ask for a popup menu are left to the
// button's own click.
void Toolbar::FolderMenuOpener::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    // The menu is shown without waiting, so the toolbar may be gone by the time an item is chosen;
    // the SafePointer is then null and the choice has no effect.
    menu.addItem ("Set MIDI Folder...",
                  [safe = juce::Component::SafePointer<Toolbar> (&toolbar)]
                  {
                      if (safe != nullptr && safe->onSetMidiFolder)
                          safe->onSetMidiFolder();
                  });
    // eventComponent is the button that was pressed, so the menu opens beside that one.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (e.eventComponent));
}
} // namespace brevora
