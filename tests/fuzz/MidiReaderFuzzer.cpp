// Any bytes read as a MIDI file: the reader never crashes or hangs, its clips
// keep their invariants, its one-pass pairing agrees with the plain forward
// search, and the instruments it reads are one menu entry (or none) a track
// (a channel, for a track read one clip a channel).
#include "ReferenceMidiReader.h"
#include "engine/Instruments.h"
#include "midifiles/MidiClipReader.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile midi;
    int format = brevora::MidiClipReader::FormatTracks;
    if (!midi.readFrom (in, true, &format))
        return 0;

    // One instrument a file track, or one a channel where a track is read
    // one clip a channel.
    const auto instruments = brevora::MidiClipReader::instrumentsOf (midi, format);
    const bool byChannel = brevora::MidiClipReader::channelSplitTrack (midi, format) >= 0;
    if ((int) instruments.size() != (byChannel ? 16 : midi.getNumTracks()))
        std::abort();
    for (const int id : instruments)
        if (id != 0 && brevora::Instruments::nameOf (id) == nullptr)
            std::abort();

    std::vector<brevora::ClipData> clips { { 99, 0, 1, {} } };
    const auto result = brevora::MidiClipReader::readClips (midi, clips, nullptr, format);
    if (result == brevora::MidiClipReader::Result::unreadable)
    {
        if (clips.size() != 1 || clips[0].track != 99)
            std::abort(); // a refused file leaves the list alone
        return 0;
    }

    for (const auto& clip : clips)
    {
        if (clip.lengthQ < 1 || clip.startQ < 0 || (clip.notes.empty() && clip.controls.empty()))
            std::abort();
        // The clip starts at the quarter of its first note or controller
        // event. A length of 0 is possible: one tick at a resolution finer
        // than 960 per quarter rescales to nothing.
        int first = 960;
        for (const auto& n : clip.notes)
        {
            if (n.startTick < 0 || n.lengthTicks < 0)
                std::abort();
            first = std::min (first, n.startTick);
        }
        // Controller events lie within the clip, in tick order and their ranges.
        for (size_t e = 0; e < clip.controls.size(); ++e)
        {
            const auto& c = clip.controls[e];
            if (c.clamped() != c || c.tick >= clip.lengthQ * 960 || (e > 0 && c.tick < clip.controls[e - 1].tick))
                std::abort();
            first = std::min (first, c.tick);
        }
        if (first >= 960)
            std::abort();
    }
    if (clips != brevora::test::referenceReadClips (midi, format))
        std::abort();
    return 0;
}
