#include "score/ScoreTextWriter.h"

#include "engine/NoteNames.h"

#include "engine/Counted.h"
#include "midifiles/ClipData.h"

#include "engine/ArrangementConstants.h"
#include "score/ScoreNotes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <string>

namespace brevora
{
namespace
{
    constexpr int TicksPerWholeNote = ScoreNotes::TicksPerWholeNote;
    constexpr int FinestCell = 16; // 1/16, a cell that divides the bar of every meter
    constexpr int ImportVelocity = 100;

    struct Note
    {
        int pitch;
        int64_t start, end; // ticks from the song's start
    };

    // A name as an "instrument:" line holds it, read back the same: every
    // control character (a carriage return would end the line for the
    // parser) becomes a space, and the ends are trimmed as the parser trims.
    juce::String instrumentNameFrom (const juce::String& name)
    {
        juce::String cleaned;
        cleaned.preallocateBytes (name.getNumBytesAsUTF8());
        for (auto p = name.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            cleaned << juce::String::charToString (c < 0x20 || c == 0x7f ? (juce::juce_wchar) ' ' : c);
        }
        return cleaned.trim();
    }

    void appendInt (std::string& out, int64_t value)
    {
        char buffer[24];
        const auto r = std::to_chars (buffer, buffer + sizeof (buffer), value);
        out.append (buffer, r.ptr);
    }

    // The text of a cell of 1/`cells` of a whole note.
    const char* cellText (int cells)
    {
        switch (cells)
        {
            case 1:
                return "1/1";
            case 2:
                return "1/2";
            case 4:
                return "1/4";
            case 8:
                return "1/8";
            default:
                return "1/16";
        }
    }

    int64_t roundTo (int64_t tick, int64_t step) { return (tick + step / 2) / step * step; }

    // Where a tick lies from the start of its bar.
    int64_t inBar (const SongTiming& timing, int64_t tick) { return tick - timing.barStartTick (timing.barAtTick (tick)); }

    // The coarsest cell that fills the bars whole and holds every start and
    // end exactly; 0 when none does.
    int coarsestExactCells (const std::vector<Note>& notes, const SongTiming& timing)
    {
        for (int cells : { 1, 2, 4, 8, 16 })
        {
            const int64_t step = TicksPerWholeNote / cells;
            if (timing.firstMeter().barTicks() % step != 0)
                continue;
            if (std::all_of (notes.begin(),
                             notes.end(),
                             [step, &timing] (const Note& n)
                             { return inBar (timing, n.start) % step == 0 && inBar (timing, n.end) % step == 0; }))
                return cells;
        }
        return 0;
    }

    // Layers of notes that do not overlap: each note goes to the first voice
    // that is silent by its start.
    std::vector<std::vector<const Note*>> voicesOf (const std::vector<Note>& notes)
    {
        std::vector<std::vector<const Note*>> voices;
        std::vector<int64_t> ends;
        for (const auto& n : notes)
        {
            size_t v = 0;
            while (v < ends.size() && ends[v] > n.start)
                ++v;
            if (v == ends.size())
            {
                voices.emplace_back();
                ends.push_back (0);
            }
            voices[v].push_back (&n);
            ends[v] = n.end;
        }
        return voices;
    }

    struct Counts
    {
        int moved = 0, resized = 0, velocities = 0, clipsReshaped = 0, clipsAbove = 0, mutedClips = 0, emptyClips = 0;
        std::array<int, ControlEvent::NumLanes> controls {}; // by lane
    };

    // "CC64 (sustain)", "CC20", "pitch bend": what the line of controller
    // events left out calls a lane.
    juce::String laneName (int lane)
    {
        if (lane == ControlEvent::PitchBendLane)
            return "pitch bend";
        if (lane == ControlEvent::PressureLane)
            return "channel pressure";
        static const std::pair<int, const char*> known[] = {
            { 1, "modulation" }, { 2, "breath" },      { 4, "foot pedal" },  { 5, "portamento time" }, { 7, "volume" },
            { 8, "balance" },    { 10, "pan" },        { 11, "expression" }, { 64, "sustain" },        { 65, "portamento" },
            { 66, "sostenuto" }, { 67, "soft pedal" }, { 91, "reverb" },     { 93, "chorus" }
        };
        for (const auto& [number, name] : known)
            if (number == lane)
                return "CC" + juce::String (lane) + " (" + name + ")";
        return "CC" + juce::String (lane);
    }

    // "57 controller events not written, a score holds only notes: 3 CC1
    // (modulation), 40 CC64 (sustain), 12 pitch bend, 2 channel pressure";
    // empty when there were none.
    juce::String controlsLine (const std::array<int, ControlEvent::NumLanes>& counts)
    {
        int total = 0;
        juce::StringArray lanes;
        for (int lane = 0; lane < ControlEvent::NumLanes; ++lane)
            if (const int n = counts[(size_t) lane]; n > 0)
            {
                total += n;
                lanes.add (juce::String (n) + " " + laneName (lane));
            }
        if (total == 0)
            return {};
        return counted (total, "controller event", "controller events") +
               " not written, a score holds only notes: " + lanes.joinIntoString (", ");
    }
} // namespace

juce::String ScoreTextWriter::noteName (int pitch) { return NoteNames::of (pitch); }

ScoreTextWriter::Result
ScoreTextWriter::write (const std::vector<ClipRecord>& clips, const juce::StringArray& trackNames, int tempo, int lastTrack)
{
    return write (clips, trackNames, juce::String (tempo), SongTiming {}, lastTrack);
}

ScoreTextWriter::Result
ScoreTextWriter::write (const std::vector<ClipRecord>& clips, const juce::StringArray& trackNames, const SongTiming& timing, int lastTrack)
{
    return write (clips, trackNames, SongTiming::tempoText (timing.firstTempo()), timing, lastTrack);
}

ScoreTextWriter::Result ScoreTextWriter::write (const std::vector<ClipRecord>& clips,
                                                const juce::StringArray& trackNames,
                                                const juce::String& tempo,
                                                const SongTiming& timing,
                                                int lastTrack)
{
    Result result;
    Counts counts;

    // Every note at its place in the song, by track.
    std::vector<std::vector<Note>> tracks ((size_t) std::max (0, lastTrack));
    for (const auto& clip : clips)
    {
        if (clip.track > lastTrack)
        {
            ++counts.clipsAbove;
            continue;
        }
        if (clip.track < 1)
            continue;
        if (clip.notes.empty() && clip.controls.empty())
            ++counts.emptyClips;
        else if (clip.muted && !clip.notes.empty())
            ++counts.mutedClips;
        for (const auto& e : clip.controls)
            ++counts.controls[(size_t) std::clamp (e.lane(), 0, ControlEvent::NumLanes - 1)];
        for (const auto& n : clip.notes)
        {
            const auto start = (int64_t) clip.startQ * TicksPerQuarter + n.startTick;
            if (n.lengthTicks <= 0 || start < 0 || n.pitch < 0 || n.pitch > 127)
                continue;
            if (n.velocity != ImportVelocity)
                ++counts.velocities;
            tracks[(size_t) clip.track - 1].push_back ({ n.pitch, start, start + n.lengthTicks });
        }
    }

    // Converted back, each track is one clip placed as every import places
    // one: clips other than that lose their bounds.
    {
        std::vector<int> clipsOnTrack ((size_t) std::max (0, lastTrack));
        for (const auto& clip : clips)
            if (clip.track >= 1 && clip.track <= lastTrack && !clip.notes.empty())
                ++clipsOnTrack[(size_t) clip.track - 1];
        for (const auto& clip : clips)
        {
            if (clip.track < 1 || clip.track > lastTrack || clip.notes.empty())
                continue;
            // Where the clip would lie, read back as the import places it.
            auto notes = clip.notes;
            for (auto& n : notes)
                n.startTick = (int) std::clamp<int64_t> ((int64_t) clip.startQ * TicksPerQuarter + n.startTick, INT_MIN, INT_MAX);
            const auto back = clipInPlace (clip.track, std::move (notes));
            if (clipsOnTrack[(size_t) clip.track - 1] > 1 || back.startQ != clip.startQ || back.lengthQ != clip.lengthQ)
                ++counts.clipsReshaped;
        }
    }

    size_t lastUsed = 0;
    for (size_t t = 0; t < tracks.size(); ++t)
        if (!tracks[t].empty())
            lastUsed = t + 1;
    if (lastUsed == 0)
        return result;

    // The bar and cell texts, made once.
    std::array<std::string, 128> names;
    for (int p = 0; p < 128; ++p)
        names[(size_t) p] = "|" + noteName (p).toStdString() + "|";

    std::string body;
    int64_t totalBars = 0;
    for (size_t t = 0; t < lastUsed; ++t)
    {
        auto& notes = tracks[t];
        const auto given = t < (size_t) trackNames.size() ? instrumentNameFrom (trackNames[(int) t]) : juce::String();
        const auto name = given.isNotEmpty() ? given : juce::String ("Piano");

        body += "\ninstrument: ";
        body += name.toStdString();
        if (notes.empty())
        {
            body += "\ncell: 1/4\nstart_bar: 0\nend_bar: 0\nvoices: 0\n";
            ++result.instruments;
            continue;
        }

        int cells = coarsestExactCells (notes, timing);
        if (cells == 0)
        {
            // Every bar starts on the 1/16 grid, so rounding to it from the
            // song's start rounds within the bars too.
            cells = FinestCell;
            constexpr int64_t step = TicksPerWholeNote / FinestCell;
            for (auto& n : notes)
            {
                const auto start = roundTo (n.start, step);
                auto end = std::max (roundTo (n.end, step), start + step);
                counts.moved += start != n.start;
                counts.resized += (end - start) != (n.end - n.start);
                n.start = start;
                n.end = end;
            }
        }
        std::stable_sort (notes.begin(),
                          notes.end(),
                          [] (const Note& a, const Note& b) { return a.start < b.start || (a.start == b.start && a.pitch > b.pitch); });

        const int firstBar = timing.barAtTick (notes.front().start);
        int endBar = firstBar + 1;
        for (const auto& n : notes)
            endBar = std::max (endBar, timing.barsToCover (n.end));
        totalBars = std::max<int64_t> (totalBars, endBar);

        const auto voices = voicesOf (notes);
        body += "\ncell: ";
        body += cellText (cells);
        body += "\nstart_bar: ";
        appendInt (body, firstBar);
        body += "\nend_bar: ";
        appendInt (body, endBar);
        body += "\nvoices: ";
        appendInt (body, (int64_t) voices.size());
        body += '\n';

        const int64_t step = TicksPerWholeNote / cells;
        for (size_t v = 0; v < voices.size(); ++v)
        {
            body += "voice: ";
            appendInt (body, (int64_t) v + 1);
            body += '\n';
            auto next = voices[v].begin();
            int64_t soundingUntil = -1; // the end of the note being held
            for (auto bar = firstBar; bar < endBar; ++bar)
            {
                const auto barStart = timing.barStartTick (bar);
                const auto cellsInBar = (int) (timing.barTicks (bar) / step);
                for (int c = 0; c < cellsInBar; ++c)
                {
                    const auto tick = barStart + c * step;
                    if (c > 0)
                        body += ' ';
                    if (next != voices[v].end() && (*next)->start == tick)
                    {
                        body += names[(size_t) (*next)->pitch];
                        soundingUntil = (*next)->end;
                        ++next;
                    }
                    else
                    {
                        body += tick < soundingUntil ? '-' : '_';
                    }
                }
                body += '\n';
            }
        }
        result.notes += (int) notes.size();
        ++result.instruments;
    }

    std::string text = "tempo: ";
    text += tempo.toStdString();
    text += "\ntime_signature: ";
    text += timing.firstMeter().toString().toStdString();
    text += "\ntotal_bars: ";
    appendInt (text, totalBars);
    text += '\n';
    text += body;
    result.text = juce::String::fromUTF8 (text.data(), (int) text.size());
    result.bars = (int) totalBars;

    if (counts.moved > 0)
        result.changes.add (counted (counts.moved, "note", "notes") + " off the 1/16 grid moved to the nearest 1/16");
    if (counts.resized > 0)
        result.changes.add (counted (counts.resized, "note", "notes") + " lengthened or shortened to whole 1/16 cells");
    if (counts.velocities > 0)
        result.changes.add (counted (counts.velocities, "note", "notes") +
                            " with a velocity other than 100 written without it (a score plays 100)");
    if (counts.clipsReshaped > 0)
        result.changes.add (counted (counts.clipsReshaped, "clip will not keep its bounds", "clips will not keep their bounds") +
                            ": the notes keep their places, but converted back each track is one clip from its first note's quarter");
    if (counts.clipsAbove > 0)
        result.changes.add (counted (counts.clipsAbove, "clip", "clips") + " above track " + juce::String (lastTrack) + " not written");
    if (counts.mutedClips > 0)
        result.changes.add (counted (counts.mutedClips, "muted clip", "muted clips") + " written to sound: a score has no mute");
    if (counts.emptyClips > 0)
        result.changes.add (counted (counts.emptyClips, "empty clip", "empty clips") + " left out: a score holds only notes");
    if (const auto line = controlsLine (counts.controls); line.isNotEmpty())
        result.changes.add (line);
    return result;
}
} // namespace brevora
