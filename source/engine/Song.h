#pragma once

#include "engine/Arrangement.h"
#include "engine/SongEdit.h"
#include "engine/SongHistory.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace brevora
{
// The song: the one truth of what the user made, owned by the processor so
// that it outlives every window. It holds the current arrangement (immutable,
// replaced as a whole on every change) and the undo history. Every thread but
// the audio thread may read and change it; each change is made under a short
// lock and told to the listeners afterwards, on the thread that made it.
class Song
{
public:
    enum class ChangeKind
    {
        edit,     // an undoable step
        undo,     // a step taken back
        redo,     // a step made again
        setting,  // a setting outside the history: the loop, host sync, the folder
        replaced, // a new song (a state from the host); the history is gone
        adopted   // the program settled a value (the folder it uses); no edit of the user's
    };

    struct Change
    {
        ChangeKind kind;
        std::shared_ptr<const Arrangement> before, after;
    };

    // Told of every change, on the thread that made it. Changes made on
    // different threads may arrive in any order: a listener that shows the
    // song reads get() for the latest rather than trusting `after` to be it.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void songChanged (const Change& change) = 0;
    };

    Song();

    std::shared_ptr<const Arrangement> get() const;
    uint64_t version() const { return get()->version; }

    // A fresh clip id, never used before in this song's life.
    uint64_t newClipId() noexcept { return nextClipId.fetch_add (1); }

    // Applies the edit as one undoable step. False when it changes nothing, or
    // when the song is no longer the version the edit was made against.
    bool perform (const SongEdit& edit);
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoName() const;
    juce::String getRedoName() const;
    // Forgets every step (the song itself stays).
    void clearHistory();

    // Settings outside the undo history.
    void setLoop (LoopRange range);
    void setHostSync (bool shouldFollowHost);
    // Arms a track (1..numTracks) to record the MIDI input, or disarms it.
    void setTrackArmed (int track, bool shouldBeArmed);
    /** With onlyAtVersion, the folder is taken only while the song is still
        that version (a window closing adopts its folder unless a host state
        has come in meanwhile). Returns whether the folder changed. */
    bool setMidiFolderPath (const juce::String& path, ChangeKind kind = ChangeKind::setting, std::optional<uint64_t> onlyAtVersion = {});

    // Replaces the whole song (its clips take new ids) and clears the
    // history; the new version.
    uint64_t
    replace (int numTracks, const std::vector<ClipRecord>& clips, const SongSettings& settings, const juce::String& folder, bool hostSync);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    mutable std::mutex lock; // guards current, history and nextVersion
    std::shared_ptr<const Arrangement> current;
    SongHistory history;
    uint64_t nextVersion = 1;
    // No undo, redo or new song since the newest step: the clips are as it left
    // them (settings may have changed), so an edit may join it.
    bool newestStepIsLatest = false;
    std::atomic<uint64_t> nextClipId { 1 };

    std::recursive_mutex listenerLock;
    std::vector<Listener*> listeners;

    // Under `lock`: makes `next` current with a new version; returns the one before.
    std::shared_ptr<const Arrangement> install (Arrangement next);
    template <typename Change>
    bool changeSetting (Change&& change, ChangeKind kind);
    void notify (const Change& change);
    // One step back (undo) or forward (redo) in the history.
    bool travel (bool forward);
};
} // namespace brevora
