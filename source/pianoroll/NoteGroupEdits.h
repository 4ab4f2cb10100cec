#pragma once

#include "engine/MidiNote.h"

#include <cstdint>
#include <vector>

namespace brevora::NoteGroupEdits
{
// Where a group of notes may go: starts within the clip, pitches on the
// keyboard.
struct Limits
{
    int clipTicks = 0;
    int lowestPitch = 21;
    int highestPitch = 108;
    int step = 1; // the grid: a group stopped by a limit stays on whole steps
};

// A group of notes of the working copy, by address.
using Group = std::vector<MidiNote*>;

// The latest start a note placed on the grid may take: the last grid line
// inside the clip (one step before its end when the grid divides it), so that
// no note ever starts at or after the clip's end, where it could be neither
// seen nor reached.
int lastStart (const Limits& limits) noexcept;
// A start as drawing, moving and quantizing keep it: within 0 .. lastStart.
int startWithin (int64_t tick, const Limits& limits) noexcept;

// The largest part of the shift the whole group can take: every start stays
// in 0 .. lastStart (or where it already lies beyond) and every pitch on the
// keyboard. The group moves as one, so the shift stops, on a whole grid step,
// where its first note meets a limit; a single note is a group of one.
struct Shift
{
    int ticks = 0, semitones = 0;
};
Shift clampShift (const Group& group, Shift wanted, const Limits& limits);
void applyShift (const Group& group, Shift shift);

// Every length changed by the same amount, each kept at least `minimum` and
// within the clip.
void resize (const Group& group, int deltaTicks, int minimum, const Limits& limits);

// A start pulled toward the nearest grid line by `strength` (1 = onto it,
// 0.5 = halfway), rounded to whole ticks.
int quantized (int tick, int gridTicks, double strength);
// Starts (and, with `ends`, ends) quantized; a note keeps at least one tick
// and its start stays within 0 .. lastStart of the clip.
void quantize (const Group& group, int gridTicks, double strength, bool ends, const Limits& limits);

// The first start and the last end of the group's notes.
struct Span
{
    int start = 0, end = 0;
};
Span spanOf (const std::vector<MidiNote>& notes);

// Velocity (1..127) at height y of a lane whose bars rise from `bottom` to `top`.
int velocityAt (int y, int top, int bottom);
// Every velocity multiplied by `factor` from its value in `original` (the
// same notes before the gesture), kept within 1..127.
void scaleVelocities (const Group& group, const std::vector<int>& original, double factor);
// A ramp: each note starting between the two ticks takes the velocity on the
// line between the two velocities at its start.
void rampVelocities (const Group& notes, int fromTick, int fromVelocity, int toTick, int toVelocity);

// Copies of the notes moved so that the first starts at `startTick`; those
// that would start outside the clip are left out.
std::vector<MidiNote> placedAt (const std::vector<MidiNote>& notes, int startTick, const Limits& limits);
} // namespace brevora::NoteGroupEdits
