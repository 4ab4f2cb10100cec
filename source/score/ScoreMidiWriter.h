#pragma once

#include "engine/ArrangementConstants.h"
#include "score/ParsedScore.h"
#include "score/ScoreNotes.h"

#include <juce_core/juce_core.h>

namespace brevora
{
// Turns a parsed score into a Standard MIDI File: format 1, TicksPerQuarter
// ticks a quarter, one track per instrument named after it, bars of the
// score's meter (3840 ticks in 4/4), the cells' notes as note-on (velocity
// 100) and note-off pairs on the instrument's channel. A score in another meter than 4/4 has
// its tempo and meter at tick 0 of the first track; a 4/4 score's file has
// neither, as it always had. Ticks are computed in 64 bits; no event lies before
// tick 0 and no note-off before its note-on (a note left without length is
// left out). The bytes are those juce::MidiFile::writeTo gives for the same
// events, built directly so that large scores convert in linear time.
class ScoreMidiWriter
{
public:
    static constexpr int TicksPerQuarter = brevora::TicksPerQuarter;
    static constexpr int TicksPerBar = ScoreNotes::TicksPerBar;
    static constexpr int NoteVelocity = 100;
    // A delta time is stored in at most four 7-bit bytes.
    static constexpr int64_t MaxDeltaTicks = 0x0fffffff;
    static constexpr int MaxTracks = 0xffff;

    // The whole file, or a failure saying why the score's times or size
    // cannot be stored in a MIDI file (then `bytes` is left empty).
    static juce::Result writeToMemory (const ParsedScore& score, juce::MemoryBlock& bytes);

    // Writes the file to `target` through a temporary sibling, so that an
    // existing file is replaced whole or not at all. False when nothing was
    // written; `limitError` then says why if the score cannot be stored.
    static bool writeMidiFile (const ParsedScore& score, const juce::File& target, juce::String* limitError = nullptr);

    // Writes "parsed_score_<milliseconds>.mid" into `folder` through a
    // temporary sibling and returns it, whether or not writing worked: callers
    // test existsAsFile(). When the score cannot be stored, no file is made and
    // `limitError` (if given) says why; other failures are silent. Files from
    // earlier conversions that are older than a day are removed first, except
    // the newest.
    static juce::File createScoreMidiFile (const ParsedScore& score,
                                           juce::String* limitError = nullptr,
                                           const juce::File& folder = juce::File::getSpecialLocation (juce::File::tempDirectory),
                                           juce::Time now = juce::Time::getCurrentTime());

    static void removeOldScoreFiles (const juce::File& folder, juce::Time now);

    static constexpr const char* FilePrefix = "parsed_score_";
};
} // namespace brevora
