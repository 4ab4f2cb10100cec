#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/ClipRecord.h"
#include "engine/ClipView.h"
#include "engine/SongSettings.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace brevora
{
// The plug-in's state tree: the tracks, the clips with their notes and the
// MIDI folder, as the host stores it between sessions.
namespace ArrangementState
{
    // The tree's names, for the writer and both readings.
    inline constexpr const char* RootName = "BrevoraVSTState";
    inline constexpr const char* ClipName = "Clip";
    inline constexpr const char* NoteName = "Note";
    inline constexpr const char* ControlName = "Control";
    inline constexpr const char* NumTracksAttribute = "numTracks";
    inline constexpr const char* FolderAttribute = "midiFolderPath";
    inline constexpr const char* HostSyncAttribute = "hostSync";
    inline constexpr const char* TrackAttribute = "track";
    inline constexpr const char* StartQAttribute = "startQ";
    inline constexpr const char* LengthQAttribute = "lengthQ";
    inline constexpr const char* PitchAttribute = "pitch";
    inline constexpr const char* StartTickAttribute = "startTick";
    inline constexpr const char* LengthTicksAttribute = "lengthTicks";
    inline constexpr const char* VelocityAttribute = "velocity";
    // A clip's controller events, after its notes, only when it has any:
    // tick, type (ControlEvent::typeName), number (control changes only), value.
    inline constexpr const char* TickAttribute = "tick";
    inline constexpr const char* TypeAttribute = "type";
    inline constexpr const char* ValueAttribute = "value";
    // Written only when they differ from their defaults, so that a song that
    // never set them is stored as before they existed.
    inline constexpr const char* LoopStartAttribute = "loopStartBar";
    inline constexpr const char* LoopEndAttribute = "loopEndBar";
    inline constexpr const char* LoopOnAttribute = "loop";
    // The meter ("3/4") and tempo (beats per minute) when not 4/4 and 120.
    inline constexpr const char* TimeSignatureAttribute = "timeSignature";
    inline constexpr const char* TempoAttribute = "tempo";
    inline constexpr const char* TrackName = "Track";
    inline constexpr const char* NumberAttribute = "number";
    inline constexpr const char* InstrumentAttribute = "instrument";
    inline constexpr const char* MuteAttribute = "mute";
    inline constexpr const char* SoloAttribute = "solo";
    inline constexpr const char* ArmAttribute = "arm";

    // "VC2!": how AudioProcessor::copyXmlToBinary marks the block it writes.
    inline constexpr juce::uint32 BlockMagic = 0x21324356;

    // Clips, notes and controller events beyond these are left out when a
    // state is read.
    inline constexpr int MaxRestoredClips = MaxArrangementClips;
    inline constexpr int MaxRestoredNotes = MaxArrangementNotes;
    inline constexpr int MaxRestoredControls = MaxArrangementControls;

    // A block larger than this is refused before any of it is parsed or kept.
    // It holds the largest arrangement the program keeps, written with every
    // number at its widest (100 bytes a note, 80 a controller event, 76 a
    // clip), with room to spare for the header and the folder path.
    inline constexpr size_t MaxBlockBytes = 192 * 1024 * 1024;
    static_assert ((size_t) MaxRestoredNotes * 100 + (size_t) MaxRestoredControls * 80 + (size_t) MaxRestoredClips * 76 + (1u << 20) <=
                   MaxBlockBytes);

    // A clip read back from the tree.
    using RestoredClip = ClipRecord;

    struct Restored
    {
        int numTracks = 4;
        std::vector<RestoredClip> clips;
        SongSettings song;

        friend bool operator== (const Restored&, const Restored&) = default;
    };

    // The host's block for an arrangement (the folder attribute only when the
    // path is not empty), byte for byte what AudioProcessor::copyXmlToBinary
    // makes of the state tree, written without building the tree: an arrangement of 100,000 notes would need half a million
    // attribute objects.
    // `hostSync` adds hostSync="1" to the root; off, the block is as it was
    // before host sync existed.
    // The song's settings add a "Track" element for each track that differs
    // from the default (before the clips), the loop's attributes when a loop
    // is set and mute="1" on muted clips. A clip's controller events follow
    // its notes, as written: a song without them is stored as before.
    juce::MemoryBlock toBinary (int numTracks,
                                const juce::String& midiFolderPath,
                                const std::vector<ClipView>& clips,
                                bool hostSync = false,
                                const SongSettings& song = {});

    // What a block holds when it is ours.
    struct Parsed
    {
        Restored arrangement;
        bool hasFolder = false;
        juce::String midiFolderPath;
        bool hostSync = false; // playback follows the host's transport
        int droppedNotes = 0;  // notes left out: no MIDI pitch, or a negative start or length
    };

    // Both readings take values into their ranges as they read them: a
    // velocity into 1..127; a note with a pitch outside 0..127 or a negative
    // start or length is left out (false); a clip is at least a quarter long;
    // a controller event is clamped to its ranges (ControlEvent::clamped) and
    // a clip's events put in tick order, those at one tick kept as written.
    bool takeNote (MidiNote& note) noexcept;
    void takeClip (RestoredClip& clip) noexcept;
    void takeControls (RestoredClip& clip);

    // Reads the XML text of a block when it is laid out as toBinary writes it
    // (the escapes JUCE writes in the folder path included), with the same
    // result as the general reading below. Anything else gives nothing.
    std::optional<Parsed> parseWrittenForm (const char* text, size_t size);

    // What a block holds: `readable` when it held well-formed XML at all;
    // `ours` (with the arrangement and the folder, empty when missing) when
    // its root is RootName.
    struct Block
    {
        bool readable = false;
        std::optional<Parsed> ours;
    };

    // The general reading of any XML text, in one streaming pass that keeps
    // nothing but the bounded arrangement: missing attributes take their
    // defaults, numbers are read as XmlElement::getIntAttribute reads them,
    // elements with other names are skipped. Text that is not well-formed,
    // or holds a processing instruction or a document type, is not readable.
    Block parseText (const char* text, size_t size);

    // A block handed in by the host, laid out as AudioProcessor::copyXmlToBinary
    // writes it. Our own blocks take the fast reading; any other XML the
    // general one; blocks larger than MaxBlockBytes are not readable.
    Block readBlock (const void* data, int sizeInBytes);
} // namespace ArrangementState
} // namespace brevora
