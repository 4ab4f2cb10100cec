/*
 * Gives the editor tests a window they can drive and read without a window system. EditorHarness
 * owns a processor and its editor, and turns points in window coordinates into mouse calls on the
 * component under them. The parts() and probe() functions gather references to the window's and
 * the piano roll's state under short names, so a test can both read and set it, while a few
 * entries are plain copies taken when the view is built. The remaining functions build playback
 * snapshots, read the song or its saved state back, edit clips through SongCommands and write
 * screenshots, so that a result can be checked from outside the editor.
 */
#pragma once

#include "TestHelpers.h"
#include "editor/BrevoraVSTEditor.h"
#include "engine/ArrangementState.h"

#include <stdexcept>
#include <utility>

namespace brevora::test
{
// A snapshot of clips built from scratch, copying every clip: what the
// incremental builder must always equal.
template <typename Clips>
std::unique_ptr<PlaybackSnapshot> snapshotOfClips (const Clips& clips)
{
    // The view's notes are dereferenced with no check, so each view must point at a note list,
    // even for a clip that has no notes.
    std::vector<ClipSnapshot> copies;
    for (const auto& view : clipViewsOf (clips))
        copies.push_back ({ view.track, view.startQ, view.lengthQ, *view.notes });
    return std::make_unique<PlaybackSnapshot> (std::move (copies));
}

// Being no template, this overload wins over the one above when the argument is a ClipList, and it
// reads the clip components directly instead of going through clipViewsOf.
inline std::unique_ptr<PlaybackSnapshot> snapshotOfClips (const ClipList& clips)
{
    std::vector<ClipSnapshot> copies;
    for (const auto& clip : clips)
        copies.push_back ({ clip->track(), clip->startQ(), clip->lengthQ(), clip->notes() });
    return std::make_unique<PlaybackSnapshot> (std::move (copies));
}

// The processor's song as the state reader gives an arrangement back.
inline ArrangementState::Restored songOf (BrevoraVSTProcessor& p)
{
    // One get() supplies the track count, the clips and the settings, so the three describe the
    // same arrangement.
    const auto a = p.getSong().get();
    return { a->numTracks, a->records(), a->settings };
}

// The arrangement of the state the host would get now, when there is one of ours.
inline std::optional<ArrangementState::Restored> storedArrangement (BrevoraVSTProcessor& p)
{
    // This goes through the saved bytes: the processor writes its state into the block and
    // ArrangementState parses it again. The result therefore shows what survives saving, while
    // songOf shows what is in memory.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto read = ArrangementState::readBlock (block.getData(), (int) block.getSize());
    if (!read.ours)
        return std::nullopt;
    return read.ours->arrangement;
}

// A mouse event at `p` in the component's own coordinates, as JUCE would send
// it, for driving mouse handlers without a window system.
inline juce::MouseEvent mouseEventFor (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {}, int clicks = 1)
{
    // The same time and the same point serve for the event and for its mouse-down, and the last
    // argument says the mouse has not moved. JUCE's own drag distance is therefore zero for these
    // events, even those sent by drag(), so a handler sees movement only by comparing with a
    // position it kept from the press.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             p.toFloat(),
                             mods,
                             1.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             &c,
                             &c,
                             now,
                             p.toFloat(),
                             now,
                             clicks,
                             false);
}

// The window's parts, found as a user finds them: the components by what they
// are, the toolbar's controls by their names.
template <typename Part>
Part& partOf (BrevoraVSTEditor& e)
{
    // Only direct children are searched, and the first of the wanted type is returned. A part
    // nested deeper has to be reached through its owner, as transportOf does through the toolbar.
    for (auto* child : e.getChildren())
        if (auto* part = dynamic_cast<Part*> (child))
            return *part;
    // Throwing lets the function return a reference, and GoogleTest reports the exception as a
    // failure of the running test instead of letting it go on with a null part.
    throw std::logic_error ("the window has no such part");
}
inline ArrangementView& arrangementOf (BrevoraVSTEditor& e) { return partOf<ArrangementView> (e); }
inline Toolbar& toolbarOf (BrevoraVSTEditor& e) { return partOf<Toolbar> (e); }
inline TrackHeaders& headersOf (BrevoraVSTEditor& e) { return partOf<TrackHeaders> (e); }
inline ScorePanel& scorePanelOf (BrevoraVSTEditor& e) { return partOf<ScorePanel> (e); }
inline TransportBar& transportOf (BrevoraVSTEditor& e) { return toolbarOf (e).getTransportBar(); }
inline FileActions& filesOf (BrevoraVSTEditor& e) { return e.getFileActions(); }
inline PianoRollHost& rollsOf (BrevoraVSTEditor& e) { return e.getPianoRolls(); }
inline WindowMessages& messagesOf (BrevoraVSTEditor& e) { return e.getMessages(); }
template <typename Control>
Control& controlOf (Toolbar& toolbar, const char* id)
{
    // The lookup goes by component ID, not by the visible text. A missing child gives null, and so
    // does the cast when the child is of another type, so both cases end in the throw below.
    if (auto* c = dynamic_cast<Control*> (toolbar.findChildWithID (id)))
        return *c;
    throw std::logic_error (std::string ("the toolbar has no control ") + id);
}

// What tests read of the window, gathered from its parts' public surfaces
// under short names, as `parts (editor).clips`. The view state is the
// arrangement's own (its tool, zoom, scroll and selection).
struct EditorParts
{
    // Members are initialised in the order of their declaration, not of this list. The view and
    // the toolbar must stay declared first, because the later entries are bound through them.
    explicit EditorParts (BrevoraVSTEditor& e)
        : view (arrangementOf (e))
        , toolbar (toolbarOf (e))
        , clips (view.clips())
        , tracks (headersOf (e).headers())
        , gridArea (view.gridArea())
        , clipContainer (view.getClipContainer())
        , player (&toolbar.getTransportBar())
        , pianoRoll (e.getPianoRolls().getPianoRoll())
        , scorePanel (&scorePanelOf (e))
        , currentTool (view.state().tool)
        , selectedClip (view.state().selectedClip)
        , selectedClips (view.state().selectedClips)
        , visibleBars (view.state().visibleBars)
        , scrollOffset (view.state().scrollOffset)
        , timelineScrollBar (view.timelineScrollBar())
        , trackScrollBar (view.trackScrollBar())
        , addTrackButton (controlOf<juce::TextButton> (toolbar, "addTrack"))
        , removeTrackButton (controlOf<juce::TextButton> (toolbar, "removeTrack"))
        , selectButton (controlOf<juce::TextButton> (toolbar, "select"))
        , drawButton (controlOf<juce::TextButton> (toolbar, "draw"))
        , dragButton (controlOf<juce::TextButton> (toolbar, "drag"))
        , resizeButton (controlOf<juce::TextButton> (toolbar, "resize"))
        , deleteButton (controlOf<juce::TextButton> (toolbar, "delete"))
        , dragMidiButton (controlOf<juce::TextButton> (toolbar, "dragMidi"))
        , zoomInButton (controlOf<juce::TextButton> (toolbar, "zoomIn"))
        , zoomOutButton (controlOf<juce::TextButton> (toolbar, "zoomOut"))
        , saveMidiButton (controlOf<juce::TextButton> (toolbar, "saveMidi"))
        , loadMidiButton (controlOf<juce::TextButton> (toolbar, "loadMidi"))
        , undoButton (controlOf<juce::TextButton> (toolbar, "undo"))
        , redoButton (controlOf<juce::TextButton> (toolbar, "redo"))
        , syncButton (controlOf<juce::TextButton> (toolbar, "sync"))
        , loopButton (controlOf<juce::TextButton> (toolbar, "loop"))
        , gridLabel (controlOf<juce::Label> (toolbar, "gridLabel"))
        , gridBox (controlOf<juce::ComboBox> (toolbar, "grid"))
        , scaleBox (controlOf<juce::ComboBox> (toolbar, "scale"))
        , meterBox (controlOf<juce::ComboBox> (toolbar, "meter"))
        , tempoField (controlOf<juce::Label> (toolbar, "tempo"))
        , tempoUnit (controlOf<juce::Label> (toolbar, "tempoUnit"))
        , midiManager (e.getFileActions().getMidiManager())
        , midiFolderDialog (e.getFileActions().getMidiFolderDialog())
        , exportFile (e.getFileActions().getExportFile())
        , fileDragActive (e.getFileActions().isDragActive())
        , dropTrackIndex (e.getFileActions().getDropTrackIndex())
        , dropQuarter (e.getFileActions().getDropQuarter())
        , dropHighlight (e.getFileActions().getDropHighlight())
    {
    }

    // Whether a mouse gesture is in progress (it ends with its release).
    static bool inGesture (BrevoraVSTEditor& e) { return arrangementOf (e).inGesture(); }

    ArrangementView& view;
    Toolbar& toolbar;
    const ClipList& clips;
    const std::vector<std::unique_ptr<TrackComponent>>& tracks;
    // A copy, unlike the view state below: after a resize, call parts() again to get the new area.
    juce::Rectangle<int> gridArea;
    const juce::Component& clipContainer;
    TransportBar* player;
    // The pointer as it was when this object was built, so call parts() again after opening or
    // closing a piano roll.
    PianoRollComponent* pianoRoll;
    ScorePanel* scorePanel;
    // From here to scrollOffset the members refer to the arrangement's own state, so assigning to
    // them changes the window. Nothing is laid out again by the assignment itself: a test that
    // sets visibleBars to 8 calls resized() before it renders.
    EditTool& currentTool;
    // A reference to the pointer itself, so assigning nullptr clears the arrangement's selected
    // clip, not just a local copy.
    ClipComponent*& selectedClip;
    std::vector<ClipComponent*>& selectedClips;
    int& visibleBars;
    int& scrollOffset;
    juce::ScrollBar& timelineScrollBar;
    juce::ScrollBar& trackScrollBar;
    juce::TextButton& addTrackButton;
    juce::TextButton& removeTrackButton;
    juce::TextButton& selectButton;
    juce::TextButton& drawButton;
    juce::TextButton& dragButton;
    juce::TextButton& resizeButton;
    juce::TextButton& deleteButton;
    juce::TextButton& dragMidiButton;
    juce::TextButton& zoomInButton;
    juce::TextButton& zoomOutButton;
    juce::TextButton& saveMidiButton;
    juce::TextButton& loadMidiButton;
    juce::TextButton& undoButton;
    juce::TextButton& redoButton;
    juce::TextButton& syncButton;
    juce::TextButton& loopButton;
    juce::Label& gridLabel;
    juce::ComboBox& gridBox;
    juce::ComboBox& scaleBox;
    juce::ComboBox& meterBox;
    juce::Label& tempoField;
    juce::Label& tempoUnit;
    MidiManager* midiManager;
    MidiFolderDialog* midiFolderDialog;
    // The export file and the drag and drop values below are copies from the moment of the call.
    // To follow a drag in progress, call parts() again after each step.
    juce::File exportFile;
    bool fileDragActive;
    int dropTrackIndex;
    int dropQuarter;
    juce::Rectangle<int> dropHighlight;
};

// Returning a temporary is enough for writes such as parts (e).visibleBars = 8, because the member
// is a reference to state that outlives the temporary.
inline EditorParts parts (BrevoraVSTEditor& e) { return EditorParts (e); }

// Edits the song of an editor's clip as its tools would, in one step each.
inline bool moveClip (BrevoraVSTEditor& e, const ClipComponent& clip, int track, int startQ)
{
    // The clip is named by its id and its present length is passed back unchanged, so only the
    // track and the start differ.
    return SongCommands (arrangementOf (e).getSong()).placeClips ("Move clip", { { clip.clipId(), track, startQ, clip.lengthQ() } });
}
inline bool setClipNotes (BrevoraVSTEditor& e, const ClipComponent& clip, std::vector<MidiNote> notes)
{
    return SongCommands (arrangementOf (e).getSong()).replaceClipNotes (clip.clipId(), std::move (notes));
}

// Writes a screenshot of the window as <dir>/<prefix>-<tracks>-tracks-<w>x<h>[-piano-roll].png
// (the folder made when missing); false when the file cannot be written.
inline bool saveScreenshot (
    const juce::Image& image, const juce::String& dir, const juce::String& prefix, int trackCount, juce::Point<int> size, bool roll)
{
    juce::File (dir).createDirectory();
    // For example, prefix "main" with 4 tracks at 1200 by 800 and the roll open gives
    // main-4-tracks-1200x800-piano-roll.png.
    const auto file = juce::File (dir).getChildFile (prefix + "-" + juce::String (trackCount) + "-tracks-" + juce::String (size.x) + "x" +
                                                     juce::String (size.y) + (roll ? "-piano-roll" : "") + ".png");
    // A JUCE FileOutputStream opens an existing file at its end, so without this a second run
    // would append its image after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // The open check comes first, so nothing is written to a stream that failed to open.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
// Tests look at a const editor's parts too; they only read them there.
inline EditorParts parts (const BrevoraVSTEditor& e) { return EditorParts (const_cast<BrevoraVSTEditor&> (e)); }

// The piano roll's private parts, for the tests alone, as `probe (roll).editNotes`.
struct PianoRollProbe
{
    // The tool buttons are fetched by the number of their PianoRollTool value, so the button order
    // in the toolbar has to follow the order of that enum.
    explicit PianoRollProbe (PianoRollComponent& r)
        : closeButton (r.toolbar.closeButton)
        , drawButton (r.toolbar.tools.button ((size_t) PianoRollTool::Draw))
        , selectButton (r.toolbar.tools.button ((size_t) PianoRollTool::Select))
        , resizeButton (r.toolbar.tools.button ((size_t) PianoRollTool::Resize))
        , eraseButton (r.toolbar.tools.button ((size_t) PianoRollTool::Erase))
        , hearButton (r.toolbar.hearButton)
        , strengthBox (r.toolbar.strengthBox)
        , endsButton (r.toolbar.endsButton)
        , velocityButton (r.toolbar.velocityButton)
        , velocityLane (r.lane.area)
        , gridLabel (r.toolbar.grid.label())
        , gridBox (r.toolbar.grid.menu())
        , currentTool (r.currentTool)
        , editNotes (r.edited.notes)
        , selectedNote (r.edited.selectedNote)
        , clipStartQ (r.clipStartQ)
        , clipLengthQ (r.clipLengthQ)
        , keyboardArea (r.keyboardArea)
        , gridArea (r.gridArea)
        , verticalScrollBar (r.scroller.verticalBar)
        , horizontalScrollBar (r.scroller.horizontalBar)
        , verticalZoomSlider (r.scroller.verticalZoom)
        , horizontalZoomSlider (r.scroller.horizontalZoom)
        , scrollY (r.scroller.scrollY)
        , scrollX (r.scroller.scrollX)
        , zoomY (r.scroller.zoomY)
        , zoomX (r.scroller.zoomX)
    {
    }

    juce::TextButton& closeButton;
    juce::TextButton& drawButton;
    juce::TextButton& selectButton;
    juce::TextButton& resizeButton;
    juce::TextButton& eraseButton;
    juce::TextButton& hearButton;
    juce::ComboBox& strengthBox;
    juce::ToggleButton& endsButton;
    juce::TextButton& velocityButton;
    // The lane, keyboard and grid areas are references here, so a probe that is kept follows later
    // layouts, unlike the gridArea of EditorParts.
    juce::Rectangle<int>& velocityLane;
    juce::Label& gridLabel;
    juce::ComboBox& gridBox;
    // Taking the type from the field itself keeps the probe compiling when the field's type
    // changes.
    decltype (PianoRollComponent::currentTool)& currentTool;
    decltype (PianoRollNotes::notes)& editNotes;
    decltype (PianoRollNotes::selectedNote)& selectedNote;
    decltype (PianoRollComponent::clipStartQ)& clipStartQ;
    decltype (PianoRollComponent::clipLengthQ)& clipLengthQ;
    decltype (PianoRollComponent::keyboardArea)& keyboardArea;
    decltype (PianoRollComponent::gridArea)& gridArea;
    juce::ScrollBar& verticalScrollBar;
    juce::ScrollBar& horizontalScrollBar;
    juce::Slider& verticalZoomSlider;
    juce::Slider& horizontalZoomSlider;
    // Writing to these four sets the scroller's numbers directly; the scroll bars and zoom sliders
    // are not told of it.
    float& scrollY;
    float& scrollX;
    float& zoomY;
    float& zoomX;
};

inline PianoRollProbe probe (PianoRollComponent& r) { return PianoRollProbe (r); }
inline PianoRollProbe probe (const PianoRollComponent& r) { return PianoRollProbe (const_cast<PianoRollComponent&> (r)); }

// A processor with its editor open, as a host shows it.
struct EditorHarness
{
    // Declared before the editor so that it is destroyed after it: the editor has to be gone
    // before its processor is.
    BrevoraVSTProcessor processor;
    std::unique_ptr<BrevoraVSTEditor> editor;

    EditorHarness()
    {
        // This only records the rate and block size; it does not call prepareToPlay, so a test
        // that plays audio has to prepare the processor itself.
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        // JUCE leaves the deletion of the editor to the caller, hence the unique_ptr. It would be
        // left null if the processor made an editor of another type.
        editor.reset (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    }

    // The event is addressed to the window itself, whatever lies under p; press() is the one that
    // looks for the part.
    juce::MouseEvent event (juce::Point<int> p, juce::ModifierKeys mods = {}, int clicks = 1) const
    {
        return mouseEventFor (*editor, p, mods, clicks);
    }

    // As the mouse does: the press goes to the part under the pointer, and
    // its drags and release to that same part.
    void press (juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        pressed = componentAt (p);
        // Points arrive in window coordinates, but each handler expects its own, so they are
        // converted for the component that took the press.
        pressed->mouseDown (mouseEventFor (*pressed, pressed->getLocalPoint (editor.get(), p), mods));
    }
    void drag (juce::Point<int> p)
    {
        // Without a press before it a drag does nothing. The point may lie outside the pressed
        // part, and the part still receives it.
        if (pressed != nullptr)
            pressed->mouseDrag (mouseEventFor (*pressed, pressed->getLocalPoint (editor.get(), p)));
    }
    void release (juce::Point<int> p)
    {
        // The pointer is cleared before the handler runs, so a mouseUp that deletes its own
        // component leaves nothing dangling here, and a second release does nothing.
        if (auto* target = std::exchange (pressed, nullptr))
            target->mouseUp (mouseEventFor (*target, target->getLocalPoint (editor.get(), p)));
    }

    // The component a click at p reaches (the window itself where no part takes it).
    juce::Component* componentAt (juce::Point<int> p) const
    {
        // JUCE draws later children over earlier ones, so counting down tries the frontmost first.
        for (int i = editor->getNumChildComponents(); --i >= 0;)
        {
            auto* child = editor->getChildComponent (i);
            if (!child->isVisible() || !child->getBounds().contains (p))
                continue;
            // getComponentAt wants a point relative to the child: for a child at (100, 50), the
            // window point (130, 60) becomes (30, 10). It answers with the deepest component
            // there, or null when the child's hit test refuses the point, and then the search goes
            // on to what lies behind.
            if (auto* hit = child->getComponentAt (p - child->getPosition()))
                return hit;
        }
        return editor.get();
    }

    // The component that took the current press, null between gestures. It is not owned.
    juce::Component* pressed = nullptr;

    // Presses at the first point, drags through the path and releases at its last point. An empty
    // path makes a plain click, released where it was pressed. The modifiers go with the press
    // only; the drags and the release carry none.
    void gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> path, juce::ModifierKeys mods = {})
    {
        press (from, mods);
        juce::Point<int> last = from;
        for (auto p : path)
        {
            drag (p);
            last = p;
        }
        release (last);
    }

    // Editor x at the left edge of quarter q, plus a small offset into it.
    int xOf (int q, int into = 1) const
    {
        const auto g = parts (*editor).gridArea;
        // Multiplying before dividing keeps the fraction of a pixel per quarter: at 1000 pixels
        // for 128 quarters, quarter 48 lies 375 pixels in, where dividing first would give 336.
        // The scroll offset is in pixels and is taken off afterwards.
        return g.getX() + q * g.getWidth() / arrangementOf (*editor).quartersVisible() - parts (*editor).scrollOffset + into;
    }

    // Lanes are 50 pixels high and the point is the middle of one: lane 2 gives 125 pixels below
    // the grid's top. No vertical scroll is taken into account.
    int yOfLane (int lane) const { return parts (*editor).gridArea.getY() + 50 * lane + 25; }

    // Holds just the position and length of a clip, so comparing arrangements ignores ids and
    // notes. GoogleTest uses the stream operator to print the clips when a comparison fails.
    struct Clip
    {
        int track, startQ, lengthQ;
        friend bool operator== (const Clip&, const Clip&) = default;
        friend std::ostream& operator<< (std::ostream& os, const Clip& c)
        {
            return os << "(" << c.track << ", " << c.startQ << ", " << c.lengthQ << ")";
        }
    };

    std::vector<Clip> arrangement() const
    {
        // The clips keep the order of the editor's list, so an expected vector has to list them in
        // that order too.
        std::vector<Clip> result;
        for (const auto& c : parts (*editor).clips)
            result.push_back ({ c->track(), c->startQ(), c->lengthQ() });
        return result;
    }

    // What the audio thread would play right now.
    std::vector<ClipSnapshot> published()
    {
        // The pointer is null when no snapshot is published, which gives the same empty result as
        // a snapshot without clips. The clips are returned by value, so a test can keep them while
        // it goes on editing.
        const auto* snapshot = processor.getPlaybackEngine().getSnapshots().getPublished();
        return snapshot != nullptr ? snapshot->getClips() : std::vector<ClipSnapshot> {};
    }
};
} // namespace brevora::test
