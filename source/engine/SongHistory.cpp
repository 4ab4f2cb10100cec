/*
 * Keeps the undo line as one deque split by position, with held as the running sum of its steps'
 * heldEvents, so a step that comes or goes must be counted there too.
 */
#include "engine/SongHistory.h"

namespace brevora
{
SongHistory::SongHistory (size_t steps_, size_t events_)
    : maxSteps (std::max<size_t> (1, steps_))
    , maxHeldEvents (events_)
{
}

void SongHistory::push (SongStep step)
{
    // With position 3 of 5 steps, the last two are dropped here and the new one becomes the
    // fourth.
    while (steps.size() > position)
    {
        held -= steps.back().heldEvents();
        steps.pop_back();
    }
    held += step.heldEvents();
    steps.push_back (std::move (step));
    ++position;

    // The newest step stays whatever it holds: the edit just made can always
    // be undone.
    while (steps.size() > 1 && (steps.size() > maxSteps || held > maxHeldEvents))
    {
        held -= steps.front().heldEvents();
        steps.pop_front();
        --position;
    }
}

void SongHistory::replaceLast (SongStep step)
{
    // Only a newest step with nothing to redo after it can be replaced; otherwise the step goes
    // through push, which drops the redoable ones.
    if (position == 0 || position != steps.size())
    {
        push (std::move (step));
        return;
    }
    held -= steps.back().heldEvents();
    held += step.heldEvents();
    steps.back() = std::move (step);
}

void SongHistory::clear()
{
    steps.clear();
    position = 0;
    held = 0;
}

const SongStep* SongHistory::stepToUndo() const noexcept { return position > 0 ? &steps[position - 1] : nullptr; }
const SongStep* SongHistory::stepToRedo() const noexcept { return position < steps.size() ? &steps[position] : nullptr; }

void SongHistory::undone() noexcept
{
    if (position > 0)
        --position;
}

void SongHistory::redone() noexcept
{
    if (position < steps.size())
        ++position;
}
} // namespace brevora
