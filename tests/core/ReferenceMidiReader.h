#pragma once

#include "midifiles/ClipData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <set>

namespace brevora::test
{
// The reader's pairing written out plainly: for every note-on, a search
// forward for the first note-off of its pitch (of its channel, where a track
// becomes one clip a channel: the only track with notes or controller events,
// when they use several channels or it is the one track of a format 1 file).
// Note numbers beyond 127 are left out, velocities kept to 127. Controller
// events (control changes 0..119, pitch bend, channel pressure) are kept at
// their ticks, but for control changes 0 and 32 that a search forward finds
// the bank select of a program change; a track or channel of them alone is a
// clip too. The linear reader must agree.
inline bool referenceIsBankSelect (const juce::MidiMessageSequence& track, int j)
{
    const auto isBankNumber = [] (const juce::MidiMessage& m)
    { return m.isController() && (m.getControllerNumber() == 0 || m.getControllerNumber() == 32); };
    const auto& m = track.getEventPointer (j)->message;
    if (!isBankNumber (m))
        return false;
    for (int k = j + 1; k < track.getNumEvents(); ++k)
    {
        const auto& next = track.getEventPointer (k)->message;
        if (next.getChannel() == m.getChannel() && !isBankNumber (next))
            return next.isProgramChange();
    }
    return false;
}

inline bool referenceIsKeptControl (const juce::MidiMessageSequence& track, int j)
{
    const auto& m = track.getEventPointer (j)->message;
    if (m.isController())
        return m.getControllerNumber() <= 119 && !referenceIsBankSelect (track, j);
    return m.isPitchWheel() || m.isChannelPressure();
}

inline std::vector<ClipData> referenceReadClips (const juce::MidiFile& midi, int format = 1)
{
    // Which tracks have note-ons or controller events, and on which channels.
    std::vector<std::set<int>> channelsOf ((size_t) midi.getNumTracks());
    int tracksWithEvents = 0;
    for (int i = 0; i < midi.getNumTracks(); ++i)
        if (const auto* track = midi.getTrack (i))
        {
            for (int j = 0; j < track->getNumEvents(); ++j)
                if (track->getEventPointer (j)->message.isNoteOn() || referenceIsKeptControl (*track, j))
                    channelsOf[(size_t) i].insert (track->getEventPointer (j)->message.getChannel());
            tracksWithEvents += channelsOf[(size_t) i].empty() ? 0 : 1;
        }

    std::vector<ClipData> out;
    const int tpq = midi.getTimeFormat() > 0 ? midi.getTimeFormat() : 480;
    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);
        if (track == nullptr)
            continue;
        const bool split = tracksWithEvents == 1 && !channelsOf[(size_t) i].empty() &&
                           (channelsOf[(size_t) i].size() > 1 || (format == 1 && midi.getNumTracks() == 1));
        for (int channel = split ? 1 : 0; channel <= (split ? 16 : 0); ++channel)
        {
            const auto inClip = [channel] (const juce::MidiMessage& m) { return channel == 0 || m.getChannel() == channel; };
            ClipData clip;
            clip.track = split ? channel : i + 1;
            int minStart = 2147483647, maxEnd = 0;
            for (int j = 0; j < track->getNumEvents(); ++j)
            {
                const auto& on = track->getEventPointer (j)->message;
                if (!on.isNoteOn() || !inClip (on) || on.getNoteNumber() > 127)
                    continue;
                const int p = on.getNoteNumber();
                // Ticks in 64 bits: the reader refuses what does not fit, and
                // compares only on files it accepts.
                const auto t0 = (juce::int64) on.getTimeStamp();
                for (int k = j + 1; k < track->getNumEvents(); ++k)
                {
                    const auto& off = track->getEventPointer (k)->message;
                    if (!off.isNoteOff (true) || !inClip (off) || off.getNoteNumber() != p)
                        continue;
                    const auto len = (juce::int64) off.getTimeStamp() - t0;
                    if (len > 0)
                    {
                        MidiNote n { p, (int) (t0 * 960 / tpq), (int) (len * 960 / tpq), std::min ((int) on.getVelocity(), 127) };
                        clip.notes.push_back (n);
                        minStart = std::min (minStart, n.startTick);
                        maxEnd = std::max (maxEnd, n.startTick + n.lengthTicks);
                    }
                    break;
                }
            }
            for (int j = 0; j < track->getNumEvents(); ++j)
            {
                const auto& m = track->getEventPointer (j)->message;
                if (!inClip (m))
                    continue;
                const int tick = (int) ((juce::int64) m.getTimeStamp() * 960 / tpq);
                if (!referenceIsKeptControl (*track, j))
                    continue;
                if (m.isController())
                    clip.controls.push_back ({ tick, ControlType::controlChange, m.getControllerNumber(), m.getControllerValue() });
                else if (m.isPitchWheel())
                    clip.controls.push_back ({ tick, ControlType::pitchBend, 0, m.getPitchWheelValue() - 8192 });
                else if (m.isChannelPressure())
                    clip.controls.push_back ({ tick, ControlType::channelPressure, 0, m.getChannelPressureValue() });
                else
                    continue;
                // A damaged file's data bytes may leave 0..127.
                clip.controls.back() = clip.controls.back().clamped();
                minStart = std::min (minStart, tick);
                maxEnd = std::max (maxEnd, tick + 1);
            }
            if (clip.notes.empty() && clip.controls.empty())
                continue;
            // The clip starts at the whole quarter at or before the first note or event.
            const int clipStart = minStart / 960 * 960;
            for (auto& n : clip.notes)
                n.startTick -= clipStart;
            for (auto& e : clip.controls)
                e.tick -= clipStart;
            clip.startQ = clipStart / 960;
            clip.lengthQ = std::max (1, (maxEnd - clipStart + 959) / 960);
            out.push_back (std::move (clip));
        }
    }
    return out;
}
} // namespace brevora::test
