/*
 * Drives a Song through SongCommands and hand-built SongEdits, then reads arrangements back to
 * check them. An accepted edit raises the version, becomes an undo step and reaches listeners; one
 * that changes nothing or was built on an older version is refused. Loop changes raise the version
 * but stay out of the history, and replacing the song empties it. SongHistory drops its oldest
 * steps once their number, or the notes and controller events they hold, pass a bound. The
 * ArrangementRules tests check placement, room and timeline arithmetic, partly on arrangements
 * built without commands so that they can hold clips an edit would refuse.
 */
#include "engine/ArrangementRules.h"
#include "engine/SongCommands.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

using namespace brevora;
using ArrangementRules::Placement;
using ArrangementRules::Placing;

namespace
{
// What the user sees of an arrangement: tracks, settings and clips with their ids, in order.
struct Shown
{
    // The version is left out on purpose: undo raises it as well, so an undone arrangement could
    // never equal the earlier one if it were compared.
    int numTracks;
    SongSettings settings;
    std::vector<std::pair<uint64_t, ClipRecord>> clips;
    friend bool operator== (const Shown&, const Shown&) = default;
};

Shown shown (const Arrangement& a)
{
    Shown s { a.numTracks, a.settings, {} };
    // Records are copied out of the shared pointers so that two arrangements compare by content;
    // comparing the pointers would only tell whether they share the same clip objects.
    for (const auto& c : a.clips)
        s.clips.emplace_back (c->id, c->record);
    return s;
}

// An arrangement of these clips on 16 tracks, ids from 1.
Arrangement arrangementOf (std::vector<ClipRecord> clips)
{
    Arrangement a;
    a.numTracks = MaxTracks;
    uint64_t id = 1;
    // Clips go in as given, with no check for overlap, range or room, so tests can build
    // arrangements that the commands would turn down. The first clip gets id 1, the next id 2.
    for (auto& c : clips)
        a.clips.push_back (std::make_shared<const SongClip> (SongClip { id++, std::move (c) }));
    return a;
}

std::ostream& operator<< (std::ostream& os, const Shown& s)
{
    os << s.numTracks << " tracks:";
    for (const auto& [id, r] : s.clips)
        os << " #" << id << " (" << r.track << ", " << r.startQ << ", " << r.lengthQ << ", " << r.notes.size() << " notes"
           << (r.muted ? ", muted" : "") << ")";
    return os;
}

// A song of three clips on tracks 1 and 2, the second track's instrument set.
struct SongFixture
{
    Song song;
    std::vector<uint64_t> ids;

    SongFixture()
    {
        // Dereferencing the returned id relies on each add succeeding, so these clips must stay
        // free of overlaps: track 1 holds quarters 0 to 4 and 8 to 10, track 2 holds 4 to 8.
        for (const ClipRecord& c : { ClipRecord { 1, 0, 4, { { 60, 0, 480, 100 } } },
                                     ClipRecord { 2, 4, 4, { { 62, 0, 960, 90 }, { 64, 960, 960, 80 } } },
                                     ClipRecord { 1, 8, 2, {} } })
            ids.push_back (*SongCommands (song).addClip (c));
        // This comes last, so the newest undo step is the instrument change; other tests rely on
        // that when they undo once or read the undo name.
        SongCommands (song).setTrackInstrument (2, 5);
    }
};
} // namespace

TEST (Song, EveryEditUndoesAndRedoesExactly)
{
    struct Case
    {
        const char* name;
        std::function<bool (SongFixture&)> edit;
    };
    const Case cases[] = {
        { "add a clip",
          [] (SongFixture& f) {
              return SongCommands (f.song).addClip ({ 3, 0, 4, {} }).has_value();
          } },
        { "delete the middle clip", [] (SongFixture& f) { return SongCommands (f.song).removeClips ({ f.ids[1] }); } },
        { "delete two clips",
          [] (SongFixture& f) {
              return SongCommands (f.song).removeClips ({ f.ids[2], f.ids[0] });
          } },
        { "move and resize",
          [] (SongFixture& f) {
              // Each placement is id, track, start and length. The first clip moves to track 3 at
              // quarter 12, while the third stays where it is and grows from 2 to 6 quarters, so
              // one edit covers both a move and a resize.
              return SongCommands (f.song).placeClips ("Move clips", { { f.ids[0], 3, 12, 4 }, { f.ids[2], 1, 8, 6 } });
          } },
        { "edit notes",
          [] (SongFixture& f) {
              return SongCommands (f.song).replaceClipNotes (f.ids[1], { { 40, 0, 10, 1 } });
          } },
        { "set controller events",
          [] (SongFixture& f)
          {
              // The current notes are handed back unchanged, so the controller events are all that
              // this edit alters.
              const auto notes = f.song.get()->find (f.ids[1])->record.notes;
              return SongCommands (f.song).replaceClipContent (
                  f.ids[1], notes, { { 0, ControlType::pitchBend, 0, -8192 }, { 480, ControlType::controlChange, 64, 127 } });
          } },
        { "mute a clip", [] (SongFixture& f) { return SongCommands (f.song).setClipMuted (f.ids[2], true); } },
        { "add a track", [] (SongFixture& f) { return SongCommands (f.song).addTrack(); } },
        { "solo a track", [] (SongFixture& f) { return SongCommands (f.song).toggleTrackSolo (1); } },
        { "remove tracks down to one, with their clips and settings",
          [] (SongFixture& f)
          {
              bool all = true;
              // The call stands before "&& all" so that it runs on every pass; the other way
              // round, one refusal would skip the remaining removals. The fixture's song has 4
              // tracks, so three removals leave one.
              for (int i = 0; i < 3; ++i)
                  all = SongCommands (f.song).removeTrack() && all;
              return all;
          } },
        { "replace every clip",
          [] (SongFixture& f)
          {
              // There are 9 tracks but only two names, one of them no known instrument, so the
              // edit also has to cope with a short list and an unknown name.
              const juce::StringArray names { "Violino", "nothing known" };
              return SongCommands (f.song).replaceClips ("Load MIDI", { { 1, 0, 8, { { 70, 0, 1, 1 } } }, { 9, 2, 1, {} } }, 9, &names);
          } },
    };

    for (const auto& c : cases)
    {
        SongFixture f;
        const auto before = f.song.get();
        const auto stepsBefore = f.song.canUndo();
        ASSERT_TRUE (c.edit (f)) << c.name;
        const auto after = f.song.get();
        // Without a visible change the undo loop below would stop at once and the case would prove
        // nothing.
        ASSERT_NE (shown (*before), shown (*after)) << c.name;

        // Undone as many steps as the edit made, then redone.
        int steps = 0;
        // Steps are counted rather than taken as one, since a case such as the track removal calls
        // several commands. The loop also ends when undo runs out, and the comparison after it
        // then reports the difference.
        while (shown (*f.song.get()) != shown (*before) && f.song.undo())
            ++steps;
        EXPECT_EQ (shown (*f.song.get()), shown (*before)) << c.name;
        EXPECT_TRUE (stepsBefore);
        for (int i = 0; i < steps; ++i)
            EXPECT_TRUE (f.song.redo()) << c.name;
        EXPECT_EQ (shown (*f.song.get()), shown (*after)) << c.name;
        // Nothing may be left to redo, which shows that the edit made exactly the steps counted
        // above.
        EXPECT_FALSE (f.song.canRedo()) << c.name;
    }
}

TEST (Song, ControllerEventsAreKeptInRangeInTickOrderAndOutlastNoteEdits)
{
    SongFixture f;
    const auto id = f.ids[0];
    const std::vector<ControlEvent> given { { 960, ControlType::controlChange, 300, 200 }, // number and value past their ranges
                                            { -5, ControlType::pitchBend, 7, 9000 },       // before the clip, bent too far
                                            { 960, ControlType::controlChange, 1, 10 },    // same tick: stays after the first
                                            { 0, ControlType::channelPressure, 3, -1 } };
    ASSERT_TRUE (SongCommands (f.song).replaceClipContent (id, {}, given));
    // Ticks and values are clamped first and the order follows from the result: tick -5 becomes 0
    // and moves to the front. Controller number 300 becomes 119 and value 200 becomes 127, bend
    // 9000 becomes 8191, and pressure -1 becomes 0. Bend and pressure have no use for a number, so
    // theirs become 0.
    const std::vector<ControlEvent> expected { { 0, ControlType::pitchBend, 0, 8191 },
                                               { 0, ControlType::channelPressure, 0, 0 },
                                               { 960, ControlType::controlChange, 119, 127 },
                                               { 960, ControlType::controlChange, 1, 10 } };
    EXPECT_EQ (f.song.get()->find (id)->record.controls, expected);
    // The call also emptied the clip of its one note, yet the step is named after the controllers.
    EXPECT_EQ (f.song.getUndoName(), "Edit controllers");

    // The same events again change nothing and make no step.
    const auto version = f.song.version();
    // These events are already clamped and sorted, so they equal what is stored; the comparison
    // has to be made with the stored form for a repeat to count as no change.
    EXPECT_FALSE (SongCommands (f.song).replaceClipContent (id, {}, expected));
    EXPECT_EQ (f.song.version(), version);

    // Editing the notes leaves the events, and undo brings both back as they were.
    ASSERT_TRUE (SongCommands (f.song).replaceClipNotes (id, { { 60, 0, 480, 90 } }));
    EXPECT_EQ (f.song.get()->find (id)->record.controls, expected);
    // The first undo takes back the note edit, the second the controller edit that came before it.
    ASSERT_TRUE (f.song.undo());
    ASSERT_TRUE (f.song.undo());
    EXPECT_TRUE (f.song.get()->find (id)->record.controls.empty());
}

TEST (Song, RemovingATrackTakesItsClipsAndSettings)
{
    SongFixture f;
    // A setting and a clip are both put on track 4, the last one, because removeTrack takes the
    // last track. Three of the four clips then remain, and index 3 must be back at its defaults so
    // that a track added later does not inherit the mute.
    ASSERT_TRUE (SongCommands (f.song).toggleTrackMute (4));
    ASSERT_TRUE (SongCommands (f.song).addClip ({ 4, 0, 4, {} }).has_value());
    ASSERT_TRUE (SongCommands (f.song).removeTrack());
    const auto a = f.song.get();
    EXPECT_EQ (a->numTracks, 3);
    EXPECT_EQ (a->clips.size(), 3u);
    EXPECT_TRUE (a->settings.tracks[3].isDefault());
    EXPECT_EQ (a->settings.tracks[1].instrument, 5); // other tracks keep theirs
}

TEST (Song, EditsThatChangeNothingOrCameTooLateAreRefused)
{
    SongFixture f;
    const auto version = f.song.version();
    const auto* clip = f.song.get()->find (f.ids[0]);

    EXPECT_FALSE (
        SongCommands (f.song).placeClips ("Move clip", { { f.ids[0], clip->record.track, clip->record.startQ, clip->record.lengthQ } }));
    EXPECT_FALSE (SongCommands (f.song).replaceClipNotes (f.ids[0], clip->record.notes));
    // No clip has this id. Unknown ids are refused rather than recorded as an empty step.
    EXPECT_FALSE (SongCommands (f.song).removeClips ({ 999999 }));
    EXPECT_FALSE (SongCommands (f.song).setTrackInstrument (2, 5));
    EXPECT_FALSE (SongCommands (f.song).setTrackInstrument (2, 99));
    // One check covers all the refusals above: had any of them been applied, the version would
    // have moved. The undo name below confirms that the fixture's last step is still the newest.
    EXPECT_EQ (f.song.version(), version);
    EXPECT_EQ (f.song.getUndoName(), "Change instrument");

    // An edit made against a version the song has left is not applied.
    SongEdit stale;
    stale.name = "Late";
    stale.baseVersion = version;
    stale.put (f.song.newClipId(), { 3, 0, 4, {} });
    // A loop change makes no undo step but does raise the version, and that is enough to make the
    // edit prepared above stale. The clip it would add sits in free space, so its age is the
    // reason for the refusal.
    f.song.setLoop ({ 0, 4, true });
    EXPECT_FALSE (f.song.perform (stale));
    EXPECT_EQ (f.song.get()->clips.size(), 3u);

    // The last word on one clip in one edit counts.
    SongEdit twice;
    twice.name = "Twice";
    twice.baseVersion = f.song.version();
    // The second put wins, and its place must be free: track 2 holds a clip from quarter 4 to 8,
    // so 0 to 4 just fits.
    twice.put (f.ids[0], { 1, 0, 4, {} }).put (f.ids[0], { 2, 0, 4, {} });
    ASSERT_TRUE (f.song.perform (twice));
    EXPECT_EQ (f.song.get()->find (f.ids[0])->record.track, 2);
}

TEST (Song, SettingsStayOutOfTheHistoryAndAReplacedSongHasNone)
{
    SongFixture f;
    f.song.setLoop ({ 2, 6, true });
    f.song.setHostSync (true);
    f.song.setMidiFolderPath ("/music");
    // Three settings were changed after the instrument, yet a single undo reaches the instrument
    // step, because those changes never entered the history. They must also survive the undo.
    ASSERT_TRUE (f.song.undo()); // the instrument
    const auto a = f.song.get();
    EXPECT_EQ (a->settings.loop, (LoopRange { 2, 6, true }));
    EXPECT_TRUE (a->hostSync);
    EXPECT_EQ (a->midiFolderPath, "/music");
    EXPECT_EQ (a->settings.tracks[1].instrument, Instruments::Piano);

    // The loop is kept within the timeline; an empty range is no loop.
    f.song.setLoop ({ -3, 5000, true });
    EXPECT_EQ (f.song.get()->settings.loop, (LoopRange { 0, MaxTimelineBars, true }));
    // Bar 5 to bar 5 is empty, so the whole loop returns to its default, the enabled flag
    // included.
    f.song.setLoop ({ 5, 5, true });
    EXPECT_EQ (f.song.get()->settings.loop, LoopRange {});

    const auto oldIds = f.ids;
    f.song.replace (7, { { 1, 0, 4, {} } }, {}, "/other", false);
    EXPECT_FALSE (f.song.canUndo());
    EXPECT_FALSE (f.song.canRedo());
    const auto replaced = f.song.get();
    EXPECT_EQ (replaced->numTracks, 7);
    ASSERT_EQ (replaced->clips.size(), 1u);
    // New clips get ids that the old song did not use, so an id kept from before the replacement
    // cannot hit a clip of the new song.
    for (const auto id : oldIds)
        EXPECT_NE (replaced->clips[0]->id, id);
}

TEST (Song, ListenersHearEveryChangeUntilTheyLeave)
{
    struct Recorder : Song::Listener
    {
        std::vector<Song::ChangeKind> kinds;
        void songChanged (const Song::Change& c) override
        {
            kinds.push_back (c.kind);
            // The version rises on undo and redo too: an undo brings back old content under a new
            // version, never an old number.
            EXPECT_LT (c.before->version, c.after->version);
        }
    } recorder;

    SongFixture f;
    // The fixture has made its edits by now, so the recorder hears none of them.
    f.song.addListener (&recorder);
    SongCommands (f.song).addTrack();
    f.song.undo();
    f.song.redo();
    f.song.setLoop ({ 0, 4, false });
    f.song.setMidiFolderPath ("/x", Song::ChangeKind::adopted);
    f.song.replace (4, {}, {}, {}, false);
    f.song.removeListener (&recorder);
    SongCommands (f.song).addTrack();

    using K = Song::ChangeKind;
    // Seven changes were made, but the last came after the listener was removed, so six kinds are
    // expected, in the order of the calls.
    EXPECT_EQ (recorder.kinds, (std::vector<K> { K::edit, K::undo, K::redo, K::setting, K::adopted, K::replaced }));
}

TEST (Song, HistoryKeepsItsBounds)
{
    // By steps: the oldest go first.
    Song song;
    // Each clip is one quarter long and starts at quarter i, so they lie side by side and none is
    // refused for overlapping.
    for (int i = 0; i < (int) SongHistory::DefaultMaxSteps + 50; ++i)
        ASSERT_TRUE (SongCommands (song).addClip ({ 1, i, 1, {} }).has_value());
    int undone = 0;
    while (song.undo())
        ++undone;
    EXPECT_EQ (undone, (int) SongHistory::DefaultMaxSteps);
    // The 50 oldest steps were dropped, so their clips can no longer be undone and stay in the
    // song.
    EXPECT_EQ (song.get()->clips.size(), 50u);

    // By the notes its steps keep alive; the newest step stays whatever it holds.
    SongHistory history (100, 1000);
    // The step has no clip before and one after, as when a clip is added, so it weighs exactly the
    // number of notes asked for.
    const auto stepOf = [] (size_t notes)
    {
        SongStep step;
        step.clips.push_back (
            { 1, nullptr, std::make_shared<const SongClip> (SongClip { 1, { 1, 0, 1, std::vector<MidiNote> (notes) } }) });
        return step;
    };
    history.push (stepOf (600));
    // 600 and 300 make 900, within the bound of 1000, so both steps stay.
    history.push (stepOf (300));
    EXPECT_EQ (history.undoableSteps(), 2u);
    history.push (stepOf (300)); // 1200 notes: the first goes
    EXPECT_EQ (history.undoableSteps(), 2u);
    // 600 notes are held before this push. With 5000 more, both older steps go, and the new one
    // stays although it alone passes the bound; dropping it would leave the latest edit with no
    // undo.
    history.push (stepOf (5000));
    EXPECT_EQ (history.undoableSteps(), 1u);

    // A new step drops what could be redone.
    history.undone();
    // After undone() there is one step to redo and none to undo. The push clears the redo side and
    // becomes the only step to undo.
    history.push (stepOf (1));
    EXPECT_EQ (history.redoableSteps(), 0u);
    EXPECT_EQ (history.undoableSteps(), 1u);
}

// The bound counts controller events as it counts notes: each is 16 bytes
// that a side of a step keeps alive.
TEST (Song, HistoryBoundCountsControllerEvents)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<size_t, size_t>> steps; // notes and controller events of each
        size_t undoable;
    };
    // In the second case the first step goes at the second push, when 600 and 500 make 1100; the
    // third step then brings the held total to 501. The last case adds up to 600 + 300 + 1 = 901,
    // so nothing is dropped.
    const Case cases[] = {
        { "controller events alone: 1200 of them, the first step goes", { { 0, 600 }, { 0, 300 }, { 0, 300 } }, 2 },
        { "notes and events summed: 1100, the first step goes", { { 400, 200 }, { 300, 200 }, { 0, 1 } }, 2 },
        { "events past the bound in the newest step leave it alone", { { 500, 0 }, { 0, 600 } }, 1 },
        { "within the bound every step stays", { { 300, 300 }, { 100, 200 }, { 1, 0 } }, 3 },
    };
    for (const auto& c : cases)
    {
        SongHistory history (100, 1000);
        for (const auto& [notes, controls] : c.steps)
        {
            ClipRecord record { 1, 0, 1, std::vector<MidiNote> (notes) };
            // Only the number of events matters to the bound, so default values will do.
            record.controls.resize (controls);
            SongStep step;
            step.clips.push_back ({ 1, nullptr, std::make_shared<const SongClip> (SongClip { 1, std::move (record) }) });
            history.push (std::move (step));
        }
        EXPECT_EQ (history.undoableSteps(), c.undoable) << c.what;
    }

    // Ten note edits of a clip of one note and 1,000,000 controller events:
    // each step holds the clip before and after, two copies of its events,
    // so the song's history keeps what its bound allows, not all ten.
    Song song;
    ClipRecord clip { 1, 0, 4, { { 60, 0, 960, 100 } } };
    clip.controls.assign (1'000'000, { 0, ControlType::controlChange, 1, 64 });
    const auto id = SongCommands (song).addClip (clip);
    ASSERT_TRUE (id.has_value());
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE (SongCommands (song).replaceClipNotes (*id, { { 60 + i, 0, 960, 100 } }));
    // Two sides of 1,000,000 events and one note each make 2,000,002 for every note edit. The clip
    // was passed by name and not moved from, so its size can still be read here.
    const size_t perStep = 2 * (clip.controls.size() + 1);
    int undone = 0;
    while (song.undo())
        ++undone;
    // Integer division counts the whole steps that fit, and the max stands for the newest step,
    // which is kept even when it is over the bound.
    EXPECT_EQ ((size_t) undone, std::max<size_t> (1, SongHistory::DefaultMaxHeldEvents / perStep));
    EXPECT_LT (undone, 10);
    // The undone edits gave their notes back; the older ones are kept.
    ASSERT_EQ (song.get()->clips.size(), 1u);
    // Edit i set pitch 60 + i, so the pitch left tells which edit the song is back at: had 4 been
    // undone, it would be 66.
    EXPECT_EQ (song.get()->clips.front()->record.notes, (std::vector<MidiNote> { { 60 + 10 - undone, 0, 960, 100 } }));
}

TEST (Song, ChangesFromManyThreadsLeaveOneConsistentSong)
{
    // Edits, undo and a host's replacements race; every arrangement read is
    // whole, and versions only grow.
    Song song;
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back (
            [&song, t]
            {
                // Results are ignored because another thread may change the song between a
                // command's reading and its edit, so a refusal is a normal outcome here. Each
                // thread adds on its own track, and thread 2 also replaces the whole song at every
                // 50th pass.
                for (int i = 0; i < 300; ++i)
                {
                    if (t == 2 && i % 50 == 0)
                        song.replace (4, { { 1, 0, 4, {} } }, {}, {}, false);
                    else if (i % 7 == 0)
                        song.undo();
                    else
                        SongCommands (song).addClip ({ t + 1, i, 1, { { 60, 0, 10, 100 } } });
                }
            });
    threads.emplace_back (
        [&song, &stop]
        {
            uint64_t last = 0;
            while (!stop)
            {
                const auto a = song.get();
                // Equal versions are allowed, since the reader may see the same arrangement twice
                // between two changes.
                EXPECT_GE (a->version, last);
                last = a->version;
                // Clips are written with one note or none, so more than one would mean that an
                // arrangement was read in a broken state.
                for (const auto& c : a->clips)
                    EXPECT_LE (c->record.notes.size(), 1u);
            }
        });
    // The writers are joined before the flag is set, so the reader watches the whole race. Joining
    // the reader before setting the flag would wait forever.
    for (int t = 0; t < 3; ++t)
        threads[(size_t) t].join();
    stop = true;
    threads.back().join();
}

TEST (ArrangementRules, ClipOverlaps)
{
    Song song;
    const auto first = *SongCommands (song).addClip ({ 1, 4, 4, {} }); // quarters 4..8 on track 1
    SongCommands (song).addClip ({ 2, 0, 8, {} });
    const auto a = song.get();

    struct Case
    {
        int track, startQ, lengthQ;
        uint64_t ignore;
        bool overlaps;
    };
    // A span includes its start but not its end: against the clip at 4 to 8, a span of 0 to 4 only
    // touches it, while 0 to 5 shares quarter 4. A length of 0 still overlaps when it lies
    // strictly inside, as at 6, but not at the edge, 8.
    const Case cases[] = {
        { 1, 0, 4, 0, false },                                      // ends where the clip begins
        { 1, 8, 4, 0, false },                                      // begins where the clip ends
        { 1, 7, 1, 0, true },                                       // last quarter
        { 1, 0, 5, 0, true },                                       // first quarter
        { 1, 5, 1, 0, true },                                       // inside
        { 1, 0, 20, 0, true },                                      // around
        { 1, 4, 4, first, false },                                  // a clip never overlaps itself
        { 3, 4, 4, 0, false },                                      // other tracks never overlap
        { 2, 7, 1, first, true },                                   // ignoring one clip does not ignore others
        { 1, 6, 0, 0, true },                                       // an empty span inside a clip
        { 1, 8, 0, 0, false },     { 1, INT_MAX - 1, 4, 0, false }, // no overflow at the int limits
    };

    for (const auto& c : cases)
        EXPECT_EQ (ArrangementRules::overlaps (*a, c.track, c.startQ, c.lengthQ, c.ignore), c.overlaps)
            << "track " << c.track << " start " << c.startQ << " length " << c.lengthQ;
}

TEST (ArrangementRules, WhereNewAndMovedClipsMayGo)
{
    Song song;
    const auto a1 = *SongCommands (song).addClip ({ 1, 0, 4, {} });
    const auto a2 = *SongCommands (song).addClip ({ 2, 4, 4, {} });
    SongCommands (song).addClip ({ 3, 8, 4, {} });
    const auto a = song.get();

    struct AddCase
    {
        const char* name;
        std::vector<ClipRecord> clips;
        Placing result;
    };
    // The song has 4 tracks, so track 5 is the first one below. The pair on track 4 covers 0 to 4
    // and 3 to 5: each would fit alone, so the new clips must also be checked against one another.
    // Reaching a limit exactly still fits; one more is noRoom, which is kept apart from noPlace.
    const AddCase adds[] = {
        { "free space", { { 1, 4, 4, {} }, { 2, 0, 4, {} } }, Placing::fits },
        { "onto a clip", { { 1, 2, 4, {} } }, Placing::noPlace },
        { "onto each other", { { 4, 0, 4, {} }, { 4, 3, 2, {} } }, Placing::noPlace },
        { "below the last track", { { 5, 0, 4, {} } }, Placing::noPlace },
        { "past the timeline", { { 4, MaxTimelineQuarters - 2, 4, {} } }, Placing::noPlace },
        { "before quarter 0", { { 4, -1, 4, {} } }, Placing::noPlace },
        { "more notes than kept", { { 4, 0, 4, std::vector<MidiNote> ((size_t) MaxArrangementNotes + 1) } }, Placing::noRoom },
        { "more controller events than kept",
          { { 4, 0, 4, {}, false, std::vector<ControlEvent> ((size_t) MaxArrangementControls + 1) } },
          Placing::noRoom },
        { "as many controller events as kept",
          { { 4, 0, 4, {}, false, std::vector<ControlEvent> ((size_t) MaxArrangementControls) } },
          Placing::fits },
    };
    for (const auto& c : adds)
        EXPECT_EQ (ArrangementRules::canAdd (*a, c.clips), c.result) << c.name;

    // A group moves as a whole or not at all; its own clips are no obstacle.
    const std::vector<Placement> group { { a1, 1, 0, 4 }, { a2, 2, 4, 4 } };
    // The arguments after the group are the shift in tracks, the shift in quarters and the quarter
    // where the timeline ends.
    const auto shifted = ArrangementRules::shiftGroup (*a, group, 0, 4, 132);
    ASSERT_TRUE (shifted.has_value());
    EXPECT_EQ ((*shifted)[0], (Placement { a1, 1, 4, 4 }));
    EXPECT_FALSE (ArrangementRules::shiftGroup (*a, group, 1, 4, 132).has_value()); // track 3's clip at 8
    EXPECT_FALSE (ArrangementRules::shiftGroup (*a, group, 3, 0, 132).has_value()); // below the last track
    // The group ends at quarter 8, so a shift of 125 would end at 133, past 132, while 124 ends
    // exactly there and is allowed.
    EXPECT_FALSE (ArrangementRules::shiftGroup (*a, group, 0, 125, 132).has_value());
    EXPECT_TRUE (ArrangementRules::shiftGroup (*a, group, 0, 124, 132).has_value());

    // Duplicates go right after the group's end.
    const auto copies = ArrangementRules::duplicatesOf (ArrangementRules::clipsWithIds (*a, { a2, a1 }));
    ASSERT_EQ (copies.size(), 2u);
    EXPECT_EQ (copies[0].startQ, 8);
    EXPECT_EQ (copies[1].startQ, 12);

    // The timeline reaches 8 bars past the last clip, at least 33 bars.
    EXPECT_EQ (ArrangementRules::timelineBars (*a), MinTimelineBars);
    SongCommands (song).addClip ({ 1, 200, 4, {} });
    // The clip ends at quarter 204, which is 51 bars of 4 quarters. The song is read again because
    // a still holds the arrangement from before this clip was added.
    EXPECT_EQ (ArrangementRules::timelineBars (*song.get()), 51 + SpareTimelineBars);
}

// The last clip's end is the latest end of any clip, wherever it stands in
// the arrangement's order, counted past the int range.
TEST (ArrangementRules, LastClipEnd)
{
    struct Case
    {
        const char* name;
        std::vector<ClipRecord> clips;
        // Wider than int, because a start near INT_MAX plus a length does not fit in one.
        int64_t lastEndQ;
        int timelineBars;
    };
    // An end at 200 is 50 bars, plus 8 spare bars makes 58; 204 gives 51 + 8 = 59. The first of
    // these has its latest end in the first clip, so taking the last clip in order would be wrong.
    // A clip ending at -4 counts as 0, and a huge end is held at MaxTimelineBars.
    const Case cases[] = {
        { "no clips", {}, 0, MinTimelineBars },
        { "the longest clip first", { { 1, 0, 200, {} }, { 2, 8, 2, {} } }, 200, 58 },
        { "the latest clip last", { { 1, 0, 4, {} }, { 2, 196, 8, {} } }, 204, 59 },
        { "a clip ending past the int range", { { 1, INT_MAX - 1, 4, {} }, { 2, 8, 2, {} } }, (int64_t) INT_MAX + 3, MaxTimelineBars },
        { "a clip ending before quarter 0", { { 1, -8, 4, {} } }, 0, MinTimelineBars },
    };
    for (const auto& c : cases)
    {
        const auto a = arrangementOf (c.clips);
        EXPECT_EQ (ArrangementRules::lastClipEndQ (a), c.lastEndQ) << c.name;
        EXPECT_EQ (ArrangementRules::timelineBars (a), c.timelineBars) << c.name;
    }
}

// What an arrangement keeps bounds the clips, notes and controller events
// added, each on its own; a clip without controller events never needs
// their room.
TEST (ArrangementRules, RoomForNewClips)
{
    // The clips all share one default place, which does not matter here because room depends on
    // totals and not on positions.
    std::vector<ClipRecord> clips ((size_t) MaxArrangementClips - 3, ClipRecord {});
    clips[0].notes.resize ((size_t) MaxArrangementNotes - 10);
    clips[1].controls.resize ((size_t) MaxArrangementControls - 10);
    // This takes a copy, so the change to clips on the next line affects only the second
    // arrangement.
    const auto a = arrangementOf (clips);
    clips[1].controls.resize ((size_t) MaxArrangementControls);
    const auto controlsFull = arrangementOf (std::move (clips));

    struct Case
    {
        const char* name;
        // A reference avoids copying these large arrangements; both are declared before the cases
        // and outlive them.
        const Arrangement& arrangement;
        size_t notes, clips, controls;
        bool room;
    };
    // The first arrangement has room left for 10 notes, 3 clips and 10 controller events. Each
    // refused case goes one past a single limit and stays within the others, so it shows which
    // limit did the refusing.
    const Case cases[] = {
        { "up to every limit", a, 10, 3, 10, true },
        { "a note too many", a, 11, 1, 0, false },
        { "a clip too many", a, 0, 4, 0, false },
        { "a controller event too many", a, 0, 1, 11, false },
        { "no controller events where they are full", controlsFull, 1, 1, 0, true },
        { "one controller event where they are full", controlsFull, 0, 1, 1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ArrangementRules::hasRoomFor (c.arrangement, c.notes, c.clips, c.controls), c.room) << c.name;
    EXPECT_TRUE (ArrangementRules::hasRoomFor (a, 10)) << "one clip, no controller events, by default";
    EXPECT_FALSE (ArrangementRules::hasRoomFor (a, 11));
}
