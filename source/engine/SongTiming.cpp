/*
 * Holds the tempo as whole hundredths, converts tempos to and from text, and sizes the timeline
 * from the last clip's end.
 */
#include "engine/SongTiming.h"

#include <algorithm>
#include <cmath>

namespace brevora
{
bool SongTiming::setMeter (TimeSignature m) noexcept
{
    if (!m.isValid())
        return false;
    meter = m;
    return true;
}

void SongTiming::setTempo (double bpm) noexcept
{
    if (!std::isfinite (bpm))
        return;
    // Clamped first, then rounded: 97.456 is stored as 9746 and 5 as 2000. NaN has to be turned
    // away before this, as clamp would let it through.
    tempoHundredths = (int) std::lround (std::clamp (bpm, MinTempo, MaxTempo) * 100.0);
}

int SongTiming::microsecondsPerQuarter (double bpm) noexcept
{
    return (int) std::lround (60000000.0 / std::clamp (bpm, MinTempo, MaxTempo));
}

int SongTiming::timelineBarsFor (int lastEndQ) const noexcept
{
    // Widened before the multiplication, so that a late end does not overflow int.
    return timelineBarsForUsed (barsToCover ((int64_t) lastEndQ * TicksPerQuarter));
}

juce::String SongTiming::tempoText (double bpm)
{
    const auto hundredths = (int64_t) std::llround (bpm * 100.0);
    if (hundredths % 100 == 0)
        return juce::String (hundredths / 100);
    // 97.5 is written as 97.50 and trimmed to 97.5; whole tempos have returned above, so no bare
    // point is left at the end.
    auto text = juce::String ((double) hundredths / 100.0, 2);
    return text.trimCharactersAtEnd ("0");
}

std::optional<double> SongTiming::parseTempo (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || !t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.') || t == ".")
        return std::nullopt;
    const double bpm = t.getDoubleValue();
    // The range is tested before rounding, so 19.999 is refused rather than raised to 20.
    if (!(bpm >= MinTempo && bpm <= MaxTempo))
        return std::nullopt;
    return std::round (bpm * 100.0) / 100.0;
}
} // namespace brevora
