#pragma once

#include "engine/SongStep.h"

#include <deque>

namespace brevora
{
// The song's undo history: a line of steps with the place between what can be
// undone and what can be redone. Bounded in steps and in the notes and
// controller events its steps keep alive (16 bytes each, on each side of a
// step); the oldest steps go first.
class SongHistory
{
public:
    static constexpr size_t DefaultMaxSteps = 200;
    static constexpr size_t DefaultMaxHeldEvents = 4'000'000;

    explicit SongHistory (size_t maxSteps = DefaultMaxSteps, size_t maxHeldEvents = DefaultMaxHeldEvents);

    // A new step after the undoable ones; what could be redone is gone.
    void push (SongStep step);
    void clear();
    // Replaces the newest undoable step (with nothing to redo after it).
    void replaceLast (SongStep step);

    // The step an undo or a redo applies, or null; then the place moves past it.
    const SongStep* stepToUndo() const noexcept;
    const SongStep* stepToRedo() const noexcept;
    void undone() noexcept;
    void redone() noexcept;

    size_t undoableSteps() const noexcept { return position; }
    size_t redoableSteps() const noexcept { return steps.size() - position; }

private:
    size_t maxSteps, maxHeldEvents;
    std::deque<SongStep> steps;
    size_t position = 0; // steps before it can be undone, from it on redone
    size_t held = 0;     // the notes and controller events its steps keep alive
};
} // namespace brevora
