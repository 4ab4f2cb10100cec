// Load MIDI and a MIDI file dropped on the grid, without a window: what comes
// in and where, what is refused, and what the user is told, from real files.
#include "MidiTestSupport.h"
#include "engine/Instruments.h"
#include "midifiles/MidiFileWriting.h"
#include "midifiles/SongImport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brevora;
using namespace brevora::test;
using LoadOutcome = SongImport::Load::Outcome;
using DropOutcome = SongImport::Drop::Outcome;

namespace
{
// The events of one file track, their time stamps in ticks.
using Events = std::vector<juce::MidiMessage>;

// The operands are joined in the order given, not sorted by time; writeFile puts them in time
// order. So tempo (70, 6) + note (1) is a valid track although the later event is named first.
Events operator+ (Events a, const Events& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The stamp is in ticks of the same resolution that writeFile gives the file, so a quarter
// converts to file ticks without rescaling: quarter 0.5 is tick 480 where a quarter has 960.
juce::MidiMessage at (double quarter, juce::MidiMessage m)
{
    m.setTimeStamp (quarter * TicksPerQuarter);
    return m;
}

// A note on channel 1.
Events note (double startQ, double lengthQ = 1.0, int pitch = 60)
{
    // The velocity must stay the one noteAt uses, since the expected clips are compared whole,
    // velocities included.
    return { at (startQ, juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100)),
             at (startQ + lengthQ, juce::MidiMessage::noteOff (1, pitch)) };
}

// Eight half-quarter notes, one a quarter from quarter 0, rising from 60.
Events eightNotes()
{
    // Pitches 60 to 67, with half a quarter of silence after each note. A cut on a whole quarter
    // therefore falls between notes and drops whole notes without shortening one.
    Events e;
    for (int q = 0; q < 8; ++q)
        e = e + note (q, 0.5, 60 + q);
    return e;
}

// Controller 7 on the notes' channel; the default value 90 is what the expected clip's controller
// event carries.
Events volume (double quarter, int value = 90) { return { at (quarter, juce::MidiMessage::controllerEvent (1, 7, value)) }; }
Events meter (int numerator, int denominator) { return { at (0, juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator)) }; }
Events tempo (double bpm, double quarter = 0)
{
    // A MIDI file stores a tempo as whole microseconds per quarter, so most figures are rounded:
    // 90 bpm becomes 666667 and 140.5 bpm becomes 427046. The cases still expect plain 90 and
    // 140.5 back.
    return { at (quarter, juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / bpm))) };
}
// A program change to a General MIDI program (1..128) on channel 1.
Events program (int generalMidiProgram) { return { at (0, juce::MidiMessage::programChange (1, generalMidiProgram - 1)) }; }

// Returns the file it was given, so that a call can stand inside a case table or as an argument.
// An empty Events still becomes a file track, which keeps the tracks after it at their numbers.
juce::File writeFile (const juce::File& f, const std::vector<Events>& tracks)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (TicksPerQuarter);
    for (const auto& events : tracks)
    {
        juce::MidiMessageSequence seq;
        // addEvent inserts by time stamp and puts an event after those already at the same time,
        // so meter and tempo given before a note at quarter 0 stay before it.
        for (const auto& m : events)
            seq.addEvent (m);
        midi.addTrack (seq);
    }
    // An ASSERT cannot be used here, because it returns without a value and this function has to
    // return the file.
    EXPECT_TRUE (MidiFileWriting::writeAtomically (midi, f));
    return f;
}

// Builds the song a plan is made against. The clips are taken by value and moved into shared,
// immutable SongClips with distinct ids counted from 1. Without a timing the song is in 4/4 at 120
// bpm.
Arrangement songOf (std::vector<ClipRecord> clips, const SongTiming& timing = {})
{
    Arrangement a;
    uint64_t id = 1;
    for (auto& c : clips)
        a.clips.push_back (std::make_shared<const SongClip> (SongClip { id++, std::move (c) }));
    a.settings.timing = timing;
    return a;
}

MidiNote noteAt (int pitch, int startTick, int lengthTicks) { return { pitch, startTick, lengthTicks, 100 }; }

const SongTiming in34at90 { { 3, 4 }, 90.0 };
// The numbers are written out instead of being built from the MaxArrangement constants, so the
// tests hold the exact words the user reads and need changing along with a limit.
const juce::String limits = "(at most 20000 clips, 1000000 notes and 1000000 controller events)";
} // namespace

// Load MIDI replaces the clips with the file's, as many tracks as its highest
// clip needs, in the file's meter and tempo, and says what changed.
TEST (SongImport, LoadTakesTheFilesClipsAndTiming)
{
    struct Case
    {
        const char* name;
        std::vector<Events> tracks;
        std::vector<ClipRecord> clips;
        // The number of the highest track with a clip, not how many tracks have one: clips on
        // tracks 1 and 5 need 5.
        int tracksNeeded;
        SongTiming timing;
        juce::StringArray lines; // after "Successfully loaded: song.mid"
    };
    // Some of the numbers: a 6/8 bar is 3 quarters long, so the tempo at quarter 6 falls at the
    // start of bar 3. A 3/4 timeline of 999 bars ends at quarter 2997, so the clip from quarter 0
    // is cut to that length and loses the note at 2998. No timing line is expected for 7/8 at 100,
    // as the song shown already has it.
    const Case cases[] = {
        { "the tracks grow to the highest clip's",
          { note (1, 2), {}, {}, {}, note (0) },
          { { 1, 1, 2, { noteAt (60, 0, 1920) } }, { 5, 0, 1, { noteAt (60, 0, 960) } } },
          5,
          {},
          { "The song is now in 4/4 at 120 bpm: the file sets no meter or tempo, so the MIDI standard's." } },
        { "3/4 at 90",
          { meter (3, 4) + tempo (90) + note (0) },
          { { 1, 0, 1, { noteAt (60, 0, 960) } } },
          1,
          in34at90,
          { "The song is now in 3/4 at 90 bpm, as the file sets." } },
        { "the song's own meter and tempo",
          { meter (7, 8) + tempo (100) + note (2) },
          { { 1, 2, 1, { noteAt (60, 0, 960) } } },
          1,
          { { 7, 8 }, 100.0 },
          {} },
        { "a meter alone",
          { meter (6, 8) + note (0) },
          { { 1, 0, 1, { noteAt (60, 0, 960) } } },
          1,
          { { 6, 8 }, 120.0 },
          { "The song is now in 6/8 at 120 bpm: the file sets the meter, not the tempo." } },
        { "a tempo changing in the file's bar 3",
          { meter (6, 8) + tempo (140.5) + tempo (70, 6) + note (1) },
          { { 1, 1, 1, { noteAt (60, 0, 960) } } },
          1,
          { { 6, 8 }, 140.5 },
          { "The song is now in 6/8 at 140.5 bpm, as the file sets.",
            "The file changes its tempo later (first at its bar 3): the song keeps one meter and tempo, the file's first (6/8 at 140.5 "
            "bpm)." } },
        // Quarter 2998 lies in bar 1000 of 3/4: past the timeline's end there, not in 4/4.
        { "cut at the end of a 3/4 timeline",
          { meter (3, 4) + tempo (90) + note (0) + note (2998, 1, 62) },
          { { 1, 0, 2997, { noteAt (60, 0, 960) } } },
          1,
          in34at90,
          { "1 clip cut at the timeline's end (bar 999): 1 note after it left out, 0 notes shortened to end there.",
            "The song is now in 3/4 at 90 bpm, as the file sets." } },
    };
    const TempFolder folder;
    // The timing differs from the default, so a file that sets nothing still changes the song and
    // has to say so. The clip on track 2 must not turn up in the loaded clips, as a load replaces
    // what was there.
    const auto shown = songOf ({ { 2, 4, 4, {} } }, { { 7, 8 }, 100.0 });
    // One reader serves the whole table, so something kept from one file would show up in the next
    // case.
    MidiManager reader;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto load = SongImport::planLoad (shown, writeFile (folder / "song.mid", c.tracks), reader);
        // A failure here ends the test, not just this case: without an accepted load the fields
        // below mean nothing.
        ASSERT_EQ (load.outcome, LoadOutcome::replaceClips);
        EXPECT_EQ (load.clips, c.clips);
        EXPECT_EQ (load.tracksNeeded, c.tracksNeeded);
        EXPECT_EQ (load.timing, c.timing);
        EXPECT_EQ (load.message.title, "MIDI Loaded");
        EXPECT_FALSE (load.message.isWarning);
        // The first line is the same for the whole table because each case writes its file under
        // the same name. With no further lines the joined text has no trailing line break.
        auto text = juce::StringArray { "Successfully loaded: song.mid" };
        text.addArray (c.lines);
        EXPECT_EQ (load.message.text, text.joinIntoString ("\n"));
    }
}

// A track whose file track selects a sound of the menu takes it; the others
// keep the song's instrument.
TEST (SongImport, LoadTakesTheInstrumentsTheFileSelects)
{
    // These are menu ids counted from 1, not General MIDI programs; generalMidiProgram turns one
    // into the other.
    const int violino = 2, flauto = 6, oboe = 7, tromba = 10, arpa = 14;
    // The value is also Tromba's menu id. Taking the program for an id would put Tromba on track
    // 4, where the song's Arpa is expected to stay.
    const int glockenspiel = 10; // a General MIDI program the menu has no entry for
    auto shown = songOf ({});
    // The index is the track number less one, so these are tracks 2, 3 and 4. Track 3's Flauto has
    // to give way to the file's Oboe, while 2 and 4 keep what they have.
    shown.settings.tracks[1].instrument = tromba;
    shown.settings.tracks[2].instrument = flauto;
    shown.settings.tracks[3].instrument = arpa;

    const TempFolder folder;
    MidiManager reader;
    const auto file = writeFile (folder / "instruments.mid",
                                 { program (Instruments::generalMidiProgram (violino)) + note (0),
                                   note (0),
                                   program (Instruments::generalMidiProgram (oboe)) + note (0),
                                   program (glockenspiel) + note (0) });
    const auto load = SongImport::planLoad (shown, file, reader);
    ASSERT_EQ (load.outcome, LoadOutcome::replaceClips);
    // The names cover the whole song, not just the file's four tracks: those the file does not
    // reach keep the default, Piano.
    juce::StringArray expected { "Violino", "Tromba", "Oboe", "Arpa" };
    while (expected.size() < MaxTracks)
        expected.add ("Piano");
    EXPECT_EQ (load.instrumentNames.joinIntoString (", "), expected.joinIntoString (", "));
}

// A load that would lose part of the file, or bring in nothing, is refused
// with a warning; no file at all (a dialog cancelled) tells nothing.
TEST (SongImport, LoadRefusesWhatItCannotTakeWhole)
{
    const TempFolder folder;
    const auto text = folder / "text.mid";
    // The extension is right and the content is not, so the refusal has to come from reading the
    // file.
    text.replaceWithText ("not a MIDI file");
    // One file track per clip, one clip more than a song keeps. Nearly all of them also lie above
    // the last track, yet the expected text speaks of the limit: the file's full content is
    // counted before tracks are left out.
    std::vector<Events> tooMany ((size_t) MaxArrangementClips + 1, note (0));
    std::vector<Events> aboveTheTracks ((size_t) MaxTracks + 1);
    // Just the last file track, one above the editor's highest, holds a note; the empty ones
    // before it put it there.
    aboveTheTracks.back() = note (0);

    struct Case
    {
        const char* name;
        juce::File file;
        LoadOutcome outcome;
        juce::String text;
    };
    // The timeline's end is exclusive: a note starting exactly at MaxTimelineQuarters is already
    // outside. A cancelled dialog and a missing file both give the outcome nothing, with no title,
    // text or warning.
    const Case cases[] = {
        { "no file", juce::File(), LoadOutcome::nothing, "" },
        { "a missing file", folder / "missing.mid", LoadOutcome::nothing, "" },
        { "not MIDI", text, LoadOutcome::refused, "Failed to load MIDI file: text.mid" },
        { "no notes", writeFile (folder / "tempo.mid", { tempo (90) }), LoadOutcome::refused, "Failed to load MIDI file: tempo.mid" },
        { "more clips than a song keeps",
          writeFile (folder / "too many.mid", tooMany),
          LoadOutcome::refused,
          "Failed to load MIDI file: too many.mid\nIt holds more clips, notes or controller events than an arrangement keeps " + limits +
              "." },
        { "only above the last track",
          writeFile (folder / "high.mid", aboveTheTracks),
          LoadOutcome::refused,
          "Failed to load MIDI file: high.mid\nNothing in it fits the editor:\n1 clip on tracks above 16 left out (1 note): the editor has "
          "16 "
          "tracks." },
        { "only past the timeline",
          writeFile (folder / "late.mid", { note (MaxTimelineQuarters) }),
          LoadOutcome::refused,
          "Failed to load MIDI file: late.mid\nNothing in it fits the editor:\n1 clip starting after the timeline's end (bar 999) left out "
          "(1 "
          "note)." },
    };
    MidiManager reader;
    // The song holds a clip so that the empty clip list expected below shows that a refused load
    // does not hand the song's own clips back.
    const auto shown = songOf ({ { 1, 0, 4, {} } });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto load = SongImport::planLoad (shown, c.file, reader);
        EXPECT_EQ (load.outcome, c.outcome);
        EXPECT_TRUE (load.clips.empty());
        EXPECT_EQ (load.message.title, c.outcome == LoadOutcome::refused ? "Load Failed" : "");
        EXPECT_EQ (load.message.isWarning, c.outcome == LoadOutcome::refused);
        EXPECT_EQ (load.message.text, c.text);
    }
}

// A dropped file's first clip goes where it was dropped, its music keeping
// its place in the bar; an empty song takes the file's meter and tempo; the
// timeline's end cuts it; what was left out or changed is told.
TEST (SongImport, DropPlacesTheFirstClip)
{
    // The first quarter past the timeline in 4/4; a drop at end - 3 leaves room for three
    // quarters.
    const int end = MaxTimelineQuarters;
    // On a track that no case drops onto, so it makes the song non-empty, which decides whether
    // the file's timing is taken, without being in the way.
    const ClipRecord elsewhere { 4, 0, 4, {} };
    const ClipRecord nearTheEnd { 4, end - 8, 4, {} };
    // What is left of eightNotes when three quarters fit: the notes at quarters 0, 1 and 2. The
    // other five are the ones cutNotes counts.
    const std::vector<MidiNote> firstThree { noteAt (60, 0, 480), noteAt (61, 960, 480), noteAt (62, 1920, 480) };
    // This is a plain character pointer, so the cases wrap it in a juce::String before joining
    // text to it.
    const auto cutNotes = "The clip ends at bar 999: 5 notes after it left out.";

    struct Case
    {
        const char* name;
        std::vector<ClipRecord> songClips;
        SongTiming songTiming;
        Events file;
        int track, quarter;
        ClipRecord clip;
        SongTiming timing;
        const char* toldTitle; // once added; "" for nothing
        juce::String toldText;
        // Differs from toldText where the file's timing would have been taken: if the song refuses
        // the clip its timing does not change either, so just the lines about the cut remain.
        juce::String toldUnlessAdded; // the text when the song refused the clip
    };
    // In the first case the file's 3/4 bars start at quarters 0, 3 and 6, so the note at quarter 4
    // lies one quarter into its bar. The clip starts with that bar: the note is at tick 960, and
    // 960 + 1920 ticks make a length of 3 quarters. In the cut case the volume at 0.5 is kept at
    // tick 480, while those at 5.5 and 6.5 are the two left out. The last case ends at quarter 8,
    // where its neighbour starts: touching is not overlapping.
    const Case cases[] = {
        { "the bar of the first note, in the file's 3/4",
          { elsewhere },
          {},
          meter (3, 4) + note (4, 2),
          2,
          9,
          { 2, 9, 3, { noteAt (60, 960, 1920) } },
          {},
          "",
          "",
          "" },
        { "an empty song takes the file's meter and tempo",
          {},
          {},
          meter (3, 4) + tempo (90) + note (0),
          1,
          4,
          { 1, 4, 1, { noteAt (60, 0, 960) } },
          in34at90,
          "MIDI File Dropped",
          "The song is now in 3/4 at 90 bpm, as the file sets.",
          "" },
        { "an empty song keeps what the file does not set",
          {},
          { { 5, 8 }, 100.0 },
          tempo (90) + note (0),
          1,
          4,
          { 1, 4, 1, { noteAt (60, 0, 960) } },
          { { 5, 8 }, 90.0 },
          "MIDI File Dropped",
          "The song is now in 5/8 at 90 bpm: the file sets the tempo, not the meter.",
          "" },
        { "a song with clips keeps its own",
          { elsewhere },
          { { 7, 8 }, 100.0 },
          meter (3, 4) + tempo (90) + note (0),
          1,
          4,
          { 1, 4, 1, { noteAt (60, 0, 960) } },
          { { 7, 8 }, 100.0 },
          "",
          "",
          "" },
        // The file's 3/4 ends at quarter 2997: a drop past it keeps the song's 4/4.
        { "past the end of the file's timeline",
          {},
          {},
          meter (3, 4) + tempo (90) + note (0),
          1,
          3000,
          { 1, 3000, 1, { noteAt (60, 0, 960) } },
          {},
          "",
          "",
          "" },
        { "cut at the timeline's end",
          { nearTheEnd },
          {},
          eightNotes() + volume (0.5) + volume (5.5) + volume (6.5),
          1,
          end - 3,
          { 1, end - 3, 3, firstThree, false, { { 480, ControlType::controlChange, 7, 90 } } },
          {},
          "Dropped In Part",
          juce::String (cutNotes) + "\nThe clip ends at bar 999: 2 controller events after it left out.",
          juce::String (cutNotes) + "\nThe clip ends at bar 999: 2 controller events after it left out." },
        { "cut, into an empty song taking the file's tempo",
          {},
          {},
          tempo (90) + eightNotes(),
          1,
          end - 3,
          { 1, end - 3, 3, firstThree },
          { { 4, 4 }, 90.0 },
          "Dropped In Part",
          juce::String (cutNotes) + "\nThe song is now in 4/4 at 90 bpm: the file sets the tempo, not the meter.",
          cutNotes },
        { "touching a clip", { { 1, 8, 4, {} } }, {}, note (0), 1, 7, { 1, 7, 1, { noteAt (60, 0, 960) } }, {}, "", "", "" },
    };
    const TempFolder folder;
    MidiManager reader;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeFile (folder / "dropped.mid", { c.file });
        // The plan works from the song as it is now and does not add the clip itself; toldAfter is
        // then given whether the song took it.
        const auto drop = SongImport::planDrop (songOf (c.songClips, c.songTiming), file.getFullPathName(), c.track, c.quarter, reader);
        ASSERT_EQ (drop.outcome, DropOutcome::addClip);
        EXPECT_EQ (drop.clip, c.clip);
        EXPECT_EQ (drop.timing, c.timing);
        const auto added = drop.toldAfter (true);
        EXPECT_EQ (added.title, c.toldTitle);
        EXPECT_EQ (added.text, c.toldText);
        const auto refused = drop.toldAfter (false);
        // The title follows from the text: after a refusal there is either nothing to tell or a
        // cut to report.
        EXPECT_EQ (refused.title, c.toldUnlessAdded.isEmpty() ? "" : "Dropped In Part");
        EXPECT_EQ (refused.text, c.toldUnlessAdded);
    }
}

// A drop that would overlap a clip, or make the song hold more than it keeps
// (clips, notes or controller events), is refused with a notice.
TEST (SongImport, DropRefusesWhatDoesNotFit)
{
    const auto noRoom = "Cannot add this clip: the arrangement would hold more than it keeps " + limits + ".";
    struct Case
    {
        const char* name;
        // What the song holds before the drop. The clip on track 1 is there in each case and
        // counts towards heldClips, so 0 and 1 both give a song of one clip.
        size_t heldClips, heldNotes, heldControls;
        Events file;
        int track, quarter;
        juce::String title; // "" when the clip goes in
        juce::String text;
    };
    // The limits are inclusive: two notes onto MaxArrangementNotes - 2 just fit, two onto
    // MaxArrangementNotes - 1 do not, and controller events go the same way. For the overlap, a
    // two-quarter clip dropped at quarter 7 reaches 9 and so runs into the clip at 8; on track 2
    // the same drop is free.
    const Case cases[] = {
        { "onto a clip", 0, 0, 0, note (0, 2), 1, 7, "Overlap Detected", "Cannot place MIDI clip here - overlaps with existing clip." },
        { "beside a clip", 0, 0, 0, note (0, 2), 2, 7, "", "" },
        { "notes up to the limit", 0, MaxArrangementNotes - 2, 0, note (0) + note (1), 2, 0, "", "" },
        { "a note too many", 0, MaxArrangementNotes - 1, 0, note (0) + note (1), 2, 0, "Drop Refused", noRoom },
        { "clips up to the limit", MaxArrangementClips - 1, 0, 0, note (0), 2, 0, "", "" },
        { "a clip too many", MaxArrangementClips, 0, 0, note (0), 2, 0, "Drop Refused", noRoom },
        { "controller events up to the limit", 0, 0, MaxArrangementControls - 2, note (0) + volume (0.25) + volume (0.5), 2, 0, "", "" },
        { "a controller event too many",
          0,
          0,
          MaxArrangementControls - 1,
          note (0) + volume (0.25) + volume (0.5),
          2,
          0,
          "Drop Refused",
          noRoom },
        // Overlapping and too large at once: the room is told.
        { "onto a clip, a note too many", 0, MaxArrangementNotes - 1, 0, note (0) + note (1), 1, 8, "Drop Refused", noRoom },
    };
    const TempFolder folder;
    MidiManager reader;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A clip on track 1 at quarter 8 holding the song's notes and events,
        // and the song's other clips on track 3.
        std::vector<ClipRecord> clips (1, { 1, 8, 4, {} });
        // Default notes and events are enough, as the number held is what these cases turn on, not
        // what they contain.
        clips[0].notes.resize (c.heldNotes);
        clips[0].controls.resize (c.heldControls);
        // Starts at 1 because the clip on track 1 is already counted. The one-quarter clips lie
        // end to end on a track that no case drops onto, so they fill the song without causing an
        // overlap.
        for (size_t i = 1; i < c.heldClips; ++i)
            clips.push_back ({ 3, (int) i, 1, {} });
        const auto file = writeFile (folder / "dropped.mid", { c.file });
        // Moved because the list can hold close to a million notes; it is built afresh for the
        // next case.
        const auto drop = SongImport::planDrop (songOf (std::move (clips)), file.getFullPathName(), c.track, c.quarter, reader);
        if (c.title.isEmpty())
        {
            EXPECT_EQ (drop.outcome, DropOutcome::addClip);
            // An accepted drop has no refusal to compare.
            continue;
        }
        EXPECT_EQ (drop.outcome, DropOutcome::refused);
        EXPECT_EQ (drop.refusal.title, c.title);
        EXPECT_EQ (drop.refusal.text, c.text);
    }
}

// What is no MIDI file, or holds no notes, is passed over without a word:
// the window tries the next file dropped.
TEST (SongImport, DropSkipsWhatItCannotRead)
{
    const TempFolder folder;
    const auto text = folder / "text.mid";
    text.replaceWithText ("not a MIDI file");
    // One reason each: a path that is not absolute, a good MIDI file under another extension, a
    // file that does not exist, a right name on content that is not MIDI, and a MIDI file without
    // notes.
    const juce::String paths[] = {
        "relative.mid",
        writeFile (folder / "named.txt", { note (0) }).getFullPathName(),
        (folder / "missing.mid").getFullPathName(),
        text.getFullPathName(),
        writeFile (folder / "tempo.MIDI", { tempo (90) }).getFullPathName(),
    };
    MidiManager reader;
    for (const auto& path : paths)
        EXPECT_EQ (SongImport::planDrop (songOf ({}), path, 1, 0, reader).outcome, DropOutcome::skip) << path;

    // The name's case does not matter.
    EXPECT_EQ (SongImport::planDrop (songOf ({}), writeFile (folder / "song.MIDI", { note (0) }).getFullPathName(), 1, 0, reader).outcome,
               DropOutcome::addClip);
}
