#pragma once

#include "engine/MidiNote.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace brevora
{
// Undo and redo for the piano roll's working copy: each step keeps the whole
// list of notes as it was, which is small next to the cost of getting a diff
// of a gesture right. Only the most recent steps are kept.
class NoteEditHistory
{
public:
    using Notes = std::vector<MidiNote>;

    explicit NoteEditHistory (size_t maxSteps = 200)
        : limit (maxSteps)
    {
    }

    // Call after an edit, with the notes as they were before it.
    void record (Notes before)
    {
        undoSteps.push_back (std::move (before));
        if (undoSteps.size() > limit)
            undoSteps.pop_front();
        redoSteps.clear();
    }

    // The notes to show instead of `current`, or nothing when there is no step.
    std::optional<Notes> undo (Notes current) { return step (undoSteps, redoSteps, std::move (current)); }
    std::optional<Notes> redo (Notes current) { return step (redoSteps, undoSteps, std::move (current)); }

    bool canUndo() const noexcept { return !undoSteps.empty(); }
    bool canRedo() const noexcept { return !redoSteps.empty(); }

private:
    static std::optional<Notes> step (std::deque<Notes>& from, std::deque<Notes>& to, Notes current)
    {
        if (from.empty())
            return std::nullopt;
        auto result = std::move (from.back());
        from.pop_back();
        to.push_back (std::move (current));
        return result;
    }

    size_t limit;
    std::deque<Notes> undoSteps, redoSteps;
};
} // namespace brevora
