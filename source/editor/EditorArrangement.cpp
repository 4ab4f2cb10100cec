#include "editor/BrevoraVSTEditor.h"
#include "editor/EditorGesture.h"

namespace brevora
{
using namespace EditorGeometry;
using ClipState = BrevoraVSTEditor::ClipState;

// One step of the arrangement's undo history: the clips it touches, the track
// count and the tracks' settings, before and after. Applying a side makes the
// arrangement match it.
class BrevoraVSTEditor::ArrangementAction : public juce::UndoableAction
{
public:
    ArrangementAction (BrevoraVSTEditor& e,
                       std::vector<ClipState> b,
                       std::vector<ClipState> a,
                       int tracksB,
                       int tracksA,
                       bool applied,
                       const TrackSettingsList& settingsB,
                       const TrackSettingsList& settingsA)
        : editor (e)
        , before (std::move (b))
        , after (std::move (a))
        , tracksBefore (tracksB)
        , tracksAfter (tracksA)
        , alreadyApplied (applied)
        , settingsBefore (settingsB)
        , settingsAfter (settingsA)
    {
    }

    bool perform() override
    {
        // A gesture has already made its change live; only a redo applies it.
        if (std::exchange (alreadyApplied, false))
            return true;
        return apply (after, tracksAfter, settingsAfter);
    }
    bool undo() override { return apply (before, tracksBefore, settingsBefore); }

    int getSizeInUnits() override
    {
        size_t units = 1;
        for (const auto* side : { &before, &after })
            for (const auto& s : *side)
                units += 1 + s.notes.size() / 8;
        return (int) std::min<size_t> (units, INT_MAX);
    }

private:
    bool apply (const std::vector<ClipState>& states, int trackCount, const TrackSettingsList& settings)
    {
        editor.song.tracks = settings;
        while ((int) editor.tracks.size() < trackCount)
            editor.addTrackHeader();
        while ((int) editor.tracks.size() > trackCount)
            editor.removeTrackHeader();

        std::vector<ScoreComponent*> gone;
        for (const auto& s : states)
            if (!s.exists)
                if (auto* clip = editor.findClip (s.id))
                    gone.push_back (clip);
        editor.eraseClips (gone);

        std::vector<const ClipState*> present;
        for (const auto& s : states)
            if (s.exists)
                present.push_back (&s);
        std::sort (present.begin(), present.end(), [] (auto* a, auto* b) { return a->index < b->index; });

        for (const auto* s : present)
        {
            if (auto* clip = editor.findClip (s->id))
            {
                clip->track = s->track;
                clip->startQ = s->startQ;
                clip->lengthQ = s->lengthQ;
                if (s->hasNotes)
                    clip->notes = s->notes;
                clip->muted = s->muted;
                clip->repaint();
            }
            else if (auto* added = editor.insertClip (s->id, s->index, s->track, s->startQ, s->lengthQ, s->notes))
            {
                added->muted = s->muted;
            }
        }

        editor.showTrackSettings();
        editor.arrangementChanged();
        return true;
    }

    BrevoraVSTEditor& editor;
    std::vector<ClipState> before, after;
    int tracksBefore, tracksAfter;
    bool alreadyApplied;
    TrackSettingsList settingsBefore, settingsAfter;
};

namespace
{
    ClipState stateOf (const ClipList& clips, const ScoreComponent& clip, bool withNotes)
    {
        ClipState s { clip.clipId, true, 0, clip.track, clip.startQ, clip.lengthQ, withNotes, {}, clip.muted };
        for (size_t i = 0; i < clips.size(); ++i)
            if (clips[i].get() == &clip)
                s.index = i;
        if (withNotes)
            s.notes = clip.notes;
        return s;
    }

    ClipState absent (uint64_t id)
    {
        ClipState s;
        s.id = id;
        return s;
    }
} // namespace

void BrevoraVSTEditor::performEdit (const juce::String& name,
                                    std::vector<ClipState> before,
                                    std::vector<ClipState> after,
                                    int tracksBefore,
                                    int tracksAfter,
                                    bool alreadyApplied,
                                    const TrackSettingsList* settingsAfter)
{
    // A track removed forgets its settings, as a header made anew starts at its defaults.
    auto settings = settingsAfter != nullptr ? *settingsAfter : song.tracks;
    for (int t = std::max (0, tracksAfter); t < tracksBefore && t < MaxTracks; ++t)
        settings[(size_t) t] = {};

    undoManager.beginNewTransaction (name);
    undoManager.perform (
        new ArrangementAction (
            *this, std::move (before), std::move (after), tracksBefore, tracksAfter, alreadyApplied, song.tracks, settings),
        name);
    notifyHostOfEdit();
}

void BrevoraVSTEditor::changeTrackSettings (const juce::String& name, const TrackSettingsList& after)
{
    if (after == song.tracks)
        return;
    const int n = (int) tracks.size();
    performEdit (name, {}, {}, n, n, false, &after);
}

void BrevoraVSTEditor::toggleTrackSetting (int track, bool TrackSettings::*flag, const char* onName, const char* offName)
{
    if (track < 1 || track > MaxTracks)
        return;
    auto after = song.tracks;
    auto& value = after[(size_t) track - 1].*flag;
    value = !value;
    changeTrackSettings (value ? onName : offName, after);
}

void BrevoraVSTEditor::toggleTrackMute (int track) { toggleTrackSetting (track, &TrackSettings::muted, "Mute track", "Unmute track"); }

void BrevoraVSTEditor::toggleTrackSolo (int track) { toggleTrackSetting (track, &TrackSettings::soloed, "Solo track", "Unsolo track"); }

void BrevoraVSTEditor::setTrackInstrument (int track, int instrumentId)
{
    if (track < 1 || track > MaxTracks || Instruments::nameOf (instrumentId) == nullptr)
        return;
    auto after = song.tracks;
    after[(size_t) track - 1].instrument = instrumentId;
    changeTrackSettings ("Change instrument", after);
}

void BrevoraVSTEditor::setClipMuted (ScoreComponent* clip, bool shouldBeMuted)
{
    if (clip == nullptr || findClip (clip->clipId) != clip || clip->muted == shouldBeMuted)
        return;
    auto before = stateOf (clips, *clip, false);
    auto after = before;
    after.muted = shouldBeMuted;
    const int n = (int) tracks.size();
    performEdit (shouldBeMuted ? "Mute clip" : "Unmute clip", { before }, { after }, n, n);
}

void BrevoraVSTEditor::showTrackSettings()
{
    for (size_t i = 0; i < tracks.size() && i < song.tracks.size(); ++i)
    {
        const auto& s = song.tracks[i];
        tracks[i]->show (s.instrument, s.muted, s.soloed);
    }
}

void BrevoraVSTEditor::toggleLoop()
{
    auto range = song.loop;
    if (!range.isSet())
    {
        const int bar = player != nullptr ? (int) std::max (0.0, player->getPosition()) / QuartersPerBar : 0;
        range.startBar = juce::jlimit (0, MaxTimelineBars - 4, bar);
        range.endBar = range.startBar + 4;
    }
    range.on = !song.loop.on;
    setLoop (range);
}

void BrevoraVSTEditor::applyLoopToTransport()
{
    const auto& loop = song.loop;
    processorRef.getPlaybackEngine().getTransport().setLoop ({ loop.startBar * QuartersPerBar, loop.endBar * QuartersPerBar, loop.on });
    loopButton.setToggleState (loop.on, juce::dontSendNotification);
}

void BrevoraVSTEditor::setLoop (LoopRange range)
{
    range.startBar = juce::jlimit (0, MaxTimelineBars, range.startBar);
    range.endBar = juce::jlimit (0, MaxTimelineBars, range.endBar);
    if (!range.isSet())
        range = {};
    if (range == song.loop)
        return;
    song.loop = range;
    applyLoopToTransport();
    repaint();
    // A setting kept in the state: the host saves it with the project.
    reportArrangementToProcessor (true);
    notifyHostOfEdit();
}

ScoreComponent* BrevoraVSTEditor::addClip (int track, int startQ, int lengthQ, std::vector<MidiNote> notes)
{
    const auto id = nextClipId++;
    ClipState added { id, true, clips.size(), track, startQ, lengthQ, true, std::move (notes) };
    const int n = (int) tracks.size();
    performEdit ("Add clip", { absent (id) }, { std::move (added) }, n, n);
    return findClip (id);
}

void BrevoraVSTEditor::removeClips (const std::vector<ScoreComponent*>& toRemove)
{
    std::vector<ClipState> before, after;
    for (auto* clip : toRemove)
        if (clip != nullptr && findClip (clip->clipId) == clip)
        {
            before.push_back (stateOf (clips, *clip, true));
            after.push_back (absent (clip->clipId));
        }

    if (before.empty())
        return;

    const int n = (int) tracks.size();
    performEdit (before.size() == 1 ? "Delete clip" : "Delete clips", std::move (before), std::move (after), n, n);
}

void BrevoraVSTEditor::removeClip (ScoreComponent* clip) { removeClips ({ clip }); }

void BrevoraVSTEditor::replaceArrangement (const std::vector<ClipData>& clipData,
                                           int tracksNeeded,
                                           const juce::String& undoName,
                                           const juce::StringArray* instrumentNames)
{
    endGestures();

    std::vector<ClipState> before, after;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = *clips[i];
        before.push_back ({ c.clipId, true, i, c.track, c.startQ, c.lengthQ, true, c.notes, c.muted });
        after.push_back (absent (c.clipId));
    }
    for (size_t i = 0; i < clipData.size(); ++i)
    {
        const auto id = nextClipId++;
        const auto& d = clipData[i];
        before.push_back (absent (id));
        after.push_back ({ id, true, i, d.track, d.startQ, d.lengthQ, true, d.notes, d.muted });
    }

    auto settings = song.tracks;
    if (instrumentNames != nullptr)
        for (int i = 0; i < instrumentNames->size() && i < MaxTracks; ++i)
            settings[(size_t) i].instrument = std::max (Instruments::Piano, Instruments::idForName ((*instrumentNames)[i].toStdString()));

    const int n = (int) tracks.size();
    performEdit (undoName, std::move (before), std::move (after), n, std::max (n, std::min (tracksNeeded, MaxTracks)), false, &settings);

    // Erasing every old clip has emptied the selection.
    saveEditorState();
}

void BrevoraVSTEditor::clearClips()
{
    std::vector<ScoreComponent*> all;
    for (const auto& clip : clips)
        all.push_back (clip.get());
    removeClips (all);
}

void BrevoraVSTEditor::addTrack()
{
    const int n = (int) tracks.size();
    if (n >= MaxTracks)
        return;
    performEdit ("Add track", {}, {}, n, n + 1);
}

void BrevoraVSTEditor::removeTrack()
{
    const int n = (int) tracks.size();
    if (n <= MinTracks)
        return;
    // The track's clips go with it and its settings: left behind, they would
    // show in the last lane and sound on the removed track's channel with
    // settings no header shows. Undo brings all of it back.
    std::vector<ClipState> before, after;
    for (size_t i = 0; i < clips.size(); ++i)
        if (const auto& c = *clips[i]; c.track == n)
        {
            before.push_back ({ c.clipId, true, i, c.track, c.startQ, c.lengthQ, true, c.notes, c.muted });
            after.push_back (absent (c.clipId));
        }
    performEdit ("Remove track", std::move (before), std::move (after), n, n - 1);
}

void BrevoraVSTEditor::addTrackHeader()
{
    const int number = (int) tracks.size() + 1;
    auto header = std::make_unique<TrackComponent> (number, [this] (juce::ComboBox* box) { fillInstrumentMenu (box); });
    header->onMuteClicked = [this, number] { toggleTrackMute (number); };
    header->onSoloClicked = [this, number] { toggleTrackSolo (number); };
    header->onInstrumentChosen = [this, number] (int id) { setTrackInstrument (number, id); };
    const auto& s = song.tracks[(size_t) std::min (number, MaxTracks) - 1];
    header->show (s.instrument, s.muted, s.soloed);
    headerArea.addAndMakeVisible (*header);
    tracks.push_back (std::move (header));
}

void BrevoraVSTEditor::removeTrackHeader()
{
    headerArea.removeChildComponent (tracks.back().get());
    tracks.pop_back();
}

void BrevoraVSTEditor::fillInstrumentMenu (juce::ComboBox* box)
{
    static const char* const names[] = { "Piano",   "Violino",     "Viola",          "Violoncello",    "Contrabbasso", "Flauto",
                                         "Oboe",    "Clarinetto",  "Fagotto",        "Tromba",         "Corno",        "Trombone",
                                         "Tuba",    "Arpa",        "Chitarra",       "Chitarra Basso", "Sax Alto",     "Sax Tenore",
                                         "Tamburi", "Percussioni", "Sintetizzatore", "Organo",         "Accordeon",    "Mandolino" };
    box->clear (juce::dontSendNotification);
    for (int i = 0; i < 24; ++i)
        box->addItem (names[i], i + 1);
    box->setTextWhenNothingSelected ("Select instrument");
    box->setSelectedId (1, juce::dontSendNotification);
}

void BrevoraVSTEditor::commitPlacements (const juce::String& name, const std::vector<ClipPlacement>& startPlacements)
{
    std::vector<ClipState> before, after;
    for (const auto& p : startPlacements)
        if (auto* clip = findClip (p.clipId))
            if (clip->track != p.track || clip->startQ != p.startQ || clip->lengthQ != p.lengthQ)
            {
                auto now = stateOf (clips, *clip, false);
                auto then = now;
                then.track = p.track;
                then.startQ = p.startQ;
                then.lengthQ = p.lengthQ;
                before.push_back (then);
                after.push_back (now);
            }

    if (before.empty())
        return;

    const int n = (int) tracks.size();
    performEdit (name, std::move (before), std::move (after), n, n, true);
}

std::vector<BrevoraVSTEditor::ClipPlacement> BrevoraVSTEditor::placementsOf (const std::vector<ScoreComponent*>& list) const
{
    std::vector<ClipPlacement> result;
    for (auto* clip : list)
        if (clip != nullptr)
            result.push_back ({ clip->clipId, clip->track, clip->startQ, clip->lengthQ });
    return result;
}

ScoreComponent* BrevoraVSTEditor::insertClip (uint64_t id, size_t index, int track, int startQ, int lengthQ, std::vector<MidiNote> notes)
{
    auto clip = std::make_unique<ScoreComponent> (track, startQ, lengthQ);
    clip->notes = std::move (notes);
    clip->clipId = id;
    nextClipId = std::max (nextClipId, id + 1);
    clipContainer.addAndMakeVisible (*clip);
    auto* raw = clip.get();
    clips.insert (clips.begin() + (std::ptrdiff_t) std::min (index, clips.size()), std::move (clip));
    clipsById[id] = raw;
    return raw;
}

void BrevoraVSTEditor::eraseClips (const std::vector<ScoreComponent*>& gone)
{
    if (gone.empty())
        return;

    // One pass over the clips whatever their number: replacing a whole
    // arrangement of many clips stays linear.
    const std::unordered_set<const ScoreComponent*> set (gone.begin(), gone.end());
    forgetSelection (set);
    for (auto* clip : gone)
    {
        forgetPianoRollClip (clip);
        clipsById.erase (clip->clipId);
    }

    if ((size_t) clipContainer.getNumChildComponents() == set.size())
        clipContainer.removeAllChildren();
    else
        for (auto* clip : gone)
            clipContainer.removeChildComponent (clip);

    clips.erase (std::remove_if (clips.begin(), clips.end(), [&set] (const auto& c) { return set.count (c.get()) > 0; }), clips.end());
}

void BrevoraVSTEditor::forgetSelection (const std::unordered_set<const ScoreComponent*>& gone)
{
    if (gone.count (selectedClip) > 0)
        selectedClip = nullptr;
    if (gesture != nullptr && gesture->holdsAnyOf (gone))
        gesture.reset();
    selectedClips.erase (std::remove_if (selectedClips.begin(), selectedClips.end(), [&gone] (auto* c) { return gone.count (c) > 0; }),
                         selectedClips.end());
    if (selectedClip == nullptr && !selectedClips.empty())
        selectedClip = selectedClips.front();
}

void BrevoraVSTEditor::arrangementChanged()
{
    publishPlaybackSnapshot();
    resized();
    repaint();
}

ScoreComponent* BrevoraVSTEditor::findClip (uint64_t clipId) const noexcept
{
    const auto it = clipsById.find (clipId);
    return it != clipsById.end() ? it->second : nullptr;
}

bool BrevoraVSTEditor::clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const noexcept
{
    return brevora::clipOverlaps (clips, track, startQ, lengthQ, ignore);
}

void BrevoraVSTEditor::publishPlaybackSnapshot()
{
    auto& engine = processorRef.getPlaybackEngine();
    // Held while the new one is built from it: a host's thread may publish
    // (and free what it replaces) meanwhile.
    const auto previous = engine.getSnapshots().getLatest();
    const auto views = viewsOf (clips);
    auto snapshot = snapshotBuilder.build (views, previous.get());
    for (size_t c = 0; c < snapshot->instruments.size(); ++c)
        snapshot->instruments[c] = (uint8_t) song.tracks[c].instrument;
    engine.publish (std::move (snapshot));
    for (size_t i = 0; i < clips.size(); ++i)
        clips[i]->setDimmed (!views[i].audible);
    reportArrangementToProcessor (!restoringState);
}

bool BrevoraVSTEditor::undo()
{
    endGestures();
    if (!undoManager.undo())
        return false;
    notifyHostOfEdit();
    return true;
}

bool BrevoraVSTEditor::redo()
{
    endGestures();
    if (!undoManager.redo())
        return false;
    notifyHostOfEdit();
    return true;
}

std::vector<ClipRecord> BrevoraVSTEditor::clipsForScore (bool& selectedOnly) const
{
    auto chosen = selectionInOrder();
    selectedOnly = !chosen.empty();
    if (!selectedOnly)
        for (const auto& clip : clips)
            chosen.push_back (clip.get());

    std::vector<ClipRecord> records;
    for (const auto* clip : chosen)
        records.push_back ({ clip->track, clip->startQ, clip->lengthQ, clip->notes, clip->muted });
    return records;
}

juce::StringArray BrevoraVSTEditor::instrumentNames() const
{
    juce::StringArray names;
    for (const auto& track : tracks)
        names.add (track->instrumentBox.getText());
    return names;
}

double BrevoraVSTEditor::getTempo() const { return player != nullptr ? player->getTempo() : 120.0; }

//==============================================================================
// Copy, cut, paste and duplicate

std::vector<ScoreComponent*> BrevoraVSTEditor::selectionInOrder() const
{
    std::vector<ScoreComponent*> chosen;
    for (const auto& clip : clips)
        if (isSelected (clip.get()))
            chosen.push_back (clip.get());
    return chosen;
}

bool BrevoraVSTEditor::copySelectedClips()
{
    const auto chosen = selectionInOrder();
    if (chosen.empty())
        return false;

    int firstQ = INT_MAX, topTrack = INT_MAX;
    for (const auto* clip : chosen)
    {
        firstQ = std::min (firstQ, clip->startQ);
        topTrack = std::min (topTrack, clip->track);
    }
    copiedClips.clear();
    for (const auto* clip : chosen)
        copiedClips.push_back ({ clip->track - topTrack, clip->startQ - firstQ, clip->lengthQ, clip->notes });
    copiedTopTrack = topTrack;
    return true;
}

bool BrevoraVSTEditor::cutSelectedClips()
{
    if (!copySelectedClips())
        return false;
    removeClips (selectionInOrder());
    clearClipSelection();
    return true;
}

BrevoraVSTEditor::Placing BrevoraVSTEditor::addClipsAsOneStep (const juce::String& name, const std::vector<ClipRecord>& added)
{
    // At the limit of what an arrangement keeps, that is the answer, wherever
    // the clips would go.
    size_t notes = 0;
    for (const auto& a : added)
        notes += a.notes.size();
    if (!hasRoomFor (notes, added.size()))
        return Placing::noRoom;

    const int n = (int) tracks.size();
    for (size_t i = 0; i < added.size(); ++i)
    {
        const auto& a = added[i];
        if (a.track < 1 || a.track > n || a.startQ < 0 || a.lengthQ < 1 || a.startQ + a.lengthQ > MaxTimelineQuarters ||
            clipOverlaps (a.track, a.startQ, a.lengthQ, nullptr))
            return Placing::noPlace;
        for (size_t j = 0; j < i; ++j)
            if (added[j].track == a.track && added[j].startQ < a.startQ + a.lengthQ && a.startQ < added[j].startQ + added[j].lengthQ)
                return Placing::noPlace;
    }

    std::vector<ClipState> before, after;
    std::vector<uint64_t> ids;
    for (const auto& a : added)
    {
        const auto id = nextClipId++;
        ids.push_back (id);
        before.push_back (absent (id));
        after.push_back ({ id, true, clips.size() + after.size(), a.track, a.startQ, a.lengthQ, true, a.notes });
    }
    performEdit (name, std::move (before), std::move (after), n, n);

    selectedClips.clear();
    for (const auto id : ids)
        if (auto* clip = findClip (id))
            selectedClips.push_back (clip);
    selectedClip = selectedClips.empty() ? nullptr : selectedClips.front();
    if (selectedClips.size() < 2)
        selectedClips.clear();
    revealClip (selectedClip);
    repaint();
    return Placing::added;
}

void BrevoraVSTEditor::revealClip (const ScoreComponent* clip)
{
    if (clip == nullptr || gridArea.getWidth() <= 0)
        return;
    // Scrolled so that the clip's start shows a little in from the left edge,
    // and its lane within the lanes that show.
    const int left = xOfQuarter (clip->startQ), right = xOfQuarter (clip->startQ + clip->lengthQ);
    if (left < 0 || left >= gridArea.getWidth() || (right > gridArea.getWidth() && right - left <= gridArea.getWidth()))
        scrollOffset = std::max (0, scrollOffset + left - gridArea.getWidth() / 10);
    const int lane = juce::jlimit (0, std::max (0, (int) tracks.size() - 1), clip->track - 1);
    const int top = TrackHeight * lane - trackScroll;
    if (top < 0)
        trackScroll += top;
    else if (top + TrackHeight > gridArea.getHeight())
        trackScroll += top + TrackHeight - gridArea.getHeight();
    resized(); // within the limits again
    timelineScrollBar.setCurrentRangeStart ((double) scrollOffset, juce::dontSendNotification);
}

void BrevoraVSTEditor::reportRefusedPlacing (Placing result, const juce::String& title, const juce::String& noPlace)
{
    if (result == Placing::noPlace)
        showNotice (title, noPlace);
    else if (result == Placing::noRoom)
        showNotice (title, "Cannot add these clips: an arrangement holds " + MidiManager::limitsText() + ".");
}

bool BrevoraVSTEditor::pasteClips()
{
    if (copiedClips.empty())
        return false;

    const int topTrack = selectedClip != nullptr ? selectedClip->track : copiedTopTrack;
    const int atQ = player != nullptr ? (int) std::floor (player->getPosition()) : 0;
    std::vector<ClipRecord> placed;
    for (const auto& c : copiedClips)
        placed.push_back ({ topTrack + c.trackOffset, atQ + c.startOffset, c.lengthQ, c.notes });

    reportRefusedPlacing (addClipsAsOneStep (placed.size() > 1 ? "Paste clips" : "Paste clip", placed),
                          "Paste Refused",
                          "Cannot paste here - the clips would overlap others or leave the tracks or the timeline.");
    return true;
}

bool BrevoraVSTEditor::duplicateSelectedClips()
{
    const auto chosen = selectionInOrder();
    if (chosen.empty())
        return false;

    int firstQ = INT_MAX, endQ = 0;
    for (const auto* clip : chosen)
    {
        firstQ = std::min (firstQ, clip->startQ);
        endQ = std::max (endQ, clip->startQ + clip->lengthQ);
    }
    std::vector<ClipRecord> copies;
    for (const auto* clip : chosen)
        copies.push_back ({ clip->track, clip->startQ + (endQ - firstQ), clip->lengthQ, clip->notes });

    reportRefusedPlacing (addClipsAsOneStep (copies.size() > 1 ? "Duplicate clips" : "Duplicate clip", copies),
                          "Duplicate Refused",
                          "Cannot duplicate here - the copies would overlap other clips or leave the timeline.");
    return true;
}
} // namespace brevora
