#pragma once

#include "midifiles/ClipData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora::test
{
// The reader's pairing written out plainly: for every note-on, a search
// forward for the first note-off of its pitch. The linear reader must agree.
inline std::vector<ClipData> referenceReadClips (const juce::MidiFile& midi)
{
    std::vector<ClipData> out;
    const int tpq = midi.getTimeFormat() > 0 ? midi.getTimeFormat() : 480;
    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);
        if (track == nullptr)
            continue;
        ClipData clip;
        clip.track = i + 1;
        int minStart = 2147483647, maxEnd = 0;
        for (int j = 0; j < track->getNumEvents(); ++j)
        {
            const auto& on = track->getEventPointer (j)->message;
            if (!on.isNoteOn())
                continue;
            const int p = on.getNoteNumber();
            // Ticks in 64 bits: the reader refuses what does not fit, and
            // compares only on files it accepts.
            const auto t0 = (juce::int64) on.getTimeStamp();
            for (int k = j + 1; k < track->getNumEvents(); ++k)
            {
                const auto& off = track->getEventPointer (k)->message;
                if (!off.isNoteOff (true) || off.getNoteNumber() != p)
                    continue;
                const auto len = (juce::int64) off.getTimeStamp() - t0;
                if (len > 0)
                {
                    MidiNote n { p, (int) (t0 * 960 / tpq), (int) (len * 960 / tpq), (int) on.getVelocity() };
                    clip.notes.push_back (n);
                    minStart = std::min (minStart, n.startTick);
                    maxEnd = std::max (maxEnd, n.startTick + n.lengthTicks);
                }
                break;
            }
        }
        if (clip.notes.empty())
            continue;
        // The clip starts at the whole quarter at or before the first note.
        const int clipStart = minStart / 960 * 960;
        for (auto& n : clip.notes)
            n.startTick -= clipStart;
        clip.startQ = clipStart / 960;
        clip.lengthQ = std::max (1, (maxEnd - clipStart + 959) / 960);
        out.push_back (std::move (clip));
    }
    return out;
}
} // namespace brevora::test
