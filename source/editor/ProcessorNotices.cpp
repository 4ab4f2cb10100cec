/*
 * Polls the processor on a timer and turns what it finds into notices for the window. Each tick
 * compares the host's meter with the song's, then the count of lost input events with the count
 * already told. That told count lives in the processor, so it outlasts this object, while the
 * meters last told are kept here.
 */
#include "editor/ProcessorNotices.h"
#include "plugin/BrevoraVSTProcessor.h"

namespace brevora
{
ProcessorNotices::ProcessorNotices (BrevoraVSTProcessor& p, const ShownSong& s, const WindowMessages& m)
    : processor (p)
    , shown (s)
    , messages (m)
{
    startTimer (CheckMs);
}

ProcessorNotices::~ProcessorNotices() { stopTimer(); }

void ProcessorNotices::timerCallback()
{
    // Comes first, since the return below ends most quiet ticks early.
    tellHostMeter();
    const auto lost = processor.getLostInputEvents();
    const auto told = processor.getToldLostInputEvents();
    if (lost <= told)
        return;
    // Both counts are running totals, so the difference is what is new: 7 lost with 4 told reports
    // 3, and the next tick finds 7 and 7.
    processor.setToldLostInputEvents (lost);
    const auto count = lost - told;
    messages.notice ("Recording",
                     juce::String (count) + (count == 1 ? " MIDI input event was" : " MIDI input events were") +
                         " lost while recording: more arrived than could be kept.");
}

void ProcessorNotices::tellHostMeter()
{
    const auto host = processor.getHostMeter();
    if (!host)
        return;
    const auto song = shown.timing().firstMeter();
    // Only the last pair told is kept, so a change of either meter to another differing pair is
    // told anew.
    if (*host == song || toldMeters == std::make_pair (*host, song))
        return;
    // Once for each pair that differs: the host's bars and ours may not line up.
    toldMeters = std::make_pair (*host, song);
    messages.notice (
        "Meter", "The host plays in " + host->toString() + "; this song is in " + song.toString() + ". Bars here count the song's meter.");
}
} // namespace brevora
