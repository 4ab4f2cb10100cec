#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/TimeSignature.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace brevora
{
// The song's meter and tempo, and the bar arithmetic built on them. One meter
// and one tempo for the whole song for now; callers ask by bar or by tick
// (meterOfBar, tempoAt, barStartTick, barAtTick), so that a map of changes can
// take the place of the single values without changing them.
class SongTiming
{
public:
    static constexpr double DefaultTempo = 120.0;
    static constexpr double MinTempo = 20.0;
    static constexpr double MaxTempo = 999.0;

    SongTiming() = default;
    SongTiming (TimeSignature m, double bpm)
    {
        setMeter (m);
        setTempo (bpm);
    }

    // An invalid meter is refused (the current one stays); a tempo is taken
    // into MinTempo..MaxTempo and rounded to a hundredth of a beat per minute.
    bool setMeter (TimeSignature meter) noexcept;
    void setTempo (double bpm) noexcept;

    TimeSignature meterOfBar (int /*bar*/) const noexcept { return meter; }
    TimeSignature firstMeter() const noexcept { return meter; }
    double tempoAt (int64_t /*tick*/) const noexcept { return tempoHundredths / 100.0; }
    double firstTempo() const noexcept { return tempoHundredths / 100.0; }
    bool hasDefaultTempo() const noexcept { return tempoHundredths == DefaultTempoHundredths; }
    // A tempo as a MIDI file's set-tempo event holds it.
    static int microsecondsPerQuarter (double bpm) noexcept;

    bool isDefault() const noexcept { return *this == SongTiming {}; }

    // Bars, counted from 0. barAtTick of a negative tick is bar 0.
    int64_t barStartTick (int bar) const noexcept { return (int64_t) bar * meter.barTicks(); }
    int barTicks (int bar) const noexcept { return meterOfBar (bar).barTicks(); }
    int barAtTick (int64_t tick) const noexcept { return tick <= 0 ? 0 : (int) (tick / meter.barTicks()); }
    double barStartQuarter (int bar) const noexcept { return (double) barStartTick (bar) / TicksPerQuarter; }
    int barAtQuarter (double q) const noexcept { return barAtTick ((int64_t) std::floor (q * TicksPerQuarter)); }
    // The first whole quarter at or after a bar's start.
    int firstQuarterOfBar (int bar) const noexcept { return (int) ((barStartTick (bar) + TicksPerQuarter - 1) / TicksPerQuarter); }
    // How many bars it takes to reach a tick (a bar begun counts).
    int barsToCover (int64_t tick) const noexcept { return tick <= 0 ? 0 : barAtTick (tick - 1) + 1; }

    // The timeline: SpareTimelineBars past the last clip's end (quarter
    // lastEndQ), MinTimelineBars to MaxTimelineBars, in this song's bars; and
    // the whole quarters it holds, where clips may lie.
    int timelineBarsFor (int lastEndQ) const noexcept;
    int timelineQuartersFor (int bars) const noexcept { return (int) (barStartTick (bars) / TicksPerQuarter); }
    int maxTimelineQuarters() const noexcept { return timelineQuartersFor (MaxTimelineBars); }

    // "96" or "97.5": the tempo as the state and the window write it.
    static juce::String tempoText (double bpm);
    // A tempo typed or stored: a number in range, or nothing.
    static std::optional<double> parseTempo (const juce::String& text);

    friend bool operator== (const SongTiming&, const SongTiming&) = default;

private:
    static constexpr int DefaultTempoHundredths = 12000;
    TimeSignature meter {};
    int tempoHundredths = DefaultTempoHundredths; // exact, so that equal tempos compare equal
};
} // namespace brevora
