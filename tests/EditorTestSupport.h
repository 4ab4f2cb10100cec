#pragma once

#include "TestHelpers.h"
#include "editor/BrevoraVSTEditor.h"
#include "engine/ArrangementState.h"

namespace brevora::test
{
// A snapshot of clips built from scratch, copying every clip: what the
// incremental builder must always equal.
template <typename Clips>
std::unique_ptr<PlaybackSnapshot> snapshotOfClips (const Clips& clips)
{
    std::vector<ClipSnapshot> copies;
    for (const auto& view : clipViewsOf (clips))
        copies.push_back ({ view.track, view.startQ, view.lengthQ, *view.notes });
    return std::make_unique<PlaybackSnapshot> (std::move (copies));
}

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
    const auto a = p.getSong().get();
    return { a->numTracks, a->records(), a->settings };
}

// The arrangement of the state the host would get now, when there is one of ours.
inline std::optional<ArrangementState::Restored> storedArrangement (BrevoraVSTProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto read = ArrangementState::readBlock (block.getData(), (int) block.getSize());
    if (!read.ours)
        return std::nullopt;
    return read.ours->arrangement;
}

// Edits the song of an editor's clip as its tools would, in one step each.
inline bool moveClip (BrevoraVSTEditor& e, const ScoreComponent& clip, int track, int startQ)
{
    return SongCommands (e.getSong()).placeClips ("Move clip", { { clip.clipId(), track, startQ, clip.lengthQ() } });
}
inline bool setClipNotes (BrevoraVSTEditor& e, const ScoreComponent& clip, std::vector<MidiNote> notes)
{
    return SongCommands (e.getSong()).replaceClipNotes (clip.clipId(), std::move (notes));
}

// A mouse event at `p` in the component's own coordinates, as JUCE would send
// it, for driving mouse handlers without a window system.
inline juce::MouseEvent mouseEventFor (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {}, int clicks = 1)
{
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

// The editor's private parts, for the tests alone: its members under their
// own names, as `probe (editor).clips`.
struct EditorProbe
{
    explicit EditorProbe (BrevoraVSTEditor& e)
        : clips (e.clips)
        , tracks (e.tracks)
        , processorRef (e.processorRef)
        , gridArea (e.gridArea)
        , clipContainer (e.clipContainer)
        , addTrackButton (e.addTrackButton)
        , removeTrackButton (e.removeTrackButton)
        , selectButton (e.selectButton)
        , drawButton (e.drawButton)
        , dragButton (e.dragButton)
        , resizeButton (e.resizeButton)
        , deleteButton (e.deleteButton)
        , dragMidiButton (e.dragMidiButton)
        , zoomInButton (e.zoomInButton)
        , zoomOutButton (e.zoomOutButton)
        , saveMidiButton (e.saveMidiButton)
        , loadMidiButton (e.loadMidiButton)
        , undoButton (e.undoButton)
        , redoButton (e.redoButton)
        , syncButton (e.syncButton)
        , loopButton (e.loopButton)
        , gridLabel (e.gridLabel)
        , gridBox (e.gridBox)
        , scaleBox (e.scaleBox)
        , meterBox (e.meterBox)
        , tempoField (e.tempoField)
        , tempoUnit (e.tempoUnit)
        , timelineScrollBar (e.timelineScrollBar)
        , trackScrollBar (e.trackScrollBar)
        , currentTool (e.currentTool)
        , selectedClip (e.selectedClip)
        , selectedClips (e.selectedClips)
        , visibleBars (e.visibleBars)
        , scrollOffset (e.scrollOffset)
        , pianoRoll (e.pianoRoll)
        , scorePanel (e.scorePanel)
        , player (e.player)
        , midiManager (e.midiManager)
        , exportFile (e.exportFile)
        , fileDragActive (e.fileDragActive)
        , dropTrackIndex (e.dropTrackIndex)
        , dropQuarter (e.dropQuarter)
        , dropHighlight (e.dropHighlight)
        , midiFolderDialog (e.midiFolderDialog)
        , tooltipWindow (e.tooltipWindow)
    {
    }

    // Whether a mouse gesture is in progress (it ends with its release).
    static bool inGesture (const BrevoraVSTEditor& e) { return e.gesture != nullptr; }

    decltype (BrevoraVSTEditor::clips)& clips;
    decltype (BrevoraVSTEditor::tracks)& tracks;
    decltype (BrevoraVSTEditor::processorRef)& processorRef;
    decltype (BrevoraVSTEditor::gridArea)& gridArea;
    decltype (BrevoraVSTEditor::clipContainer)& clipContainer;
    decltype (BrevoraVSTEditor::addTrackButton)& addTrackButton;
    decltype (BrevoraVSTEditor::removeTrackButton)& removeTrackButton;
    decltype (BrevoraVSTEditor::selectButton)& selectButton;
    decltype (BrevoraVSTEditor::drawButton)& drawButton;
    decltype (BrevoraVSTEditor::dragButton)& dragButton;
    decltype (BrevoraVSTEditor::resizeButton)& resizeButton;
    decltype (BrevoraVSTEditor::deleteButton)& deleteButton;
    decltype (BrevoraVSTEditor::dragMidiButton)& dragMidiButton;
    decltype (BrevoraVSTEditor::zoomInButton)& zoomInButton;
    decltype (BrevoraVSTEditor::zoomOutButton)& zoomOutButton;
    decltype (BrevoraVSTEditor::saveMidiButton)& saveMidiButton;
    decltype (BrevoraVSTEditor::loadMidiButton)& loadMidiButton;
    decltype (BrevoraVSTEditor::undoButton)& undoButton;
    decltype (BrevoraVSTEditor::redoButton)& redoButton;
    decltype (BrevoraVSTEditor::syncButton)& syncButton;
    decltype (BrevoraVSTEditor::loopButton)& loopButton;
    decltype (BrevoraVSTEditor::gridLabel)& gridLabel;
    decltype (BrevoraVSTEditor::gridBox)& gridBox;
    decltype (BrevoraVSTEditor::scaleBox)& scaleBox;
    decltype (BrevoraVSTEditor::meterBox)& meterBox;
    decltype (BrevoraVSTEditor::tempoField)& tempoField;
    decltype (BrevoraVSTEditor::tempoUnit)& tempoUnit;
    decltype (BrevoraVSTEditor::timelineScrollBar)& timelineScrollBar;
    decltype (BrevoraVSTEditor::trackScrollBar)& trackScrollBar;
    decltype (BrevoraVSTEditor::currentTool)& currentTool;
    decltype (BrevoraVSTEditor::selectedClip)& selectedClip;
    decltype (BrevoraVSTEditor::selectedClips)& selectedClips;
    decltype (BrevoraVSTEditor::visibleBars)& visibleBars;
    decltype (BrevoraVSTEditor::scrollOffset)& scrollOffset;
    decltype (BrevoraVSTEditor::pianoRoll)& pianoRoll;
    decltype (BrevoraVSTEditor::scorePanel)& scorePanel;
    decltype (BrevoraVSTEditor::player)& player;
    decltype (BrevoraVSTEditor::midiManager)& midiManager;
    decltype (BrevoraVSTEditor::exportFile)& exportFile;
    decltype (BrevoraVSTEditor::fileDragActive)& fileDragActive;
    decltype (BrevoraVSTEditor::dropTrackIndex)& dropTrackIndex;
    decltype (BrevoraVSTEditor::dropQuarter)& dropQuarter;
    decltype (BrevoraVSTEditor::dropHighlight)& dropHighlight;
    decltype (BrevoraVSTEditor::midiFolderDialog)& midiFolderDialog;
    decltype (BrevoraVSTEditor::tooltipWindow)& tooltipWindow;
};

inline EditorProbe probe (BrevoraVSTEditor& e) { return EditorProbe (e); }

// Writes a screenshot of the window as <dir>/<prefix>-<tracks>-tracks-<w>x<h>[-piano-roll].png
// (the folder made when missing); false when the file cannot be written.
inline bool saveScreenshot (
    const juce::Image& image, const juce::String& dir, const juce::String& prefix, int trackCount, juce::Point<int> size, bool roll)
{
    juce::File (dir).createDirectory();
    const auto file = juce::File (dir).getChildFile (prefix + "-" + juce::String (trackCount) + "-tracks-" + juce::String (size.x) + "x" +
                                                     juce::String (size.y) + (roll ? "-piano-roll" : "") + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
// Tests look at a const editor's parts too; the probe only reads them there.
inline EditorProbe probe (const BrevoraVSTEditor& e) { return EditorProbe (const_cast<BrevoraVSTEditor&> (e)); }

// The piano roll's private parts, for the tests alone, as `probe (roll).editNotes`.
struct PianoRollProbe
{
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
    juce::Rectangle<int>& velocityLane;
    juce::Label& gridLabel;
    juce::ComboBox& gridBox;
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
    BrevoraVSTProcessor processor;
    std::unique_ptr<BrevoraVSTEditor> editor;

    EditorHarness()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        editor.reset (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    }

    juce::MouseEvent event (juce::Point<int> p, juce::ModifierKeys mods = {}, int clicks = 1) const
    {
        return mouseEventFor (*editor, p, mods, clicks);
    }

    void press (juce::Point<int> p, juce::ModifierKeys mods = {}) { editor->mouseDown (event (p, mods)); }
    void drag (juce::Point<int> p) { editor->mouseDrag (event (p)); }
    void release (juce::Point<int> p) { editor->mouseUp (event (p)); }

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
        const auto g = probe (*editor).gridArea;
        return g.getX() + q * g.getWidth() / editor->quartersVisible() - probe (*editor).scrollOffset + into;
    }

    int yOfLane (int lane) const { return probe (*editor).gridArea.getY() + 50 * lane + 25; }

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
        std::vector<Clip> result;
        for (const auto& c : probe (*editor).clips)
            result.push_back ({ c->track(), c->startQ(), c->lengthQ() });
        return result;
    }

    // What the audio thread would play right now.
    std::vector<ClipSnapshot> published()
    {
        const auto* snapshot = processor.getPlaybackEngine().getSnapshots().getPublished();
        return snapshot != nullptr ? snapshot->getClips() : std::vector<ClipSnapshot> {};
    }
};
} // namespace brevora::test
