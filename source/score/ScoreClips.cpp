/*
 * Builds the clips in a local list and hands them over at the end, so that a score over a limit
 * leaves the caller's list as it was. For each instrument, ScoreNotes turns the cells of its
 * voices into notes, which are merged by start and placed as one clip. The note count runs on
 * across the instruments, and passing a limit ends the loop.
 */
#include "score/ScoreClips.h"

#include "engine/ArrangementConstants.h"
#include "score/ScoreNotes.h"

#include <algorithm>
#include <limits>

namespace brevora::ScoreClips
{
Result clipsOf (const ParsedScore& score, std::vector<ClipData>& out)
{
    constexpr int64_t maxTick = std::numeric_limits<int>::max();
    constexpr int velocity = 100;

    std::vector<ClipData> clips;
    ScoreNotes::CellPitches pitches;
    const auto timing = score.timing();
    size_t totalNotes = 0;
    bool fits = true;

    for (size_t i = 0; i < score.instruments.size() && fits; ++i)
    {
        const auto& instrument = score.instruments[i];
        std::vector<MidiNote> notes;
        for (const auto& voice : instrument.voices)
            ScoreNotes::forEachNote (voice,
                                     timing,
                                     instrument.startBar,
                                     ScoreNotes::cellTicksOf (instrument),
                                     pitches,
                                     [&] (int pitch, int64_t start, int64_t end)
                                     {
                                         // The end is compared while still 64 bits wide, so that a
                                         // note that passes fits the int casts below.
                                         if (end > maxTick || ++totalNotes > (size_t) MaxArrangementNotes)
                                         {
                                             fits = false;
                                             // This leaves the callback alone; the check after the
                                             // voices is what drops the notes gathered so far.
                                             return;
                                         }
                                         notes.push_back ({ pitch, (int) start, (int) (end - start), velocity });
                                     });
        if (!fits)
            break;
        if (notes.empty())
            continue;
        if (clips.size() >= (size_t) MaxArrangementClips)
        {
            fits = false;
            break;
        }

        // Each voice's notes are in order already; this merges the voices.
        std::stable_sort (notes.begin(), notes.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });

        // The track comes from the instrument's place and not from the number of clips: when
        // instrument 2 has no notes, instrument 3 still goes to track 3.
        clips.push_back (clipInPlace ((int) std::min<size_t> (i + 1, (size_t) std::numeric_limits<int>::max()), std::move (notes)));
    }

    if (!fits)
        return Result::tooLarge;
    out = std::move (clips);
    return out.empty() ? Result::noNotes : Result::clips;
}
} // namespace brevora::ScoreClips
