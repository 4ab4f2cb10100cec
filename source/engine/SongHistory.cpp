#include "engine/SongHistory.h"

namespace brevora
{
SongHistory::SongHistory (size_t steps_, size_t notes_)
    : maxSteps (std::max<size_t> (1, steps_))
    , maxHeldNotes (notes_)
{
}

void SongHistory::push (SongStep step)
{
    while (steps.size() > position)
    {
        heldNotes -= steps.back().heldNotes();
        steps.pop_back();
    }
    heldNotes += step.heldNotes();
    steps.push_back (std::move (step));
    ++position;

    // The newest step stays whatever it holds: the edit just made can always
    // be undone.
    while (steps.size() > 1 && (steps.size() > maxSteps || heldNotes > maxHeldNotes))
    {
        heldNotes -= steps.front().heldNotes();
        steps.pop_front();
        --position;
    }
}

void SongHistory::replaceLast (SongStep step)
{
    if (position == 0 || position != steps.size())
    {
        push (std::move (step));
        return;
    }
    heldNotes -= steps.back().heldNotes();
    heldNotes += step.heldNotes();
    steps.back() = std::move (step);
}

void SongHistory::clear()
{
    steps.clear();
    position = 0;
    heldNotes = 0;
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
