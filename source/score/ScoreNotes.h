#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/SongTiming.h"
#include "score/ParsedScore.h"
#include "score/ScoreParser.h"

#include <array>
#include <cstdint>

namespace brevora::ScoreNotes
{
// A bar of 4/4, the meter of a score without a time signature.
inline constexpr int TicksPerBar = 4 * TicksPerQuarter;
// A whole note: the cell texts ("1/8") are fractions of it in every meter.
inline constexpr int TicksPerWholeNote = 4 * TicksPerQuarter;

// A cell's length is its note value whatever the meter: a bar of 6/8 holds
// six cells of 1/8, one of 7/8 three and a half of 1/4 (its fourth cell is cut
// short by the next bar, as by a bar line of too many cells).
inline int cellTicksOf (const ParsedInstrument& instrument) { return TicksPerWholeNote / instrument.cellsPerBar(); }

// The pitches of cell texts already read, by the address of the text. The
// parser shares one buffer among equal cells, so most cells hit.
class CellPitches
{
public:
    // The pitch a cell's first word names, -1 when it names none.
    int pitchOf (const char* text)
    {
        const auto slot = (size_t) ((reinterpret_cast<uintptr_t> (text) >> 4) & 63);
        if (texts[slot] == text)
            return pitches[slot];

        size_t length = 0;
        while (text[length] != 0 && text[length] != ' ')
            ++length;
        texts[slot] = text;
        return pitches[slot] = ScoreParser::noteNameToMidi (std::string_view (text, length));
    }

private:
    std::array<const char*, 64> texts {};
    std::array<int, 64> pitches {};
};

// Reads a voice's cells as the conversion does and calls
// emit (pitch, startTick, endTick) for each note, in the voice's order. Its
// bar lines are the bars from `firstBar` on, each as long as the timing's bar.
// "-" and an empty cell hold the sounding note, "_" ends it, any other cell
// ends it and starts the note its first word names (if it names one in
// 0..127); the voice's end ends it too. A note sounding from before tick 0
// starts at 0; a note left without length (a bar that ran past its cells
// can end a note before it began) is left out.
template <typename Emit>
void forEachNote (const ParsedVoice& voice, const SongTiming& timing, int firstBar, int cellTicks, CellPitches& pitches, Emit&& emit)
{
    int sounding = -1;
    int64_t onTick = 0;
    const auto stop = [&] (int64_t tick)
    {
        if (sounding < 0)
            return;
        const auto start = std::max<int64_t> (0, onTick);
        const auto end = std::max (tick, onTick);
        if (end > start)
            emit (sounding, start, end);
        sounding = -1;
    };

    auto barTick = timing.barStartTick (firstBar);
    int barNumber = firstBar;
    for (const auto& bar : voice.bars)
    {
        auto t = barTick;
        for (const auto& cell : bar)
        {
            const char* text = cell.getCharPointer().getAddress();
            const bool single = text[0] != 0 && text[1] == 0;

            if (text[0] == 0 || (single && text[0] == '-'))
            {
                // the sounding note goes on
            }
            else if (single && text[0] == '_')
            {
                stop (t);
            }
            else
            {
                stop (t);
                const int pitch = pitches.pitchOf (text);
                if (pitch >= 0 && pitch <= 127)
                {
                    sounding = pitch;
                    onTick = t;
                }
            }
            t += cellTicks;
        }
        barTick += timing.barTicks (barNumber++);
    }
    stop (barTick);
}
} // namespace brevora::ScoreNotes
