/*
 * Keeps the current arrangement as an immutable shared value. A change builds a whole new one,
 * swaps it in under `lock`, and tells the listeners once the lock is released. perform() records
 * an edit as a step with a before and an after side, and travel() applies one of them for undo or
 * redo. Changes through changeSetting() record no step, and replace() empties the history. A
 * pointer from get() stays valid and unchanged however long it is held.
 */
#include "engine/Song.h"

#include <unordered_map>

namespace brevora
{
Song::Song()
    : current (std::make_shared<const Arrangement>())
{
}

std::shared_ptr<const Arrangement> Song::get() const
{
    const std::scoped_lock guard (lock);
    return current;
}

// Callers hold `lock`. The new number overwrites the one `next` copied from its base, so an undo
// makes a new version too instead of bringing an old number back. The replaced arrangement is
// returned so that the caller can release it after unlocking.
std::shared_ptr<const Arrangement> Song::install (Arrangement next)
{
    next.version = nextVersion++;
    return std::exchange (current, std::make_shared<const Arrangement> (std::move (next)));
}

bool Song::perform (const SongEdit& edit)
{
    Change change { ChangeKind::edit, nullptr, nullptr };
    {
        const std::scoped_lock guard (lock);
        const auto& base = *current;
        // Any install since the edit was made, even of a setting, has changed the version, so the
        // edit is refused before a step exists.
        if (edit.baseVersion != base.version)
            return false;

        SongStep step;
        step.name = edit.name;
        step.tracksBefore = base.numTracks;
        step.tracksAfter = std::clamp (edit.numTracks.value_or (base.numTracks), 1, MaxTracks);
        step.settingsBefore = base.settings.tracks;
        step.settingsAfter = edit.trackSettings.value_or (base.settings.tracks);
        keepArming (step.settingsAfter, base.settings.tracks, step.tracksAfter);
        step.timingBefore = base.settings.timing;
        step.timingAfter = edit.timing.value_or (base.settings.timing);

        // Where each clip lies now, looked up once for edits of many clips.
        std::unordered_map<uint64_t, size_t> indexOfId;
        if (edit.clips.size() > 8)
        {
            indexOfId.reserve (base.clips.size());
            for (size_t i = 0; i < base.clips.size(); ++i)
                indexOfId.emplace (base.clips[i]->id, i);
        }
        const auto indexOf = [&] (uint64_t id) -> std::optional<size_t>
        {
            if (edit.clips.size() <= 8)
                return base.indexOf (id);
            const auto it = indexOfId.find (id);
            return it != indexOfId.end() ? std::optional<size_t> (it->second) : std::nullopt;
        };

        // The last word on a clip counts; new clips go after all others, in order.
        std::unordered_map<uint64_t, size_t> changeOfId;
        size_t appended = 0;
        for (const auto& [id, record] : edit.clips)
        {
            SongStep::ClipChange c;
            c.id = id;
            const auto index = indexOf (id);
            if (index)
            {
                c.before = base.clips[*index];
                c.beforeIndex = *index;
            }
            if (record)
            {
                c.after = std::make_shared<const SongClip> (SongClip { id, *record });
                // A provisional place: each record takes the next one past the base's clips, a
                // changed clip's too. With 5 clips in the base, the first two records get 5 and 6.
                // The real places are filled in once `next` is built.
                c.afterIndex = base.clips.size() + appended++;
            }
            // A repeated id replaces only the after side; the before side stays what the base
            // held. A new id that is added and then removed in the same edit ends with both sides
            // null and is dropped below.
            if (const auto it = changeOfId.find (id); it != changeOfId.end())
            {
                step.clips[it->second].after = c.after;
                step.clips[it->second].afterIndex = c.afterIndex;
                continue;
            }
            changeOfId.emplace (id, step.clips.size());
            step.clips.push_back (std::move (c));
        }
        step.clips.erase (std::remove_if (step.clips.begin(),
                                          step.clips.end(),
                                          [] (const SongStep::ClipChange& c)
                                          {
                                              if (c.before == nullptr || c.after == nullptr)
                                                  return c.before == c.after;
                                              return c.before->record == c.after->record;
                                          }),
                          step.clips.end());

        // Nothing differs, so no version is used, no step is pushed, and the caller gets false, as
        // for a stale edit.
        if (step.clips.empty() && step.tracksBefore == step.tracksAfter && step.settingsBefore == step.settingsAfter &&
            step.timingBefore == step.timingAfter)
            return false;

        auto next = step.applySide (base, true);
        // Each clip's place on the after side as it came out: a step joined
        // to this one later puts its clips back there on a redo.
        std::unordered_map<uint64_t, SongStep::ClipChange*> changeOf;
        changeOf.reserve (step.clips.size());
        for (auto& c : step.clips)
            if (c.after != nullptr)
                changeOf.emplace (c.id, &c);
        for (size_t i = 0; i < next.clips.size() && !changeOf.empty(); ++i)
            if (const auto it = changeOf.find (next.clips[i]->id); it != changeOf.end())
            {
                it->second->afterIndex = i;
                changeOf.erase (it);
            }
        change.before = install (std::move (next));
        change.after = current;
        step.amendKey = edit.amendKey;
        // A take goes on in the step it began while nothing came between.
        const auto* last = history.stepToUndo();
        // Key 0 never joins. After an undo and its redo there may be no redoable step and the key
        // may still match, but travel() has cleared newestStepIsLatest, so the next edit starts a
        // step of its own. A setting change leaves that flag alone and does not split a take.
        if (edit.amendKey != 0 && history.redoableSteps() == 0 && last != nullptr && last->amendKey == edit.amendKey &&
            newestStepIsLatest && last->canBeFollowedBy (step))
            history.replaceLast (last->followedBy (step));
        else
            history.push (std::move (step));
        newestStepIsLatest = true;
    }
    // `lock` is released by now, so a listener can read the song with get(). Another thread may
    // install a newer version before the listeners run; `change` still holds the pair that belongs
    // to this edit.
    notify (change);
    return true;
}

bool Song::undo() { return travel (false); }

bool Song::redo() { return travel (true); }

bool Song::travel (bool forward)
{
    Change change { forward ? ChangeKind::redo : ChangeKind::undo, nullptr, nullptr };
    {
        const std::scoped_lock guard (lock);
        const auto* step = forward ? history.stepToRedo() : history.stepToUndo();
        if (step == nullptr)
            return false;
        change.before = install (step->applySide (*current, forward));
        change.after = current;
        newestStepIsLatest = false;
        if (forward)
            history.redone();
        else
            history.undone();
    }
    notify (change);
    return true;
}

bool Song::canUndo() const
{
    const std::scoped_lock guard (lock);
    return history.stepToUndo() != nullptr;
}

bool Song::canRedo() const
{
    const std::scoped_lock guard (lock);
    return history.stepToRedo() != nullptr;
}

juce::String Song::getUndoName() const
{
    const std::scoped_lock guard (lock);
    const auto* step = history.stepToUndo();
    return step != nullptr ? step->name : juce::String();
}

juce::String Song::getRedoName() const
{
    const std::scoped_lock guard (lock);
    const auto* step = history.stepToRedo();
    return step != nullptr ? step->name : juce::String();
}

void Song::clearHistory()
{
    const std::scoped_lock guard (lock);
    history.clear();
    newestStepIsLatest = false;
}

// Runs changeFn on a copy of the current arrangement, which shares its clips with the original. If
// changeFn returns false, the copy is dropped with no new version and no call to the listeners, so
// it must return true whenever it changed something.
template <typename ChangeFn>
bool Song::changeSetting (ChangeFn&& changeFn, ChangeKind kind)
{
    Change change { kind, nullptr, nullptr };
    {
        const std::scoped_lock guard (lock);
        auto next = *current;
        if (!changeFn (next))
            return false;
        change.before = install (std::move (next));
        change.after = current;
    }
    notify (change);
    return true;
}

void Song::setLoop (LoopRange range)
{
    range.startBar = std::clamp (range.startBar, 0, MaxTimelineBars);
    range.endBar = std::clamp (range.endBar, 0, MaxTimelineBars);
    // Every range that is not set becomes the same default value, so going from one such range to
    // another makes no new version.
    if (!range.isSet())
        range = {};
    changeSetting (
        [&range] (Arrangement& a)
        {
            if (a.settings.loop == range)
                return false;
            a.settings.loop = range;
            return true;
        },
        ChangeKind::setting);
}

void Song::setTrackArmed (int track, bool shouldBeArmed)
{
    changeSetting (
        [track, shouldBeArmed] (Arrangement& a)
        {
            if (track < 1 || track > a.numTracks)
                return false;
            auto& armed = a.settings.tracks[(size_t) track - 1].armed;
            return std::exchange (armed, shouldBeArmed) != shouldBeArmed;
        },
        ChangeKind::setting);
}

void Song::setHostSync (bool shouldFollowHost)
{
    changeSetting ([shouldFollowHost] (Arrangement& a) { return std::exchange (a.hostSync, shouldFollowHost) != shouldFollowHost; },
                   ChangeKind::setting);
}

bool Song::setMidiFolderPath (const juce::String& path, ChangeKind kind, std::optional<uint64_t> onlyAtVersion)
{
    return changeSetting (
        [&path, onlyAtVersion] (Arrangement& a)
        {
            // The copy still carries the version it was taken from, as install() renumbers it
            // later. Checking it here, under the lock, leaves no gap in which another thread could
            // move the song on.
            if (a.midiFolderPath == path || (onlyAtVersion.has_value() && a.version != *onlyAtVersion))
                return false;
            a.midiFolderPath = path;
            return true;
        },
        kind);
}

uint64_t
Song::replace (int numTracks, const std::vector<ClipRecord>& clips, const SongSettings& settings, const juce::String& folder, bool hostSync)
{
    Arrangement next;
    next.numTracks = std::clamp (numTracks, 1, MaxTracks);
    next.settings = settings;
    next.midiFolderPath = folder;
    next.hostSync = hostSync;
    next.clips.reserve (clips.size());
    for (const auto& c : clips)
        next.clips.push_back (std::make_shared<const SongClip> (SongClip { newClipId(), c }));

    Change change { ChangeKind::replaced, nullptr, nullptr };
    {
        const std::scoped_lock guard (lock);
        change.before = install (std::move (next));
        change.after = current;
        history.clear();
        newestStepIsLatest = false;
    }
    notify (change);
    // Read from `change`, since another thread may have replaced `current` after the unlock.
    return change.after->version;
}

void Song::addListener (Listener* listener)
{
    const std::scoped_lock guard (listenerLock);
    listeners.push_back (listener);
}

void Song::removeListener (Listener* listener)
{
    const std::scoped_lock guard (listenerLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void Song::notify (const Change& change)
{
    // Held while the listeners run, so that one removed meanwhile is never
    // called after its removal returns. The old arrangement is released here,
    // outside the song's lock.
    const std::scoped_lock guard (listenerLock);
    // The loop runs over a copy, so a callback that alters `listeners` can't invalidate it. The
    // search skips a listener removed by an earlier callback; one added meanwhile is first called
    // for the next change.
    const auto now = listeners;
    for (auto* l : now)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->songChanged (change);
}
} // namespace brevora
