/*
 * Does the arithmetic of moving, resizing, quantizing, placing and weighting groups of notes,
 * without knowledge of the screen or the song. Groups hold addresses, so those functions change
 * the notes in place, while placedAt works on values and returns copies. For a move, clampShift
 * first finds what the whole group can take and applyShift then adds it unchecked. Sums that could
 * overflow an int are made in 64 bits and cut back before they are stored.
 */
#include "pianoroll/NoteGroupEdits.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace brevora::NoteGroupEdits
{
int lastStart (const Limits& limits) noexcept
{
    const int step = std::max (1, limits.step);
    // With 1000 ticks and a step of 480 this gives 999 / 480 * 480 = 960; with 960 ticks it gives
    // 480, since a start at 960 would be outside. An empty clip gives 0.
    return std::max (0, (limits.clipTicks - 1) / step * step);
}

int startWithin (int64_t tick, const Limits& limits) noexcept { return (int) std::clamp<int64_t> (tick, 0, lastStart (limits)); }

Shift clampShift (const Group& group, Shift wanted, const Limits& limits)
{
    if (group.empty())
        return {};
    int firstStart = INT_MAX, lastStart = INT_MIN, lowest = INT_MAX, highest = INT_MIN;
    for (const auto* n : group)
    {
        firstStart = std::min (firstStart, n->startTick);
        lastStart = std::max (lastStart, n->startTick);
        lowest = std::min (lowest, n->pitch);
        highest = std::max (highest, n->pitch);
    }
    // In 64 bits: a damaged note may start anywhere.
    const int64_t step = std::max (1, limits.step);
    // Room is cut down to whole steps, and a note already past the limit leaves none. With a last
    // start of 1440 and a step of 480, a note at 500 asked to move by 960 has room for 940, so it
    // moves by 480. A shift that fits is kept as it is, even when it is no multiple of the step.
    const auto wholeSteps = [step] (int64_t room) { return room <= 0 ? int64_t { 0 } : room / step * step; };
    auto ticks = (int64_t) wanted.ticks;
    if (ticks > 0 && ticks > (int64_t) NoteGroupEdits::lastStart (limits) - lastStart)
        ticks = wholeSteps ((int64_t) NoteGroupEdits::lastStart (limits) - lastStart);
    if (ticks < 0 && -ticks > (int64_t) firstStart)
        ticks = -wholeSteps (firstStart);
    // Zero always stays within the bounds, so a note already off the keyboard stops the group from
    // going further out but never forces it to move. With the highest note at 100 and a limit of
    // 108, a wish for 12 gives 8.
    const auto semitones =
        std::clamp (wanted.semitones, std::min (0, limits.lowestPitch - lowest), std::max (0, limits.highestPitch - highest));
    return { (int) ticks, semitones };
}

void applyShift (const Group& group, Shift shift)
{
    for (auto* n : group)
    {
        n->startTick += shift.ticks;
        n->pitch += shift.semitones;
    }
}

void resize (const Group& group, int deltaTicks, int minimum, const Limits& limits)
{
    for (auto* n : group)
    {
        const int64_t room = (int64_t) limits.clipTicks - n->startTick;
        if (room <= 0)
            continue; // starts past the clip's end: keeps its length
        // The minimum gives way to the room, which keeps the clamp's bounds in order: 20 ticks
        // before the clip's end, a minimum of 120 becomes 20.
        const int64_t length = std::clamp<int64_t> ((int64_t) n->lengthTicks + deltaTicks, std::min<int64_t> (minimum, room), room);
        n->lengthTicks = (int) length;
    }
}

int quantized (int tick, int gridTicks, double strength)
{
    const int64_t g = std::max (1, gridTicks);
    // Floor after adding half a step picks the nearest line for negative ticks too, and a tie goes
    // to the later line. On a grid of 240, tick 350 has the target 240; at strength 0.5 it moves
    // by -55 to 295.
    const int64_t target = g * (int64_t) std::floor (((double) tick + (double) g / 2.0) / (double) g);
    return (int) std::clamp<int64_t> (tick + std::llround ((double) (target - tick) * strength), INT_MIN, INT_MAX);
}

void quantize (const Group& group, int gridTicks, double strength, bool ends, const Limits& limits)
{
    auto within = limits;
    within.step = gridTicks;
    for (auto* n : group)
    {
        // The end is taken before the start moves. Without `ends` it stays in place and the length
        // makes up the difference: on a grid of 240 at full strength, a note from 250 to 450
        // becomes 240 to 450. With `ends` it becomes 240 to 480.
        const int64_t end = (int64_t) n->startTick + n->lengthTicks;
        n->startTick = startWithin (quantized (n->startTick, gridTicks, strength), within);
        const int64_t newEnd = ends ? quantized ((int) std::min<int64_t> (end, INT_MAX), gridTicks, strength) : end;
        n->lengthTicks = (int) std::clamp<int64_t> (newEnd - n->startTick, 1, INT_MAX);
    }
}

int velocityAt (int y, int top, int bottom)
{
    if (bottom <= top)
        return 1;
    // Height y grows downward, so the share is measured up from the bottom. Between 100 and 164, y
    // = 132 gives 0.5, which rounds to 64.
    const double share = (double) (bottom - y) / (double) (bottom - top);
    return std::clamp ((int) std::lround (share * 127.0), 1, 127);
}

void scaleVelocities (const Group& group, const std::vector<int>& original, double factor)
{
    // Working from the original values keeps repeated calls from compounding: a velocity of 100
    // cut to 127 at factor 1.5 still gives 110 at factor 1.1.
    for (size_t i = 0; i < group.size() && i < original.size(); ++i)
        group[i]->velocity = std::clamp ((int) std::lround (original[i] * factor), 1, 127);
}

void rampVelocities (const Group& notes, int fromTick, int fromVelocity, int toTick, int toVelocity)
{
    if (fromTick > toTick)
    {
        // Ticks and velocities swap together, so each velocity stays with its own end of the line.
        std::swap (fromTick, toTick);
        std::swap (fromVelocity, toVelocity);
    }
    for (auto* n : notes)
    {
        if (n->startTick < fromTick || n->startTick > toTick)
            continue;
        // From 40 at tick 0 to 100 at tick 960, a note at 240 gets 55. When both ticks are the
        // same, the first velocity is used.
        const double t = toTick > fromTick ? (double) (n->startTick - fromTick) / (double) (toTick - fromTick) : 0.0;
        n->velocity = std::clamp ((int) std::lround (fromVelocity + t * (toVelocity - fromVelocity)), 1, 127);
    }
}

Span spanOf (const std::vector<MidiNote>& notes)
{
    if (notes.empty())
        return {};
    Span span { INT_MAX, INT_MIN };
    for (const auto& n : notes)
    {
        span.start = std::min (span.start, n.startTick);
        span.end = (int) std::max<int64_t> (span.end, std::min<int64_t> ((int64_t) n.startTick + n.lengthTicks, INT_MAX));
    }
    return span;
}

std::vector<MidiNote> placedAt (const std::vector<MidiNote>& notes, int startTick, const Limits& limits)
{
    const auto span = spanOf (notes);
    std::vector<MidiNote> placed;
    for (auto n : notes)
    {
        // Distances between the notes are kept: starts 480 and 720 placed at 1440 become 1440 and
        // 1680. Only the start decides whether a note is left out; its length is not cut.
        const int64_t start = (int64_t) n.startTick - span.start + startTick;
        if (start < 0 || start >= limits.clipTicks)
            continue;
        n.startTick = (int) start;
        placed.push_back (n);
    }
    return placed;
}
} // namespace brevora::NoteGroupEdits
