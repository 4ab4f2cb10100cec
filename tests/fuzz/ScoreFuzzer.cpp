// Score text in, MIDI bytes out. The parser and the writer must not crash,
// hang or touch memory they do not own, must agree with the plain reading of
// the format, and what they write must read back as MIDI.
#include "ScoreReference.h"
#include "score/ScoreMidiWriter.h"
#include "score/ScoreParser.h"

namespace
{
void check (bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::string_view firstWord (const juce::String& cell)
{
    const char* text = cell.toRawUTF8();
    size_t n = 0;
    while (text[n] != 0 && text[n] != ' ')
        ++n;
    return { text, n };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The panel and the command line hand over valid UTF-8 without NULs.
    if (size > 1 << 16 || !brevora::ScoreParser::isWellFormedText ({ reinterpret_cast<const char*> (data), size }))
        return 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    brevora::ScoreParser parser;
    brevora::ParsedScore score, plain;
    const bool parsed = parser.parseScore (text, score);
    check (parsed == brevora::reference::parseScore (text, plain));
    if (!parsed)
    {
        check (parser.getFailure().lineNumber >= 1 && parser.getFailure().expected.isNotEmpty());
        return 0;
    }
    check (score == plain);

    for (const auto& instrument : score.instruments)
        for (const auto& voice : instrument.voices)
            for (const auto& bar : voice.bars)
                for (const auto& cell : bar)
                {
                    const auto word = firstWord (cell);
                    check (brevora::ScoreParser::noteNameToMidi (word) ==
                           brevora::reference::noteNameToMidi (
                               juce::String (juce::CharPointer_UTF8 (word.data()), juce::CharPointer_UTF8 (word.data() + word.size()))));
                }

    juce::MemoryBlock bytes;
    if (brevora::ScoreMidiWriter::writeToMemory (score, bytes).failed())
    {
        check (bytes.isEmpty());
        return 0;
    }
    check (bytes == brevora::reference::convertToBytes (score));

    juce::MidiFile midi;
    juce::MemoryInputStream in (bytes, false);
    int format = 0;
    check (midi.readFrom (in, false, &format) && format == 1);
    check (midi.getNumTracks() == (int) score.instruments.size());
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        int ons = 0, offs = 0;
        const auto* track = midi.getTrack (t);
        for (int e = 0; e < track->getNumEvents(); ++e)
        {
            const auto& m = track->getEventPointer (e)->message;
            check (m.getTimeStamp() >= 0);
            ons += m.isNoteOn() ? 1 : 0;
            offs += m.isNoteOff() ? 1 : 0;
        }
        check (offs >= ons); // every note ends
    }
    return 0;
}
