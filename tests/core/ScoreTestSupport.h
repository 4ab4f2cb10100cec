/*
 * Builds scores and score texts for the tests and turns parsed scores and MIDI files into plain
 * text that can be compared. The written texts come from a fixed example and from block(), the
 * random ones from two generators: one makes texts with slips for the parser, the other fills a
 * ParsedScore directly for the writer. Both draw from a random engine owned by the caller, so its
 * seed and the order of calls decide what they give. MIDI bytes go through readMidi and then
 * describeTracks.
 */
#pragma once

#include "score/ParsedScore.h"
#include "score/ScoreParser.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

namespace brevora::test
{
// A parsed score in one line, e.g.
// "tempo=96 ts=4/4 bars=2 | Flauto 1/4 0..2 v2: 1[C5,-,E5,-/G5,_,G4,-] 2[...]".
inline std::string dumpScore (const ParsedScore& s)
{
    std::ostringstream os;
    // The stream prints a whole tempo without decimals, 96 and not 96.0, and at most six digits of
    // any other.
    os << "tempo=" << s.tempo << " ts=" << s.timeSignature << " bars=" << s.totalBars;
    for (const auto& inst : s.instruments)
    {
        os << " | " << inst.name << " " << inst.cell << " " << inst.startBar << ".." << inst.endBar << " v" << inst.voiceCount << ":";
        for (const auto& voice : inst.voices)
        {
            os << " " << voice.number << "[";
            for (size_t b = 0; b < voice.bars.size(); ++b)
            {
                // The slash depends on the bar's position alone, so an empty bar still shows: an
                // empty one before C4 prints as "[/C4]". A bar of one empty cell prints like a bar
                // without cells.
                if (b > 0)
                    os << "/";
                for (size_t c = 0; c < voice.bars[b].size(); ++c)
                    os << (c > 0 ? "," : "") << voice.bars[b][c];
            }
            os << "]";
        }
    }
    return os.str();
}

// The example score of the format's description.
inline const char* const exampleScore = "tempo: 96\n"
                                        "time_signature: 4/4\n"
                                        "total_bars: 2\n"
                                        "instrument: Flauto\n"
                                        "cell: 1/4\n"
                                        "start_bar: 0\n"
                                        "end_bar: 2\n"
                                        "voices: 2\n"
                                        "voice: 1\n"
                                        "|C5| - |E5| -\n"
                                        "|G5| _ |G4| -\n"
                                        "voice: 2\n"
                                        "|C4| - - -\n"
                                        "|G3| - - _\n";

// One instrument block with one voice.
inline std::string block (
    const std::string& name, const std::string& cell, int startBar, int endBar, std::initializer_list<std::string> barLines, int voices = 1)
{
    std::string s = "instrument: " + name + "\ncell: " + cell + "\nstart_bar: " + std::to_string (startBar) +
                    "\nend_bar: " + std::to_string (endBar) + "\nvoices: " + std::to_string (voices) + "\nvoice: 1\n";
    for (const auto& line : barLines)
        s += line + "\n";
    return s;
}

// Every event of every track of a MIDI file as text, with absolute ticks:
// "0 name Flauto", "1920 on 1 76 100", "3840 off 1 79", "7681 end".
// The score a text gives; a text that does not parse fails the test that gave it.
inline ParsedScore parseScoreText (const std::string& text)
{
    ScoreParser parser;
    ParsedScore score;
    // Expected, not asserted, because an assertion cannot leave a function that returns a value.
    // After a failure the test goes on with whatever was read so far.
    EXPECT_TRUE (parser.parseScore (juce::String::fromUTF8 (text.data(), (int) text.size()), score))
        << parser.getFailure().describe() << "\n"
        << text;
    return score;
}

inline std::vector<std::vector<std::string>> describeTracks (const juce::MidiFile& file)
{
    std::vector<std::vector<std::string>> tracks;
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        std::vector<std::string> events;
        const auto* seq = file.getTrack (t);
        for (int i = 0; i < seq->getNumEvents(); ++i)
        {
            const auto& m = seq->getEventPointer (i)->message;
            // Time stamps are doubles and are cut to whole ticks here.
            auto tick = std::to_string ((long long) m.getTimeStamp());
            // The order matters little, but JUCE's defaults do: a note-on with velocity 0 is not a
            // note-on to isNoteOn and counts as a note-off, so it is listed as "off".
            if (m.isTrackNameEvent())
                events.push_back (tick + " name " + m.getTextFromTextMetaEvent().toStdString());
            else if (m.isNoteOn())
                events.push_back (tick + " on " + std::to_string (m.getChannel()) + " " + std::to_string (m.getNoteNumber()) + " " +
                                  std::to_string (m.getVelocity()));
            else if (m.isNoteOff())
                events.push_back (tick + " off " + std::to_string (m.getChannel()) + " " + std::to_string (m.getNoteNumber()));
            else if (m.isEndOfTrackMetaEvent())
                events.push_back (tick + " end");
            else if (m.isTempoMetaEvent())
                events.push_back (tick + " tempo " + std::to_string ((long long) std::llround (m.getTempoSecondsPerQuarterNote() * 1e6)));
            else if (m.isTimeSignatureMetaEvent())
            {
                // Filled in by the call below, which gives back the denominator itself and not its
                // power of two.
                int n = 0, d = 0;
                m.getTimeSignatureInfo (n, d);
                events.push_back (tick + " meter " + std::to_string (n) + "/" + std::to_string (d));
            }
            else
                events.push_back (tick + " other");
        }
        tracks.push_back (events);
    }
    return tracks;
}

// A score with cells the parser would never give (spaces, tabs, letters
// beyond ASCII, empty words), to test the writer on its own.
inline ParsedScore randomParsedScore (std::mt19937& rng)
{
    // A number from 0 to n - 1; n must be above 0. Plain remainders are used because the standard
    // distributions may give other numbers with another library.
    const auto pick = [&] (int n) { return (int) (rng() % (unsigned) n); };
    const char* cells[] = { "-", "_", "", "C4", "c#5", " E4", "E4 G4", "G#9", "Bb3\tx", "B#9", "H2", "É4", "D4é", "--", " ", "C-1", "G9" };
    const char* cellTexts[] = { "1/16", "1/8", "1/4", "1/2", "1/1", "3/8" };

    ParsedScore score;
    // Up to 20 instruments, so that some scores run past the 16 MIDI channels and wrap round.
    const int instruments = 1 + pick (20);
    for (int i = 0; i < instruments; ++i)
    {
        ParsedInstrument inst;
        inst.name = juce::String::fromUTF8 (pick (5) == 0 ? "Flûte" : "I") + juce::String (i);
        inst.cell = cellTexts[pick (6)];
        // From -3 to 4, so that some notes begin before tick 0 and have to be moved or dropped.
        inst.startBar = pick (8) - 3;
        inst.endBar = inst.startBar + 2;
        const int voices = pick (5);
        for (int v = 0; v < voices; ++v)
        {
            ParsedVoice voice;
            voice.number = v + 1;
            // Drawn apart from the end bar: a voice may have fewer or more bars than the two its
            // instrument spans.
            const int bars = pick (4);
            for (int b = 0; b < bars; ++b)
            {
                std::vector<juce::String> bar;
                // Up to 23 cells, more than any cell length fits into a 4/4 bar, so notes can lie
                // beyond the start of the next bar.
                const int n = pick (24);
                for (int k = 0; k < n; ++k)
                    bar.push_back (juce::String::fromUTF8 (cells[pick ((int) std::size (cells))]));
                voice.bars.push_back (bar);
            }
            inst.voices.push_back (voice);
        }
        score.instruments.push_back (inst);
    }
    return score;
}

inline juce::MidiFile readMidi (const juce::MemoryBlock& bytes)
{
    juce::MidiFile file;
    // The stream reads the block in place without a copy, so the block has to outlive it.
    juce::MemoryInputStream in (bytes, false);
    int format = 0;
    // The false keeps JUCE from adding note-offs of its own, so the events are those in the bytes.
    // Unreadable bytes, or a format other than 1, give a file without tracks.
    if (!file.readFrom (in, false, &format) || format != 1)
        return {};
    return file;
}

// Random texts built from the format's lines with typical slips: missing,
// repeated and blank lines, long and short voices, odd cells.
inline std::string randomScoreText (std::mt19937& rng)
{
    const auto pick = [&] (int n) { return (int) (rng() % (unsigned) n); };
    // Mixes valid cells with two that fail the whole text, G#9 above the keyboard and x as no
    // note. "-_" gives two cells.
    const char* cells[] = { "-", "_", "|C4|", "|e5|", "|Bb3|", "|G#9|", "||", "|C4 E4|", "|x|", "| D#2 |", "-_" };
    const char* cellTexts[] = { "1/16", "1/8", "1/4", "1/2", "1/1", "3/8" };

    std::string s;
    if (pick (4) != 0)
        s += "tempo: " + std::to_string (pick (200)) + "\n";
    if (pick (3) != 0)
        s += "time_signature: 3/4\n";
    if (pick (5) != 0)
        s += "total_bars: " + std::to_string (pick (9)) + "\n";

    // From 0 to 3; without any instrument the text has to fail.
    const int instruments = pick (4);
    for (int i = 0; i < instruments; ++i)
    {
        const int start = pick (5) - 1;
        const int end = start + pick (4);
        const int voices = pick (4);
        std::vector<std::string> lines = { "instrument: I" + std::to_string (i),
                                           std::string ("cell: ") + cellTexts[pick (6)],
                                           "start_bar: " + std::to_string (start),
                                           "end_bar: " + std::to_string (end),
                                           "voices: " + std::to_string (voices) };
        // One fewer than declared, the same or one more. With none declared it can be -1, and then
        // no voice is written.
        const int actualVoices = voices + pick (3) - 1;
        for (int v = 0; v < actualVoices; ++v)
        {
            lines.push_back ("voice: " + std::to_string (v + 1));
            // Likewise one bar around the wanted number, but never below 0.
            const int bars = std::max (0, end - start + pick (3) - 1);
            for (int b = 0; b < bars; ++b)
            {
                std::string bar;
                // With 0 cells the line is blank, so it does not count as a bar when read.
                const int n = pick (20);
                for (int k = 0; k < n; ++k)
                    bar += std::string (cells[pick (11)]) + " ";
                lines.push_back (bar);
                if (pick (6) == 0)
                    lines.push_back ("");
            }
        }
        // The list holds at least the five opening lines, so there is always one to remove and,
        // after that, still a place for the blank line below. Either slip may hit the opening
        // lines, where it breaks their strict order.
        if (pick (10) == 0)
            lines.erase (lines.begin() + pick ((int) lines.size()));
        if (pick (10) == 0)
            lines.insert (lines.begin() + pick ((int) lines.size()), "");
        for (const auto& l : lines)
            s += l + "\n";
    }
    return s;
}

} // namespace brevora::test
