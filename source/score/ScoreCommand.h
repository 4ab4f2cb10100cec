#pragma once

#include "midifiles/ClipData.h"

#include <juce_core/juce_core.h>

#include <ostream>

namespace brevora
{
// The command-line converter: brevora-score <score.txt> [-o out.mid] [--clips],
// and brevora-score --to-score <file.mid> [-o out.txt] the other way.
// Writes the score's MIDI file (next to the score unless -o names one),
// prints the summary of the parse and, with --clips, the clips the
// arrangement would receive from that file.
namespace ScoreCommand
{
    constexpr int ExitOk = 0;
    constexpr int ExitFailed = 1;
    constexpr int ExitUsage = 2;

    // Returns the exit status; reports go to `out`, errors to `err`.
    // Relative paths are taken from `workingDirectory`.
    int run (const juce::StringArray& args,
             std::ostream& out,
             std::ostream& err,
             const juce::File& workingDirectory = juce::File::getCurrentWorkingDirectory());

    const char* usage();

    // --to-score: the MIDI file as score text, written to `output` (through a
    // temporary sibling) or to `out` when no file is named; what the text
    // could not keep exactly goes to `err` as NOTE lines.
    int writeScore (const juce::File& midiFile, const juce::File& output, std::ostream& out, std::ostream& err);

    // Reads a MIDI file into clips exactly as MidiManager::loadMidiFile does,
    // with the window-free reader, so that this program needs no GUI modules.
    bool readArrangementClips (const juce::File& file, std::vector<ClipData>& out);
} // namespace ScoreCommand
} // namespace brevora
