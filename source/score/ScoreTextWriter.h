#pragma once

#include "engine/ClipRecord.h"
#include "engine/SongTiming.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace brevora
{
// Writes clips as score text in the format the parser reads: one instrument
// per track (empty ones keep the later tracks' places), start_bar and end_bar
// from the notes, the coarsest cell of 1/1 ... 1/16 that fills the song's bar
// and holds every note of the instrument exactly, one voice for each layer of overlapping notes, "_"
// for rests and "-" for holds. What cannot be written exactly is rounded to
// the nearest 1/16 (notes off the grid, triplets) or given up (velocities
// other than 100, the bounds of clips that do not start at their first note's
// quarter and end after their last, or share a track, controller events),
// and `changes` says so, one line per kind with its count. The notes converted back lie at the same
// places whenever no note had to change.
class ScoreTextWriter
{
public:
    struct Result
    {
        juce::String text;         // empty when there is no note to write
        juce::StringArray changes; // what the text does not keep exactly
        int instruments = 0;
        int bars = 0; // total_bars
        int notes = 0;
    };

    // `trackNames[i]` names the instrument of track i + 1 ("Piano" where none
    // is given); clips above track `lastTrack` are not written. The header
    // has the song's tempo and meter, and the bars are the song's.
    static Result
    write (const std::vector<ClipRecord>& clips, const juce::StringArray& trackNames, const SongTiming& timing, int lastTrack = 16);
    // The same in 4/4, with the tempo written as given.
    static Result write (const std::vector<ClipRecord>& clips, const juce::StringArray& trackNames, int tempo, int lastTrack = 16);

    // "C4" for 60, "C#4" for 61, "C-1" for 0: what the parser reads back.
    static juce::String noteName (int pitch);

private:
    static Result write (const std::vector<ClipRecord>& clips,
                         const juce::StringArray& trackNames,
                         const juce::String& tempo,
                         const SongTiming& timing,
                         int lastTrack);
};
} // namespace brevora
