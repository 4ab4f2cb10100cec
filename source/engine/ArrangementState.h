#pragma once

#include "engine/ClipView.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace brevora
{
// The plug-in's state tree: the tracks, the clips with their notes and the
// MIDI folder, as the host stores it between sessions.
namespace ArrangementState
{
    inline constexpr const char* RootName = "BrevoraVSTState";

    // Bounds on what a restored state may hold, so that a damaged or hostile
    // block cannot exhaust memory. Far beyond what an arrangement needs.
    inline constexpr int MaxRestoredClips = 20000;
    inline constexpr int MaxRestoredNotes = 2000000;

    // A clip read back from the tree.
    struct RestoredClip
    {
        int track = 0, startQ = 0, lengthQ = 4;
        std::vector<MidiNote> notes;

        friend bool operator== (const RestoredClip&, const RestoredClip&) = default;
    };

    struct Restored
    {
        int numTracks = 4;
        std::vector<RestoredClip> clips;

        friend bool operator== (const Restored&, const Restored&) = default;
    };

    // The host's block for an arrangement (the folder attribute only when the
    // path is not empty), byte for byte what AudioProcessor::copyXmlToBinary
    // makes of the state tree, written without building the tree: an arrangement of 100,000 notes would need half a million
    // attribute objects.
    juce::MemoryBlock toBinary (int numTracks, const juce::String& midiFolderPath, const std::vector<ClipView>& clips);

    // What a block holds when it is ours.
    struct Parsed
    {
        Restored arrangement;
        bool hasFolder = false;
        juce::String midiFolderPath;
    };

    // Reads the XML text of a block when it is laid out exactly as toBinary
    // writes it, with the same result as parsing it with JUCE and calling
    // read(). Anything else gives nothing, and the caller parses it the
    // general way.
    std::optional<Parsed> parseWrittenForm (const char* text, size_t size);

    // A block handed in by the host, read the way AudioProcessor::getXmlFromBinary
    // reads it. `readable` when it held XML at all; `ours` (with the
    // arrangement and the folder, empty when missing) when its root is RootName.
    struct Block
    {
        bool readable = false;
        std::optional<Parsed> ours;
    };
    Block readBlock (const void* data, int sizeInBytes);

    // Reads tracks and clips from a tree whose root is RootName, with the
    // defaults of missing attributes. Clips and notes beyond the bounds above
    // are left out.
    Restored read (const juce::XmlElement& root);
} // namespace ArrangementState
} // namespace brevora
