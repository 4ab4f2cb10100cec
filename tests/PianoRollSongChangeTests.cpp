#include "EditorTestSupport.h"
#include "PianoRollFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace brevora;
using namespace brevora::test;

// The song changes on threads other than the message thread too: a host asks
// for the state (which commits what was recorded) or hands one in from a
// thread of its own. The views catch up on their next message, and an edit
// made on a view that has not caught up yet either goes on the song as it is
// now (where the clip it edits is still as shown) or is told to the user.
namespace
{
struct RollOverEditor : EditorHarness
{
    ClipComponent* clip = nullptr;
    uint64_t clipId = 0;
    const std::vector<MidiNote> original { A, B };
    juce::StringArray notices;

    RollOverEditor()
    {
        clip = arrangementOf (*editor).addClip (1, 0, 4, original);
        clipId = clip->clipId();
        song().clearHistory();
        rollsOf (*editor).open (clip);
        messagesOf (*editor).showNotice = [this] (const juce::String& title, const juce::String& text)
        { notices.add (title + ": " + text); };
    }

    Song& song() { return processor.getSong(); }
    PianoRollComponent& roll() { return *parts (*editor).pianoRoll; }
    // The clip as the song holds it now, when it holds it.
    std::optional<ClipRecord> record()
    {
        const auto a = song().get();
        const auto* c = a->find (clipId);
        return c != nullptr ? std::optional (c->record) : std::nullopt;
    }

    // Runs the change on a thread of its own, as a host's thread would, and
    // waits for it: no message is handled meanwhile.
    template <typename Change>
    static void onAnotherThread (Change&& change)
    {
        std::thread thread (std::forward<Change> (change));
        thread.join();
    }
};
} // namespace

// A change of the clip, or of the meter, made on another thread shows in the
// piano roll once it handles its next message.
TEST (PianoRollSongChanges, FollowsChangesMadeOnOtherThreadsOnItsNextMessage)
{
    RollOverEditor h;
    RollOverEditor::onAnotherThread ([&h] { SongCommands (h.song()).replaceClipNotes (h.clipId, { B }); });
    pumpMessages (50);
    EXPECT_EQ (h.roll().copyOfEditNotes(), Notes { B });

    RollOverEditor::onAnotherThread ([&h] { SongCommands (h.song()).setMeter ({ 3, 4 }); });
    pumpMessages (50);
    EXPECT_EQ (h.roll().view().timing, h.song().get()->settings.timing);
    EXPECT_EQ (h.roll().getBarLabel (1), PianoRollPainter::barLabel (h.song().get()->settings.timing, 0, 1));

    // Edits go on from there as ever.
    ASSERT_TRUE (h.roll().selectAllNotes());
    ASSERT_TRUE (h.roll().deleteSelection());
    EXPECT_EQ (h.record()->notes, Notes {});
    EXPECT_TRUE (h.notices.isEmpty()) << h.notices.joinIntoString ("\n");
}

// An edit made before the piano roll has caught up: it goes on the song as it
// is now where the clip is as the piano roll showed it; where the clip itself
// changed (or went), it is refused with a notice and the piano roll shows the
// clip as the song holds it. Either way nothing is lost without a word.
TEST (PianoRollSongChanges, AnEditBeforeCatchingUpGoesOnOrIsTold)
{
    struct Change
    {
        const char* what;
        std::function<void (Song&, uint64_t clipId)> make;
        bool clipKept; // the clip is as the piano roll shows it
    };
    const Change changes[] = {
        { "a clip added on another track",
          [] (Song& s, uint64_t) {
              SongCommands (s).addClip ({ 2, 0, 4, { { 50, 0, 480, 60 } } });
          },
          true },
        { "the meter changed",
          [] (Song& s, uint64_t) {
              SongCommands (s).setMeter ({ 3, 4 });
          },
          true },
        { "another track armed", [] (Song& s, uint64_t) { s.setTrackArmed (2, true); }, true },
        { "the clip's own notes changed", [] (Song& s, uint64_t id) { SongCommands (s).replaceClipNotes (id, { B }); }, false },
        { "a new song from the host",
          [] (Song& s, uint64_t)
          {
              const auto a = s.get();
              s.replace (1, { { 1, 0, 4, { A, B } } }, a->settings, {}, false);
          },
          false },
    };
    struct Edit
    {
        const char* what;
        std::function<bool (PianoRollComponent&)> make;
        std::function<Notes (const Notes&)> result; // of the clip's notes
    };
    const Edit edits[] = {
        { "delete all",
          [] (PianoRollComponent& r) { return r.selectAllNotes() && r.deleteSelection(); },
          [] (const Notes&) { return Notes {}; } },
        { "a step-input chord",
          [] (PianoRollComponent& r) {
              return r.enterStepChord ({ { 72, 101 } });
          },
          [] (const Notes& n)
          {
              auto grown = n;
              grown.push_back ({ 72, 0, 240, 101 });
              return grown;
          } },
    };
    for (const auto& change : changes)
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (juce::String (change.what) + ", then " + edit.what);
            RollOverEditor h;
            const auto clipsBefore = h.song().get()->clips.size();
            RollOverEditor::onAnotherThread ([&] { change.make (h.song(), h.clipId); });
            const auto after = h.song().get();
            const auto* changed = after->find (h.clipId);
            const auto changedNotes = changed != nullptr ? changed->record.notes : Notes {};

            edit.make (h.roll());
            if (change.clipKept)
            {
                EXPECT_EQ (h.record()->notes, edit.result (h.original)) << "the edit goes on the song as it is now";
                EXPECT_EQ (h.roll().copyOfEditNotes(), edit.result (h.original));
                EXPECT_TRUE (h.notices.isEmpty()) << h.notices.joinIntoString ("\n");
                EXPECT_EQ (h.song().get()->settings.timing, after->settings.timing) << "what the other thread did stays";
                EXPECT_EQ (h.song().get()->settings.tracks, after->settings.tracks);
                EXPECT_EQ (h.song().get()->clips.size(), after->clips.size());

                // The saved state holds the edit.
                juce::MemoryBlock state;
                h.processor.getStateInformation (state);
                const auto block = ArrangementState::readBlock (state.getData(), (int) state.getSize());
                ASSERT_TRUE (block.ours.has_value());
                ASSERT_EQ (block.ours->arrangement.clips.size(), after->clips.size());
                EXPECT_EQ (block.ours->arrangement.clips[0].notes, edit.result (h.original));

                // One step, which takes back the edit alone.
                ASSERT_TRUE (h.song().undo());
                EXPECT_EQ (h.record()->notes, h.original);
                EXPECT_EQ (h.song().get()->clips.size(), after->clips.size());
                ASSERT_TRUE (h.song().redo());
            }
            else
            {
                EXPECT_EQ (h.song().get()->version, after->version) << "refused: nothing changes";
                ASSERT_EQ (h.notices.size(), 1) << "refused, and told";
                EXPECT_TRUE (h.notices[0].contains ("changed")) << h.notices[0];
                if (changed != nullptr)
                {
                    EXPECT_EQ (h.roll().copyOfEditNotes(), changedNotes) << "the piano roll shows the clip as it is now";
                }
            }

            // Once the messages are handled the piano roll shows the song,
            // and a later change it hears brings nothing back.
            pumpMessages (50);
            if (const auto now = h.record())
            {
                EXPECT_EQ (h.roll().copyOfEditNotes(), now->notes);
                SongCommands (h.song()).addClip ({ 3, 8, 4, {} });
                EXPECT_EQ (h.roll().copyOfEditNotes(), now->notes);
                EXPECT_EQ (h.record()->notes, now->notes);
            }
            else
            {
                EXPECT_FALSE (rollsOf (*h.editor).isOpen()) << "its clip is gone";
                EXPECT_EQ (h.song().get()->clips.size(), clipsBefore);
            }
        }
}

// What a user meets: a key recorded on another armed track with the host's
// transport, the host then asking for the state from a thread of its own
// (which commits the take there), and a delete in the piano roll right after.
// The song and the saved state lose the notes, as the piano roll shows.
TEST (PianoRollSongChanges, ATakeCommittedOnTheHostsThreadLosesNoEdit)
{
    RollOverEditor h;
    FakePlayHead head;
    h.processor.setPlayHead (&head);
    h.processor.prepareToPlay (48000.0, 512);
    h.song().setHostSync (true);
    h.song().setTrackArmed (2, true);
    head.bpm = 120.0;
    head.playing = true;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        head.seconds = b * 512 / 48000.0;
        midi.clear();
        if (b == 5)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 77), 0);
        if (b == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
        h.processor.processBlock (audio, midi);
    }
    head.playing = false;
    midi.clear();
    h.processor.processBlock (audio, midi);

    RollOverEditor::onAnotherThread (
        [&h]
        {
            juce::MemoryBlock state;
            h.processor.getStateInformation (state);
        });
    ASSERT_EQ (h.song().get()->clips.size(), 2u) << "the take went in on the host's thread";

    ASSERT_TRUE (h.roll().selectAllNotes());
    ASSERT_TRUE (h.roll().deleteSelection());
    EXPECT_EQ (h.roll().copyOfEditNotes(), Notes {});
    EXPECT_EQ (h.record()->notes, Notes {});

    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    const auto block = ArrangementState::readBlock (state.getData(), (int) state.getSize());
    ASSERT_TRUE (block.ours.has_value());
    ASSERT_EQ (block.ours->arrangement.clips.size(), 2u);
    for (const auto& c : block.ours->arrangement.clips)
        EXPECT_EQ (c.notes.empty(), c.track == 1) << "track " << c.track;

    // The next change the piano roll hears brings nothing back.
    pumpMessages (50);
    headersOf (*h.editor).toggleTrackMute (3);
    EXPECT_EQ (h.roll().copyOfEditNotes(), Notes {});
    EXPECT_EQ (h.record()->notes, Notes {});
    h.processor.setPlayHead (nullptr);
}

// The arrangement's edits made before the window has caught up with a change
// from another thread are refused with a notice, never without a word, and
// the window then shows the song as it is.
TEST (ArrangementSongChanges, AnEditBeforeCatchingUpIsTold)
{
    struct Edit
    {
        const char* what;
        std::function<void (BrevoraVSTEditor&, ClipComponent&)> make;
    };
    const Edit edits[] = {
        { "mute a track", [] (BrevoraVSTEditor& e, ClipComponent&) { headersOf (e).toggleTrackMute (1); } },
        { "mute a clip", [] (BrevoraVSTEditor& e, ClipComponent& c) { arrangementOf (e).setClipMuted (&c, true); } },
        { "add a track", [] (BrevoraVSTEditor& e, ClipComponent&) { headersOf (e).addTrack(); } },
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        RollOverEditor h;
        RollOverEditor::onAnotherThread ([&h] { SongCommands (h.song()).addClip ({ 2, 0, 4, {} }); });
        const auto version = h.song().version();
        edit.make (*h.editor, *h.clip);
        const bool applied = h.song().version() != version;
        EXPECT_TRUE (applied || h.notices.size() == 1) << "neither made nor told";
        pumpMessages (50);
        EXPECT_EQ (parts (*h.editor).clips.size(), 2u) << "the window caught up";
    }
}
