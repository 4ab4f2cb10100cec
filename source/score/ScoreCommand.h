#pragma once

#include "midifiles/ClipData.h"

#include <juce_core/juce_core.h>

#include <ostream>

namespace brevora
{
// The command-line converter: brevora-score <score.txt> [-o out.mid] [--clips].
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

    // Reads a MIDI file into clips exactly as MidiManager::loadMidiFile does,
    // with the window-free reader, so that this program needs no GUI modules.
    bool readArrangementClips (const juce::File& file, std::vector<ClipData>& out);
} // namespace ScoreCommand
} // namespace brevora
