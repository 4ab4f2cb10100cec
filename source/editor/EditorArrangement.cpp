/*
 * Keeps the clip views, the track headers and the timing and loop controls in step with the song,
 * and turns what the user does into commands on it. An edit does not rebuild the views itself: the
 * song takes the command and reports the change, and songChanged leads through handleAsyncUpdate
 * to showSong, which takes the song's state as shown and matches the views to it by clip id.
 * Selection, gestures and clipsById hold plain pointers to views owned by clips, so they must let
 * go of a view before it is destroyed. Copy, paste and duplicate work on the selection in song
 * order and share one path for adding clips and one for telling of a refusal.
 */
#include "editor/BrevoraVSTEditor.h"
#include "editor/EditorGesture.h"

namespace brevora
{
using namespace EditorGeometry;

//==============================================================================
// Showing the song

void BrevoraVSTEditor::songChanged (const Song::Change& change)
{
    // Kept as a flag rather than passed on, since several changes from other threads can merge
    // into one update; a small edit arriving after a replacement must not hide it.
    if (change.kind == Song::ChangeKind::replaced)
        songReplaced = true;
    // On the message thread the views are rebuilt before the command returns. addClip and
    // addClipsAsOneStep rely on this when they look up a new clip's view right after their
    // command.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The direct call below shows all changes so far, so an update still waiting would only
        // repeat the work.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void BrevoraVSTEditor::handleAsyncUpdate()
{
    // Read and cleared in one atomic step: a replacement flagged by another thread just afterwards
    // stays set for the next update. The old song's gestures end before showSong takes their views
    // away.
    if (songReplaced.exchange (false))
        showReplacedSong();
    showSong();
}

void BrevoraVSTEditor::tellEditRefusedAsMovedOn() const
{
    if (showNotice)
        showNotice ("Edit Refused",
                    "The song changed meanwhile (a recording, or a state from the host), so the edit was not made. The window now shows "
                    "the song as it is: try again.");
}

void BrevoraVSTEditor::showReplacedSong()
{
    // Must come first, while the views a gesture may hold still exist; the showSong that follows
    // in handleAsyncUpdate destroys those whose clips are gone.
    endGestures();
    midiFolderDialog.reset();
    // As a newly opened editor: a song without a folder means the default one.
    midiManager = std::make_unique<MidiManager>();
    showForeignStateNotice();
}

void BrevoraVSTEditor::showSong()
{
    // The whole rebuild reads this one state, so a change made on another thread meanwhile cannot
    // mix two songs; it brings an update of its own.
    const auto a = getSong().get();
    shown = a;

    // The clips' views follow the song by id: a view stays while its clip
    // does (a selection or a gesture holding it stays valid), new clips get
    // new views, and the views of clips that left go.
    std::unordered_map<uint64_t, std::unique_ptr<ScoreComponent>> old;
    old.reserve (clips.size());
    for (auto& clip : clips)
    {
        // Read before the move below, which leaves the pointer in clips empty.
        const auto id = clip->clipId();
        old.emplace (id, std::move (clip));
    }
    clips.clear();
    clips.reserve (a->clips.size());
    for (const auto& songClip : a->clips)
    {
        // Going through the song's list puts clips in the song's order. With views for ids 1, 2, 3
        // and a song of 3, 1, 4, the views of 3 and 1 are reused, 4 gets a new one, and 2 stays
        // behind in old as a clip that left.
        if (const auto it = old.find (songClip->id); it != old.end())
        {
            it->second->show (songClip);
            clips.push_back (std::move (it->second));
            old.erase (it);
        }
        else
        {
            clips.push_back (std::make_unique<ScoreComponent> (songClip));
            clipContainer.addAndMakeVisible (*clips.back());
        }
    }

    // The leftover views live until old goes out of scope at the end of the method, so they can
    // still be compared and taken out of their parent here.
    if (!old.empty())
    {
        std::unordered_set<const ScoreComponent*> gone;
        for (const auto& [id, view] : old)
            gone.insert (view.get());
        forgetSelection (gone);
        // Replacing a whole song of many clips stays linear.
        if ((size_t) clipContainer.getNumChildComponents() == old.size())
            clipContainer.removeAllChildren();
        else
            for (const auto& [id, view] : old)
                clipContainer.removeChildComponent (view.get());
    }

    // Rebuilt only once clips is final. The map owns nothing, and findClip must never hand out a
    // view that dies with old.
    clipsById.clear();
    clipsById.reserve (clips.size());
    for (const auto& clip : clips)
        clipsById.emplace (clip->clipId(), clip.get());

    // The piano roll goes with its clip.
    if (pianoRoll != nullptr && clipsById.count (pianoRoll->getClipId()) == 0)
        pianoRoll->setVisible (false);

    // Headers come and go only at the end of the list, since each one's callbacks have its track
    // number fixed at creation.
    while ((int) tracks.size() < a->numTracks)
        addTrackHeader();
    while ((int) tracks.size() > a->numTracks)
        removeTrackHeader();
    showTrackSettings();

    // Paired by index: clips was rebuilt in the order of the song's clips above, so views[i]
    // belongs to clips[i].
    const auto views = a->views();
    for (size_t i = 0; i < clips.size(); ++i)
        clips[i]->setDimmed (!views[i].audible);

    // No notification here or for the sync button: showing the song's state must not come back as
    // if the user had clicked.
    loopButton.setToggleState (a->settings.loop.on, juce::dontSendNotification);
    showTiming();
    syncButton.setToggleState (a->hostSync, juce::dontSendNotification);
    // An empty or relative path leaves the manager's folder as it is; juce::File expects an
    // absolute path.
    if (midiManager != nullptr && a->midiFolderPath.isNotEmpty() && juce::File::isAbsolutePath (a->midiFolderPath))
        midiManager->setMidiFolder (juce::File (a->midiFolderPath));
    undoButton.setEnabled (getSong().canUndo());
    redoButton.setEnabled (getSong().canRedo());

    // Called directly, as the window's size has not changed but its clips and headers may have.
    resized();
    repaint();
}

// Takes each clip where its view shows it, a preview included; placementsOf gives the places
// recorded in the song instead. The results point at the notes and controls of the clips, so they
// must not outlive them. Null entries are skipped, so the result can be shorter than the list.
std::vector<ClipView> BrevoraVSTEditor::viewsOf (const std::vector<ScoreComponent*>& list) const
{
    std::vector<ClipView> views;
    for (const auto* clip : list)
        if (clip != nullptr)
        {
            views.push_back ({ clip->track(), clip->startQ(), clip->lengthQ(), &clip->notes(), clip->clipId(), clip->muted() });
            views.back().controls = &clip->controls();
        }
    return withTrackSettings (std::move (views), shown->settings.tracks);
}

//==============================================================================
// Edits

void BrevoraVSTEditor::toggleTrackMute (int track) { commands().toggleTrackMute (track); }

void BrevoraVSTEditor::toggleTrackSolo (int track) { commands().toggleTrackSolo (track); }

// Track numbers count from 1 and the settings from 0: track 3 reads tracks[2]. A number outside
// the shown tracks does nothing.
void BrevoraVSTEditor::toggleTrackArmed (int track)
{
    // A setting of the moment, outside the undo history.
    if (track >= 1 && track <= shown->numTracks)
        getSong().setTrackArmed (track, !shown->settings.tracks[(size_t) track - 1].armed);
}

void BrevoraVSTEditor::setTrackInstrument (int track, int instrumentId) { commands().setTrackInstrument (track, instrumentId); }

// Acts only on a view that is still the current one for its id. The id is read from the view
// itself, so the pointer must be null or point to a view that still exists.
void BrevoraVSTEditor::setClipMuted (ScoreComponent* clip, bool shouldBeMuted)
{
    if (clip != nullptr && findClip (clip->clipId()) == clip)
        commands().setClipMuted (clip->clipId(), shouldBeMuted);
}

void BrevoraVSTEditor::showTrackSettings()
{
    for (size_t i = 0; i < tracks.size() && i < shown->settings.tracks.size(); ++i)
    {
        const auto& s = shown->settings.tracks[i];
        tracks[i]->show (s.instrument, s.muted, s.soloed, s.armed);
    }
}

void BrevoraVSTEditor::toggleLoop()
{
    auto range = shown->settings.loop;
    if (!range.isSet())
    {
        // Without a range yet, the loop gets four bars from the playhead: in bar 10 it becomes 10
        // to 14. The start is held to MaxTimelineBars - 4 so that the end stays within the
        // timeline.
        const int bar = player != nullptr ? timing().barAtQuarter (std::max (0.0, player->getPosition())) : 0;
        range.startBar = juce::jlimit (0, MaxTimelineBars - 4, bar);
        range.endBar = range.startBar + 4;
    }
    // Taken from the shown state, so a range set earlier keeps its bars and is only switched on or
    // off.
    range.on = !shown->settings.loop.on;
    setLoop (range);
}

void BrevoraVSTEditor::setLoop (LoopRange range)
{
    getSong().setLoop (range);
    // Shown even when nothing changed: the button toggles itself on a click.
    loopButton.setToggleState (shown->settings.loop.on, juce::dontSendNotification);
    repaint();
}

void BrevoraVSTEditor::showTiming()
{
    // Left alone while the user types in them; compared first, as setting a
    // label's text closes its editor.
    const auto meter = timing().firstMeter().toString();
    if (meterBox.getText() != meter)
        meterBox.setText (meter, juce::dontSendNotification);
    const auto tempo = SongTiming::tempoText (timing().firstTempo());
    if (!tempoField.isBeingEdited() && tempoField.getText() != tempo)
        tempoField.setText (tempo, juce::dontSendNotification);
}

void BrevoraVSTEditor::meterTyped (const juce::String& text)
{
    const auto meter = TimeSignature::parse (text);
    // The checks run left to right: text that is no meter, or the meter the song already has,
    // never reaches the command. Only clipsPastEnd brings a notice.
    if (meter && *meter != timing().firstMeter() && commands().setMeter (*meter) == SongCommands::MeterChange::clipsPastEnd)
        showNotice ("Meter Refused",
                    "Cannot change the meter to " + meter->toString() + ": the song's clips would reach past bar " +
                        juce::String (MaxTimelineBars) + ".");
    // The song's meter again when the text was no meter or was refused.
    showTiming();
}

void BrevoraVSTEditor::tempoTyped (const juce::String& text)
{
    if (const auto bpm = SongTiming::parseTempo (text))
        commands().setTempo (*bpm);
    // Puts the song's tempo back in the field when the text could not be read as one.
    showTiming();
}

ScoreComponent* BrevoraVSTEditor::addClip (int track, int startQ, int lengthQ, std::vector<MidiNote> notes)
{
    // No id means the song refused the clip, and the caller gets null. Otherwise the view returned
    // is owned by clips and lasts only as long as its clip stays in the song.
    const auto id = commands().addClip ({ track, startQ, lengthQ, std::move (notes) });
    return id ? findClip (*id) : nullptr;
}

void BrevoraVSTEditor::removeClips (const std::vector<ScoreComponent*>& toRemove)
{
    // Ids are gathered before the command, because the rebuild it sets off destroys the very views
    // the list points to.
    std::vector<uint64_t> ids;
    for (auto* clip : toRemove)
        if (clip != nullptr && findClip (clip->clipId()) == clip)
            ids.push_back (clip->clipId());
    commands().removeClips (ids);
}

void BrevoraVSTEditor::removeClip (ScoreComponent* clip) { removeClips ({ clip }); }

void BrevoraVSTEditor::replaceArrangement (const std::vector<ClipData>& clipData,
                                           int tracksNeeded,
                                           const juce::String& undoName,
                                           const juce::StringArray* instrumentNames,
                                           std::optional<SongTiming> timing)
{
    // Gestures end before the command, since the rebuild after it can destroy the views they hold.
    endGestures();
    commands().replaceClips (undoName, clipData, tracksNeeded, instrumentNames, timing);
    exportArrangement();
}

void BrevoraVSTEditor::clearClips()
{
    std::vector<ScoreComponent*> all;
    for (const auto& clip : clips)
        all.push_back (clip.get());
    removeClips (all);
}

void BrevoraVSTEditor::addTrack() { commands().addTrack(); }

void BrevoraVSTEditor::removeTrack()
{
    // The headers can stand for the song's track count here, as showSong keeps the two equal.
    if ((int) tracks.size() > MinTracks)
        commands().removeTrack();
}

void BrevoraVSTEditor::addTrackHeader()
{
    // Captured by value in the callbacks below. It stays right because headers are added and
    // removed only at the end.
    const int number = (int) tracks.size() + 1;
    auto header = std::make_unique<TrackComponent> (number, [this] (juce::ComboBox* box) { fillInstrumentMenu (box); });
    header->onArmClicked = [this, number] { toggleTrackArmed (number); };
    header->onMuteClicked = [this, number] { toggleTrackMute (number); };
    header->onSoloClicked = [this, number] { toggleTrackSolo (number); };
    header->onInstrumentChosen = [this, number] (int id) { setTrackInstrument (number, id); };
    const auto& s = shown->settings.tracks[(size_t) std::min (number, MaxTracks) - 1];
    header->show (s.instrument, s.muted, s.soloed, s.armed);
    headerArea.addAndMakeVisible (*header);
    tracks.push_back (std::move (header));
}

void BrevoraVSTEditor::removeTrackHeader()
{
    // Needs at least one header, as back() on an empty vector is undefined; showSong calls this
    // only while there are more headers than tracks.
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
    // Ids are the index plus one, since a JUCE combo box keeps 0 for no selection: Viola, at index
    // 2, gets 3. The count must match the list above.
    for (int i = 0; i < 24; ++i)
        box->addItem (names[i], i + 1);
    box->setTextWhenNothingSelected ("Select instrument");
    box->setSelectedId (1, juce::dontSendNotification);
}

void BrevoraVSTEditor::commitPlacements (const juce::String& name, const std::vector<ScoreComponent*>& moved)
{
    // Where the previews show is what the song takes; then the views show the song.
    std::vector<ClipPlacement> placements;
    for (auto* clip : moved)
        if (clip != nullptr && findClip (clip->clipId()) == clip && clip->isPreviewing())
        {
            // Read before endPreview, while the view still gives the place it was moved to. Views
            // that are not previewing have nothing to commit.
            placements.push_back ({ clip->clipId(), clip->track(), clip->startQ(), clip->lengthQ() });
            clip->endPreview();
        }
    // A successful command lays the views out through showSong. When it places nothing, that may
    // not happen, so the views are put back here.
    if (!placements.empty() && !commands().placeClips (name, placements))
    {
        layoutClips();
        repaint();
    }
}

std::vector<BrevoraVSTEditor::ClipPlacement> BrevoraVSTEditor::placementsOf (const std::vector<ScoreComponent*>& list) const
{
    std::vector<ClipPlacement> result;
    for (auto* clip : list)
        if (clip != nullptr)
            result.push_back ({ clip->clipId(), clip->clip().record.track, clip->clip().record.startQ, clip->clip().record.lengthQ });
    return result;
}

// Compares pointers without following them. If the main selected clip A of A, B, C goes, B takes
// its place and B and C stay selected; a gesture holding even one lost view is dropped whole.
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

ScoreComponent* BrevoraVSTEditor::findClip (uint64_t clipId) const noexcept
{
    const auto it = clipsById.find (clipId);
    return it != clipsById.end() ? it->second : nullptr;
}

bool BrevoraVSTEditor::clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const noexcept
{
    // Tested against the clips of the shown song, not against previews. A clip being moved passes
    // itself as ignore so that its own recorded place does not count; 0 is passed when there is
    // none.
    return ArrangementRules::overlaps (*shown, track, startQ, lengthQ, ignore != nullptr ? ignore->clipId() : 0);
}

bool BrevoraVSTEditor::undo()
{
    // Undoing can remove clips, so no gesture may still hold their views.
    endGestures();
    return getSong().undo();
}

bool BrevoraVSTEditor::redo()
{
    endGestures();
    return getSong().redo();
}

std::vector<ClipRecord> BrevoraVSTEditor::clipsForScore (bool& selectedOnly) const
{
    // With nothing selected, the whole arrangement is taken, and selectedOnly tells the caller
    // which case it was. The records are the song's, so a preview in progress does not show in
    // them.
    auto chosen = selectionInOrder();
    selectedOnly = !chosen.empty();
    if (!selectedOnly)
        for (const auto& clip : clips)
            chosen.push_back (clip.get());

    std::vector<ClipRecord> records;
    for (const auto* clip : chosen)
        records.push_back (clip->clip().record);
    return records;
}

juce::StringArray BrevoraVSTEditor::instrumentNames() const
{
    juce::StringArray names;
    for (const auto& track : tracks)
        names.add (track->instrumentBox.getText());
    return names;
}

//==============================================================================
// Copy, cut, paste and duplicate

std::vector<ScoreComponent*> BrevoraVSTEditor::selectionInOrder() const
{
    // In the order of clips, which is the song's, whatever order the user selected them in.
    std::vector<ScoreComponent*> chosen;
    for (const auto& clip : clips)
        if (isSelected (clip.get()))
            chosen.push_back (clip.get());
    return chosen;
}

bool BrevoraVSTEditor::copySelectedClips()
{
    const auto chosen = selectionInOrder();
    // Returning before copiedClips is cleared keeps an earlier copy when nothing is selected.
    if (chosen.empty())
        return false;

    int firstQ = INT_MAX, topTrack = INT_MAX;
    for (const auto* clip : chosen)
    {
        firstQ = std::min (firstQ, clip->startQ());
        topTrack = std::min (topTrack, clip->track());
    }
    // Places are kept relative to the group's top track and earliest start. Clips on track 2 at
    // quarter 8 and track 3 at quarter 4 give offsets of track 0, start 4 and track 1, start 0.
    copiedClips.clear();
    for (const auto* clip : chosen)
        copiedClips.push_back ({ clip->track() - topTrack, clip->startQ() - firstQ, clip->lengthQ(), clip->notes(), clip->controls() });
    copiedTopTrack = topTrack;
    return true;
}

bool BrevoraVSTEditor::cutSelectedClips()
{
    if (!copySelectedClips())
        return false;
    // Copied first, as the selection and the clips' contents are gone after the removal.
    removeClips (selectionInOrder());
    clearClipSelection();
    return true;
}

BrevoraVSTEditor::Placing BrevoraVSTEditor::addClipsAsOneStep (const juce::String& name, const std::vector<ClipRecord>& added)
{
    // A refusal leaves the selection and the scrolling untouched; the caller passes the reason on
    // to reportRefusedPlacing.
    const auto result = commands().addClips (name, added);
    if (result.result != Placing::fits)
        return result.result;

    selectedClips.clear();
    for (const auto id : result.ids)
        if (auto* clip = findClip (id))
            selectedClips.push_back (clip);
    selectedClip = selectedClips.empty() ? nullptr : selectedClips.front();
    // One added clip is held by selectedClip alone, with the list left empty; the list is used for
    // two or more.
    if (selectedClips.size() < 2)
        selectedClips.clear();
    revealClip (selectedClip);
    repaint();
    return Placing::fits;
}

void BrevoraVSTEditor::revealClip (const ScoreComponent* clip)
{
    if (clip == nullptr || gridArea.getWidth() <= 0)
        return;
    // Scrolled so that the clip's start shows a little in from the left edge,
    // and its lane within the lanes that show.
    const int left = xOfQuarter (clip->startQ()), right = xOfQuarter (clip->startQ() + clip->lengthQ());
    // Positions are relative to the visible grid. With a grid 800 wide, an offset of 1000 and a
    // start at 900, the offset becomes 1000 + 900 - 80 = 1820 and the start shows at 80. A clip
    // wider than the grid is left alone while its start shows, as its end could not fit too.
    if (left < 0 || left >= gridArea.getWidth() || (right > gridArea.getWidth() && right - left <= gridArea.getWidth()))
        scrollOffset = std::max (0, scrollOffset + left - gridArea.getWidth() / 10);
    const int lane = juce::jlimit (0, std::max (0, (int) tracks.size() - 1), clip->track() - 1);
    const int top = TrackHeight * lane - trackScroll;
    // Moves by just what is missing: a lane reaching 30 pixels below the grid scrolls by 30.
    if (top < 0)
        trackScroll += top;
    else if (top + TrackHeight > gridArea.getHeight())
        trackScroll += top + TrackHeight - gridArea.getHeight();
    resized(); // within the limits again
    // Set after resized, which may have brought the offset back within its limits.
    timelineScrollBar.setCurrentRangeStart ((double) scrollOffset, juce::dontSendNotification);
}

// Does nothing for Placing::fits, so callers hand over the result without looking at it.
void BrevoraVSTEditor::reportRefusedPlacing (Placing result, const juce::String& title, const juce::String& noPlace)
{
    // Measured on a song that has moved on since, the place says nothing.
    if (result != Placing::fits && getSong().version() != shown->version)
        tellEditRefusedAsMovedOn();
    else if (result == Placing::noPlace)
        showNotice (title, noPlace);
    else if (result == Placing::noRoom)
        showNotice (title, "Cannot add these clips: an arrangement holds " + MidiManager::limitsText() + ".");
}

bool BrevoraVSTEditor::pasteClips()
{
    if (copiedClips.empty())
        return false;

    // The group's top track goes to the selected clip's track, or to the one it was copied from
    // when nothing is selected.
    const int topTrack = selectedClip != nullptr ? selectedClip->track() : copiedTopTrack;
    // Rounded down to a whole quarter: at 6.7 the group starts at 6, and a clip with a start
    // offset of 4 lands at 10.
    const int atQ = player != nullptr ? (int) std::floor (player->getPosition()) : 0;
    std::vector<ClipRecord> placed;
    for (const auto& c : copiedClips)
        placed.push_back ({ topTrack + c.trackOffset, atQ + c.startOffset, c.lengthQ, c.notes, false, c.controls });

    reportRefusedPlacing (addClipsAsOneStep (placed.size() > 1 ? "Paste clips" : "Paste clip", placed),
                          "Paste Refused",
                          "Cannot paste here - the clips would overlap others or leave the tracks or the timeline.");
    // True says there was something to paste, even if the placing was refused; false comes back
    // only with nothing copied.
    return true;
}

bool BrevoraVSTEditor::duplicateSelectedClips()
{
    const auto chosen = selectionInOrder();
    if (chosen.empty())
        return false;

    // Pointers into the current views' clips, used up by duplicatesOf before addClipsAsOneStep
    // starts and the views are rebuilt.
    std::vector<const SongClip*> group;
    for (const auto* clip : chosen)
        group.push_back (&clip->clip());
    reportRefusedPlacing (
        addClipsAsOneStep (chosen.size() > 1 ? "Duplicate clips" : "Duplicate clip", ArrangementRules::duplicatesOf (group)),
        "Duplicate Refused",
        "Cannot duplicate here - the copies would overlap other clips or leave the timeline.");
    return true;
}
} // namespace brevora
