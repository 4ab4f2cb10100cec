#include "engine/SongHistory.h"

namespace brevora
{
namespace
{
    // The notes and controller events a step keeps alive, on both its sides:
    // 16 bytes each.
    size_t heldEvents (const SongStep& step) noexcept
    {
        size_t n = 0;
        for (const auto& c : step.clips)
            for (const auto* side : { c.before.get(), c.after.get() })
                if (side != nullptr)
                    n += side->record.notes.size() + side->record.controls.size();
        return n;
    }
} // namespace

SongHistory::SongHistory (size_t steps_, size_t events_)
    : maxSteps (std::max<size_t> (1, steps_))
    , maxHeldEvents (events_)
{
}

void SongHistory::push (SongStep step)
{
    while (steps.size() > position)
    {
        held -= heldEvents (steps.back());
        steps.pop_back();
    }
    held += heldEvents (step);
    steps.push_back (std::move (step));
    ++position;

    // The newest step stays whatever it holds: the edit just made can always
    // be undone.
    while (steps.size() > 1 && (steps.size() > maxSteps || held > maxHeldEvents))
    {
        held -= heldEvents (steps.front());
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
    held -= heldEvents (steps.back());
    held += heldEvents (step);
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
