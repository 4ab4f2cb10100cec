#pragma once

namespace brevora
{
// Time and track units shared by the whole program.
inline constexpr int TicksPerQuarter = 960;
inline constexpr int TimelineQuarters = 132; // 33 bars of 4/4
inline constexpr int MaxTracks = 16;
inline constexpr int DefaultTrackCount = 4;
inline constexpr int MidiChannels = 16;

// The MIDI channel (1..16) a clip on the given track plays on. Track numbers
// below 1 (a restored clip without a track) play on channel 1.
constexpr int channelForTrack (int track) noexcept { return track >= 1 ? ((track - 1) % MidiChannels) + 1 : 1; }
} // namespace brevora
