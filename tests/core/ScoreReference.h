/*
 * Reads a score text into a ParsedScore and turns such a score into a MIDI file, each by the most
 * direct route. Reading keeps one line index, passed by reference from parseScore to
 * parseInstrument to parseVoice; each moves it past the lines it used and leaves it at the first
 * one it did not. A failure is a bare false, without place or reason, and may leave the result
 * half filled. Conversion gathers the notes of an instrument voice by voice, sorts them by tick
 * and then settles overlaps while it fills the track. Both halves use noteNameToMidi and test its
 * range themselves.
 */
#pragma once

#include "score/ParsedScore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <vector>

// The score format and its conversion written out plainly with JUCE's string
// and MIDI classes, one step of the description at a time: lines through
// StringArray::addLines, cells by indexing the String, events through
// MidiMessageSequence::addEvent and MidiFile::writeTo. The parser and writer must give exactly this; the
// benchmarks measure against it.
namespace brevora::reference
{
// A tempo's number: the decimal number its text starts with, through the C
// library's strtod (in the tests' C locale); 0 when it starts with none.
inline double decimalOf (const juce::String& text)
{
    // Tied to the start of the text, so "96 bpm" gives 96 and "about 96" gives 0. Static, so that
    // the pattern is built just once.
    static const std::regex number (R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    const auto utf8 = text.toStdString();
    std::smatch match;
    // Only the matched part goes to strtod, which alone would also take hex numbers, "inf" and
    // "nan": "0x10" gives 0 here, not 16. A huge exponent can still give infinity, which convert
    // turns into its default tempo.
    return std::regex_search (utf8, match, number) ? std::strtod (match.str().c_str(), nullptr) : 0.0;
}

// The result is not limited to the keyboard: -1 means no note, but Cb-1 also comes to -1 and B#9
// to 132. Callers must therefore test for 0..127.
inline int noteNameToMidi (const juce::String& name)
{
    if (name.isEmpty())
        return -1;
    // In upper case the flat sign and the letter B are the same character, and only the position
    // tells them apart: "bb3" is the note B with a flat. A name of spaces is empty by now, and its
    // first character reads as 0, which falls to the default.
    const auto s = name.trim().toUpperCase();
    int pc;
    switch (s[0])
    {
        case 'A':
            pc = 9;
            break;
        case 'B':
            pc = 11;
            break;
        case 'C':
            pc = 0;
            break;
        case 'D':
            pc = 2;
            break;
        case 'E':
            pc = 4;
            break;
        case 'F':
            pc = 5;
            break;
        case 'G':
            pc = 7;
            break;
        default:
            return -1;
    }
    int pos = 1;
    // The step may leave 0..11, to 12 for B# or -1 for Cb. Left unwrapped, it carries the note
    // into the neighbouring octave, as it should: Cb4 is 59, just below C4.
    if (s.length() > 1 && s[1] == '#')
    {
        ++pc;
        pos = 2;
    }
    else if (s.length() > 1 && s[1] == 'B')
    {
        --pc;
        pos = 2;
    }
    if (pos >= s.length())
        return -1;
    // Worked out in 64 bits and then limited to int, so that a huge octave stays out of range and
    // cannot wrap round to a valid note.
    const auto n = (int64_t) pc + 12 * (int64_t) s.substring (pos).getIntValue() + 12;
    return (int) juce::jlimit<int64_t> (INT_MIN, INT_MAX, n);
}

inline juce::String trimmedLine (const juce::StringArray& lines, int i) { return lines[i].trim(); }

inline std::vector<juce::String> splitBarLine (const juce::String& line)
{
    std::vector<juce::String> cells;
    const int n = line.length();
    for (int i = 0; i < n;)
    {
        const auto c = line[i];
        if (c == '|')
        {
            // The search starts just after the opening bar, so "||" closes at once and gives an
            // empty cell.
            const int close = line.indexOfChar (i + 1, '|');
            // An unclosed bar ends the line. Dashes behind it are dropped too: "- |C4 - -" gives
            // the first dash alone.
            if (close < 0)
                break;
            cells.push_back (line.substring (i + 1, close).trim());
            // Goes on behind the closing bar, so that it is not taken as the opening of another
            // cell.
            i = close + 1;
        }
        else
        {
            if (c == '-' || c == '_')
                cells.push_back (juce::String::charToString (c));
            ++i;
        }
    }
    return cells;
}

// Expects the index on a "voice:" line and reads up to n bars after it. With n zero or negative
// only the voice line itself is used up.
inline bool parseVoice (const juce::StringArray& lines, int& index, ParsedVoice& voice, int64_t n)
{
    voice.number = trimmedLine (lines, index).fromFirstOccurrenceOf ("voice:", false, false).trim().getIntValue();
    ++index;
    int64_t read = 0;
    while (read < n)
    {
        if (index >= lines.size())
            return false;
        const auto line = trimmedLine (lines, index);
        // Returns before the index moves, so the caller still finds this line and can start the
        // next voice or instrument with it. A short voice is thus accepted here, but not at the
        // end of the text.
        if (line.startsWith ("voice:") || line.startsWith ("instrument:"))
            return true;
        ++index;
        if (line.isEmpty())
            continue;
        voice.bars.push_back (splitBarLine (line));
        ++read;
        // Every cell that starts a note names a MIDI note.
        for (const auto& cell : voice.bars.back())
        {
            // These cells start no note, and that includes a dash or underscore written between
            // bars, which looks the same once trimmed.
            if (cell.isEmpty() || cell == "-" || cell == "_")
                continue;
            // Only the first word counts, as in convert: "C4 E4" is the note C4.
            const int pitch = noteNameToMidi (cell.upToFirstOccurrenceOf (" ", false, false));
            if (pitch < 0 || pitch > 127)
                return false;
        }
    }
    return true;
}

inline bool parseInstrument (const juce::StringArray& lines, int& index, ParsedInstrument& inst)
{
    const char* keys[] = { "instrument:", "cell:", "start_bar:", "end_bar:", "voices:" };
    juce::String values[5];
    for (int k = 0; k < 5; ++k)
    {
        // The five lines must follow each other directly and in this order; a blank line between
        // them fails as well.
        if (index >= lines.size() || !trimmedLine (lines, index).startsWith (keys[k]))
            return false;
        values[k] = trimmedLine (lines, index).substring ((int) strlen (keys[k])).trim();
        ++index;
    }
    inst.name = values[0];
    inst.cell = values[1];
    inst.startBar = values[2].getIntValue();
    inst.endBar = values[3].getIntValue();
    inst.voiceCount = values[4].getIntValue();

    // Subtracted in 64 bits, because end and start may lie further apart than an int can hold.
    const int64_t n = (int64_t) inst.endBar - inst.startBar;
    int read = 0;
    while (read < inst.voiceCount)
    {
        // Passes over whatever stands between voices, such as bar lines beyond the number the last
        // voice was to read.
        while (index < lines.size() && !trimmedLine (lines, index).startsWith ("voice:") &&
               !trimmedLine (lines, index).startsWith ("instrument:"))
            ++index;
        if (index >= lines.size())
            return false;
        // Fewer voices than declared are accepted when another instrument follows. If the text
        // ends first, the check above has already failed.
        if (trimmedLine (lines, index).startsWith ("instrument:"))
            return true;
        ParsedVoice voice;
        if (!parseVoice (lines, index, voice, n))
            return false;
        inst.voices.push_back (voice);
        ++read;
    }
    return true;
}

inline bool parseScore (const juce::String& text, ParsedScore& score)
{
    juce::StringArray lines;
    lines.addLines (text);
    int index = 0;

    // The header ends behind "total_bars:" or at the first "instrument:" line, which is left in
    // place for the loop below. Unknown lines are skipped, and a repeated key replaces the earlier
    // value.
    for (;;)
    {
        if (index >= lines.size())
            return false;
        const auto line = trimmedLine (lines, index);
        if (line.startsWith ("tempo:"))
            score.tempo = decimalOf (line.substring (6).trim());
        else if (line.startsWith ("time_signature:"))
            score.timeSignature = line.substring (15).trim();
        else if (line.startsWith ("total_bars:"))
        {
            score.totalBars = line.substring (11).trim().getIntValue();
            ++index;
            break;
        }
        else if (line.startsWith ("instrument:"))
            break;
        ++index;
    }

    // parseInstrument moves the index itself. Lines outside a block are stepped over one by one,
    // among them those of a block that declares no voices.
    while (index < lines.size())
    {
        if (trimmedLine (lines, index).startsWith ("instrument:"))
        {
            ParsedInstrument inst;
            if (!parseInstrument (lines, index, inst))
                return false;
            score.instruments.push_back (inst);
        }
        else
            ++index;
    }
    return !score.instruments.empty();
}

// The conversion, with the program's guards: a note never ends before it
// starts, and nothing sounds before tick 0 (a note that would begin earlier
// begins at 0); a note left without length is left out. Voices that sound one
// pitch at once interleave soundly: a note-on over a sounding note of its
// pitch ends that note first, and the ended note's own note-off is left out.
inline juce::MidiFile convert (const ParsedScore& score)
{
    struct Event
    {
        int64_t tick;
        bool on;
        int pitch;
        // Numbers the notes across all voices of the instrument, so that a note-off can be matched
        // to its own note-on and not merely to its pitch.
        size_t note;
    };

    // A bar of the time signature's numerator of its denominator's note, 4/4
    // when it names none; a whole note is 3840 ticks. The tempo is taken into
    // 20..999 to a hundredth; a 4/4 score's file carries neither.
    int numerator = 4, denominator = 4;
    {
        const auto ts = score.timeSignature.trim();
        const auto top = ts.upToFirstOccurrenceOf ("/", false, false).trim(), bottom = ts.fromFirstOccurrenceOf ("/", false, false).trim();
        // Zeros may lead; a number of more digits than that is no meter's.
        const auto valueOf = [] (const juce::String& digits)
        {
            // Anything beyond two digits becomes 1000, which fails both range tests below. Read
            // directly, a long number such as 4294967300 would be cut to 32 bits and pass as 4.
            const auto significant = digits.trimCharactersAtStart ("0");
            return significant.length() > 2 ? 1000 : significant.getIntValue();
        };
        const int n = valueOf (top), d = valueOf (bottom);
        if (ts.contains ("/") && top.isNotEmpty() && bottom.isNotEmpty() && top.containsOnly ("0123456789") &&
            bottom.containsOnly ("0123456789") && n >= 1 && n <= 32 && (d == 2 || d == 4 || d == 8 || d == 16))
        {
            numerator = n;
            denominator = d;
        }
    }
    // Always a whole number, as 2, 4, 8 and 16 all divide 3840: a 6/8 bar is 6 * 3840 / 8 = 2880
    // ticks.
    const int64_t barTicks = (int64_t) numerator * 3840 / denominator;
    const double bpm = std::isfinite (score.tempo) ? std::round (std::clamp (score.tempo, 20.0, 999.0) * 100.0) / 100.0 : 120.0;

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    int c = 1;
    for (const auto& inst : score.instruments)
    {
        std::vector<Event> events;
        size_t notes = 0;
        // Depends on the cell text alone, not on the meter: a "1/4" cell is 960 ticks in any bar,
        // so four of them overrun a 3/4 bar of 2880.
        const int cellTicks = 3840 / inst.cellsPerBar();
        for (const auto& voice : inst.voices)
        {
            int64_t barTick = (int64_t) inst.startBar * barTicks;
            int sounding = -1;
            int64_t onTick = 0;

            // Ends the sounding note at t, or takes it back if no length is left. Suppose a 4/4
            // bar at tick 0 has quarter cells and a note in its sixth, at 4800. If the next bar
            // opens with a note at 3840, the end is raised to 4800, the length is zero and the
            // note goes. A note from -960 to 0 goes too. Removing the last event is right because
            // a voice adds nothing between a note-on and its stop.
            const auto stop = [&] (int64_t t)
            {
                if (sounding < 0)
                    return;
                const auto off = std::max (t, onTick);
                if (off <= std::max<int64_t> (0, onTick))
                    events.pop_back(); // its note-on
                else
                    events.push_back ({ off, false, sounding, notes - 1 });
                sounding = -1;
            };

            for (const auto& bar : voice.bars)
            {
                for (size_t k = 0; k < bar.size(); ++k)
                {
                    const auto t = barTick + (int64_t) k * cellTicks;
                    const auto& cell = bar[k];
                    // A dash or an empty cell lets the note sound on. Any other cell ends it, even
                    // one whose name is no note and which starts nothing itself.
                    if (cell == "-" || cell.isEmpty())
                        continue;
                    stop (t);
                    if (cell == "_")
                        continue;
                    juce::StringArray words;
                    words.addTokens (cell, " ", "");
                    const int pitch = noteNameToMidi (words[0]);
                    if (pitch >= 0 && pitch <= 127)
                    {
                        events.push_back ({ std::max<int64_t> (0, t), true, pitch, notes++ });
                        sounding = pitch;
                        // Keeps the true start, which may be negative, while the event above
                        // begins at 0 at the earliest.
                        onTick = t;
                    }
                }
                // Bars begin at fixed distances, however many cells the last one held.
                barTick += barTicks;
            }
            stop (barTick);
        }

        // Stable, so that at one tick a voice's note-off stays ahead of its next note-on.
        // Otherwise a repeated pitch could be struck and cut off at once.
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.tick < b.tick; });

        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::textMetaEvent (3, inst.name), 0);
        // Channel 1 comes round again with the seventeenth instrument, so the track count makes
        // sure that only the first track gets these events. Tempo and meter are written together
        // as soon as either differs from 120 or 4/4.
        if (c == 1 && file.getNumTracks() == 0 && (numerator != 4 || denominator != 4 || std::lround (bpm * 100.0) != 12000))
        {
            // In microseconds per quarter note: 96 gives 60000000 / 96 = 625000.
            seq.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / bpm)), 0);
            int power = 0;
            // The meter event carries the denominator as a power of two, so 8 is written as 3.
            while ((1 << power) < denominator)
                ++power;
            const uint8_t meter[] = { 0xff, 0x58, 0x04, (uint8_t) numerator, (uint8_t) power, (uint8_t) (96 / denominator), 8 };
            seq.addEvent (juce::MidiMessage (meter, (int) sizeof (meter)), 0);
        }
        std::map<int, size_t> owner; // pitch -> the note sounding it
        for (const auto& e : events)
        {
            const auto it = owner.find (e.pitch);
            if (e.on)
            {
                // Say voice 1 holds C4 from 0 to 3840 and voice 2 plays it from 960 to 1920. The
                // track gets on 0, off 960, on 960, off 1920; the note-off at 3840 belongs to a
                // note that no longer owns the pitch and is dropped.
                if (it != owner.end())
                    seq.addEvent (juce::MidiMessage::noteOff (c, e.pitch), (double) e.tick);
                owner[e.pitch] = e.note;
                seq.addEvent (juce::MidiMessage::noteOn (c, e.pitch, (juce::uint8) 100), (double) e.tick);
            }
            else if (it != owner.end() && it->second == e.note)
            {
                owner.erase (it);
                seq.addEvent (juce::MidiMessage::noteOff (c, e.pitch), (double) e.tick);
            }
        }
        file.addTrack (seq);
        // MIDI has 16 channels, so later instruments share them from the first one on.
        if (++c > 16)
            c = 1;
    }
    return file;
}

inline juce::MemoryBlock convertToBytes (const ParsedScore& score)
{
    juce::MemoryOutputStream out;
    convert (score).writeTo (out, 1);
    return out.getMemoryBlock();
}
} // namespace brevora::reference
