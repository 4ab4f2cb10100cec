#pragma once

namespace brevora
{
// Time and track units shared by the whole program.
inline constexpr int TicksPerQuarter = 960;
inline constexpr int QuartersPerBar = 4; // in 4/4, the default meter; SongTiming counts the song's bars

// The timeline grows with the song: it reaches at least SpareTimelineBars past
// the last clip's end, never fewer than MinTimelineBars and never more than
// MaxTimelineBars. The quarters are those of 4/4.
inline constexpr int MinTimelineBars = 33;
inline constexpr int MaxTimelineBars = 999;
inline constexpr int SpareTimelineBars = 8;
inline constexpr int MinTimelineQuarters = MinTimelineBars * QuartersPerBar;
inline constexpr int MaxTimelineQuarters = MaxTimelineBars * QuartersPerBar;

// The timeline's length in bars for a song whose clips reach into usedBars bars.
constexpr int timelineBarsForUsed (int usedBars) noexcept
{
    const int wanted = usedBars > MaxTimelineBars ? MaxTimelineBars : usedBars + SpareTimelineBars;
    return wanted < MinTimelineBars ? MinTimelineBars : (wanted > MaxTimelineBars ? MaxTimelineBars : wanted);
}
// The same in 4/4, for a song whose last clip ends at quarter lastEndQ.
constexpr int timelineBarsFor (int lastEndQ) noexcept
{
    return timelineBarsForUsed (lastEndQ > 0 ? (lastEndQ + QuartersPerBar - 1) / QuartersPerBar : 0);
}
inline constexpr int MaxTracks = 16;
inline constexpr int DefaultTrackCount = 4;
inline constexpr int MidiChannels = 16;

// What one arrangement may hold. Every road into the arrangement (the saved
// state, Load MIDI, drops, score imports) keeps to these, so that nothing
// loaded is dropped by the next reload. Far beyond any real song, and a bound
// on what a damaged or hostile file can make the program hold.
inline constexpr int MaxArrangementClips = 20000;
inline constexpr int MaxArrangementNotes = 1000000;
inline constexpr int MaxArrangementControls = 1000000; // controller events

// The MIDI channel (1..16) a clip on the given track plays on. Track numbers
// below 1 (a restored clip without a track) play on channel 1.
constexpr int channelForTrack (int track) noexcept { return track >= 1 ? ((track - 1) % MidiChannels) + 1 : 1; }
} // namespace brevora
