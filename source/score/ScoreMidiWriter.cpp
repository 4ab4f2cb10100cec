#include "score/ScoreMidiWriter.h"

#include "engine/AtomicFile.h"

#include "score/ScoreNotes.h"

#include <algorithm>

namespace brevora
{
namespace
{
    struct NoteEvent
    {
        int64_t tick;
        uint32_t note;  // which note of the track the event belongs to
        uint8_t status; // 0x90 | channel or 0x80 | channel
        uint8_t pitch;
    };

    bool earlier (const NoteEvent& a, const NoteEvent& b) noexcept { return a.tick < b.tick; }

    // Adds a voice's notes as note-on and note-off events, in the order the
    // cells give them.
    void addVoice (const ParsedInstrument& instrument,
                   const SongTiming& timing,
                   const ParsedVoice& voice,
                   uint8_t channelBits,
                   std::vector<NoteEvent>& events,
                   ScoreNotes::CellPitches& pitches)
    {
        ScoreNotes::forEachNote (voice,
                                 timing,
                                 instrument.startBar,
                                 ScoreNotes::cellTicksOf (instrument),
                                 pitches,
                                 [&events, channelBits] (int pitch, int64_t start, int64_t end)
                                 {
                                     const auto note = (uint32_t) events.size();
                                     events.push_back ({ start, note, (uint8_t) (0x90 | channelBits), (uint8_t) pitch });
                                     events.push_back ({ end, note, (uint8_t) (0x80 | channelBits), (uint8_t) pitch });
                                 });
    }

    // Orders the events by time; events at one tick keep the order in which
    // the cells added them. Each voice's run is sorted already unless a bar
    // ran past its length, so the runs are merged rather than sorted.
    void orderEvents (std::vector<NoteEvent>& events, std::vector<size_t>& runStarts)
    {
        for (size_t r = 0; r < runStarts.size(); ++r)
        {
            const auto begin = events.begin() + (ptrdiff_t) runStarts[r];
            const auto end = r + 1 < runStarts.size() ? events.begin() + (ptrdiff_t) runStarts[r + 1] : events.end();
            if (!std::is_sorted (begin, end, earlier))
                std::stable_sort (begin, end, earlier);
        }

        while (runStarts.size() > 1)
        {
            std::vector<size_t> merged;
            for (size_t r = 0; r < runStarts.size(); r += 2)
            {
                merged.push_back (runStarts[r]);
                if (r + 1 < runStarts.size())
                {
                    const auto end = r + 2 < runStarts.size() ? events.begin() + (ptrdiff_t) runStarts[r + 2] : events.end();
                    std::inplace_merge (
                        events.begin() + (ptrdiff_t) runStarts[r], events.begin() + (ptrdiff_t) runStarts[r + 1], end, earlier);
                }
            }
            runStarts.swap (merged);
        }
    }

    void putVariableLength (std::vector<uint8_t>& out, uint64_t v)
    {
        if (v < 0x80)
        {
            out.push_back ((uint8_t) v);
            return;
        }
        uint8_t bytes[10];
        size_t n = 0;
        bytes[n++] = (uint8_t) (v & 0x7f);
        while ((v >>= 7) != 0)
            bytes[n++] = (uint8_t) ((v & 0x7f) | 0x80);
        while (n > 0)
            out.push_back (bytes[--n]);
    }

    void putBigEndian (std::vector<uint8_t>& out, uint32_t v, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            out.push_back ((uint8_t) (v >> (8 * i)));
    }

    juce::String describeInstrument (size_t index, const ParsedInstrument& instrument)
    {
        return "instrument " + juce::String (index + 1) + " (\"" + instrument.name + "\")";
    }

    // One track chunk. The note events are in time order; a note-on that
    // follows another note-on of its pitch without a note-off between them gets
    // a note-off just before it, as MidiMessageSequence::updateMatchedPairs adds.
    // The score's tempo and meter at tick 0, as set-tempo and time-signature
    // events: the first track of a format 1 file is the one readers take them
    // from. The metronome clicks on the denominator's note (24 MIDI clocks a
    // quarter) and a quarter holds eight 32nd notes.
    void putTiming (const SongTiming& timing, std::vector<uint8_t>& track)
    {
        const auto tempo = (uint32_t) SongTiming::microsecondsPerQuarter (timing.firstTempo());
        track.insert (track.end(), { 0x00, 0xff, 0x51, 0x03 });
        putBigEndian (track, tempo, 3);

        const auto meter = timing.firstMeter();
        uint8_t powerOfTwo = 0;
        while ((1 << powerOfTwo) < meter.denominator)
            ++powerOfTwo;
        track.insert (track.end(),
                      { 0x00, 0xff, 0x58, 0x04, (uint8_t) meter.numerator, powerOfTwo, (uint8_t) (96 / meter.denominator), 0x08 });
    }

    juce::Result writeTrack (const ParsedInstrument& instrument,
                             const SongTiming* timing,
                             size_t index,
                             const std::vector<NoteEvent>& events,
                             std::vector<uint8_t>& track,
                             std::vector<uint8_t>& file)
    {
        track.clear();

        // Track name at tick 0.
        track.push_back (0);
        track.push_back (0xff);
        track.push_back (0x03);
        const auto nameBytes = instrument.name.getNumBytesAsUTF8();
        putVariableLength (track, nameBytes);
        const auto* name = reinterpret_cast<const uint8_t*> (instrument.name.toRawUTF8());
        track.insert (track.end(), name, name + nameBytes);
        if (timing != nullptr)
            putTiming (*timing, track);

        // Per pitch, the note that sounds it. Voices may overlap on one pitch:
        // a note-on over a sounding note ends that note first, and the ended
        // note's own note-off is then left out, so that it cannot cut short
        // the note that took over.
        std::array<int64_t, 128> owner;
        owner.fill (-1);
        int64_t lastTick = 0;
        uint8_t lastStatus = 0xff;

        const auto put = [&] (int64_t tick, uint8_t status, uint8_t pitch, uint8_t velocity)
        {
            putVariableLength (track, (uint64_t) (tick - lastTick));
            lastTick = tick;
            if (status != lastStatus)
                track.push_back (status);
            lastStatus = status;
            track.push_back (pitch);
            track.push_back (velocity);
        };

        for (const auto& e : events)
        {
            if (e.tick > std::numeric_limits<int>::max())
                return juce::Result::fail (describeInstrument (index, instrument) + " reaches tick " + juce::String (e.tick) +
                                           "; a MIDI file holds times up to tick " + juce::String (std::numeric_limits<int>::max()));
            if (e.tick - lastTick > ScoreMidiWriter::MaxDeltaTicks)
                return juce::Result::fail (describeInstrument (index, instrument) + " has a gap of " + juce::String (e.tick - lastTick) +
                                           " ticks between two events; a MIDI file holds gaps up to " +
                                           juce::String (ScoreMidiWriter::MaxDeltaTicks) + " ticks");

            auto& sounding = owner[e.pitch];
            if ((e.status & 0xf0) == 0x90)
            {
                if (sounding >= 0)
                    put (e.tick, (uint8_t) (0x80 | (e.status & 0x0f)), e.pitch, 0);
                sounding = e.note;
                put (e.tick, e.status, e.pitch, (uint8_t) ScoreMidiWriter::NoteVelocity);
            }
            else if (sounding == (int64_t) e.note)
            {
                sounding = -1;
                put (e.tick, e.status, e.pitch, 0);
            }
        }

        // End of track, right after the last event.
        track.insert (track.end(), { 0x00, 0xff, 0x2f, 0x00 });

        if (track.size() > (size_t) std::numeric_limits<int>::max())
            return juce::Result::fail (describeInstrument (index, instrument) + " has more events than a MIDI track can hold");

        putBigEndian (file, 0x4d54726b, 4); // "MTrk"
        putBigEndian (file, (uint32_t) track.size(), 4);
        file.insert (file.end(), track.begin(), track.end());
        return juce::Result::ok();
    }

    juce::Result writeFile (const ParsedScore& score, std::vector<uint8_t>& file)
    {
        file.clear();
        if (score.instruments.size() > (size_t) ScoreMidiWriter::MaxTracks)
            return juce::Result::fail ("the score has " + juce::String (score.instruments.size()) +
                                       " instruments; a MIDI file holds up to " + juce::String (ScoreMidiWriter::MaxTracks) + " tracks");

        putBigEndian (file, 0x4d546864, 4); // "MThd"
        putBigEndian (file, 6, 4);
        putBigEndian (file, 1, 2);
        putBigEndian (file, (uint32_t) score.instruments.size(), 2);
        putBigEndian (file, ScoreMidiWriter::TicksPerQuarter, 2);

        std::vector<NoteEvent> events;
        std::vector<size_t> runStarts;
        std::vector<uint8_t> track;
        ScoreNotes::CellPitches pitches;
        const auto timing = score.timing();

        for (size_t i = 0; i < score.instruments.size(); ++i)
        {
            const auto& instrument = score.instruments[i];
            const auto channelBits = (uint8_t) (i % 16);

            events.clear();
            runStarts.clear();
            for (const auto& voice : instrument.voices)
            {
                runStarts.push_back (events.size());
                addVoice (instrument, timing, voice, channelBits, events, pitches);
            }
            orderEvents (events, runStarts);

            // A score at 4/4 and 120 says nothing of its timing: its bytes stay
            // those it always had (readers take 4/4 and 120 from no events).
            const auto* trackTiming = i == 0 && !timing.isDefault() ? &timing : nullptr;
            if (auto result = writeTrack (instrument, trackTiming, i, events, track, file); result.failed())
            {
                file.clear();
                return result;
            }
        }

        return juce::Result::ok();
    }
} // namespace

juce::Result ScoreMidiWriter::writeToMemory (const ParsedScore& score, juce::MemoryBlock& bytes)
{
    std::vector<uint8_t> file;
    auto result = writeFile (score, file);
    bytes.replaceAll (file.data(), file.size());
    return result;
}

bool ScoreMidiWriter::writeMidiFile (const ParsedScore& score, const juce::File& target, juce::String* limitError)
{
    std::vector<uint8_t> bytes;
    if (const auto result = writeFile (score, bytes); result.failed())
    {
        if (limitError != nullptr)
            *limitError = result.getErrorMessage();
        return false;
    }

    return writeFileAtomically (bytes.data(), bytes.size(), target);
}

void ScoreMidiWriter::removeOldScoreFiles (const juce::File& folder, juce::Time now)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String (FilePrefix) + "*.mid");
    if (files.size() < 2)
        return;

    std::sort (files.begin(),
               files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getLastModificationTime() > b.getLastModificationTime(); });

    const auto dayAgo = now - juce::RelativeTime::days (1);
    for (int i = 1; i < files.size(); ++i)
        if (files[i].getLastModificationTime() < dayAgo)
            files[i].deleteFile();
}

juce::File
ScoreMidiWriter::createScoreMidiFile (const ParsedScore& score, juce::String* limitError, const juce::File& folder, juce::Time now)
{
    removeOldScoreFiles (folder, now);

    // Two conversions within one millisecond still leave two files.
    auto stamp = now.toMilliseconds();
    auto file = folder.getChildFile (FilePrefix + juce::String (stamp) + ".mid");
    while (file.exists())
        file = folder.getChildFile (FilePrefix + juce::String (++stamp) + ".mid");

    writeMidiFile (score, file, limitError);
    return file;
}
} // namespace brevora
