#include "TestHelpers.h"
#include "engine/PlaybackEngine.h"
#include "engine/PlaybackSnapshot.h"
#include "engine/TrackSettings.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
constexpr double Rate = 48000.0; // at 120 bpm a quarter is 24,000 samples
constexpr int Block = 512;

// An engine with an editor attached, and every block's events kept.
struct Engine
{
    PlaybackEngine engine;
    juce::MidiBuffer midi;
    ReceivingInstrument receiver;
    std::vector<std::vector<Event>> blocks;

    Engine()
    {
        midi.ensureSize (4096);
        engine.attachEditor();
    }

    void run (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            midi.clear();
            engine.process (midi, Block, Rate, std::nullopt);
            receiver.receive (midi);
            blocks.push_back (eventsOf (midi));
        }
    }

    // The notes of every block; the instruments the channels are told are
    // checked on their own (TellsEachChannelItsInstrumentFirst).
    Timeline events() const
    {
        Timeline notes;
        for (const auto& [block, event] : timelineOf (blocks))
            if ((event.bytes[0] & 0xe0) == 0x80)
                notes.emplace_back (block, event);
        return notes;
    }
    Timeline everything() const { return timelineOf (blocks); }
};

Event cc0 (int sample, int channel, int bank) { return { sample, { (uint8_t) (0xb0 | (channel - 1)), 0, (uint8_t) bank } }; }
Event program (int sample, int channel, int gm) { return { sample, { (uint8_t) (0xc0 | (channel - 1)), (uint8_t) (gm - 1), 0 } }; }

} // namespace

TEST (NotePreview, APreviewEndsAfterItsTime)
{
    Engine e;
    ASSERT_TRUE (e.engine.getPreview().start (3, 64, 90));
    e.run (30);
    // 0.25 s = 12,000 samples: block 23, offset 224.
    EXPECT_EQ (e.events(), (Timeline { { 0, noteOn (0, 3, 64, 90) }, { 23, noteOff (224, 3, 64) } }));
    EXPECT_EQ (e.receiver.totalSounding(), 0);
}

TEST (NotePreview, HeldKeysEndWithTheirReleaseOrTheWindow)
{
    struct Case
    {
        const char* name;
        void (*release) (PlaybackEngine&);
    };
    const Case cases[] = {
        { "the key is let go", [] (PlaybackEngine& p) { p.getPreview().stop (1, 60); } },
        { "the window closes", [] (PlaybackEngine& p) { p.detachEditor(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e;
        e.engine.getPreview().start (1, 60, 100, 0.0);
        e.run (100); // held for over a second
        EXPECT_EQ (e.receiver.totalSounding(), 1);
        c.release (e.engine);
        e.run (2);
        EXPECT_EQ (e.events(), (Timeline { { 0, noteOn (0, 1, 60, 100) }, { 100, noteOff (0, 1, 60) } }));
        EXPECT_EQ (e.receiver.totalSounding(), 0);
    }
}

// Playback's own stops and jumps leave previews alone; playback starting a
// previewed key ends the preview first, and its own note-off is playback's.
TEST (NotePreview, NeverCollidesWithPlayback)
{
    Engine e;
    // A note of pitch 60 on track 1 from quarter 0.5 to 1.5 (samples 12,000 to 36,000).
    e.engine.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> { { 1, 0, 4, { { 60, 480, 960, 100 } } } }));
    e.engine.getPreview().start (1, 60, 70, 0.0);
    e.engine.getPreview().start (1, 67, 70, 0.0);
    e.run (5); // stopped: playback ends what it sounds every block, the previews go on
    EXPECT_EQ (e.receiver.totalSounding(), 2);

    e.engine.getTransport().playing = true;
    e.run (30);                         // playback reaches the note at its sample 12,000: block 5 + 23, offset 224
    e.engine.getPreview().stop (1, 60); // playback owns the key now: no note-off from the preview
    e.engine.getPreview().stop (1, 67);
    e.run (60);

    const auto all = e.events();
    const Timeline expected {
        { 0, noteOn (0, 1, 60, 70) },         { 0, noteOn (0, 1, 67, 70) },
        { 5 + 23, noteOff (224, 1, 60) }, // the preview ends where playback starts the key
        { 5 + 23, noteOn (224, 1, 60, 100) }, { 35, noteOff (0, 1, 67) },
        { 5 + 70, noteOff (160, 1, 60) }, // playback's own end, at its sample 36,000
    };
    EXPECT_EQ (all, expected);
    EXPECT_EQ (e.receiver.totalSounding(), 0);
    EXPECT_EQ (e.receiver.orphanNoteOffs, 0);

    // A key playback sounds is heard already: no preview of it.
    Engine busy;
    busy.engine.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> { { 1, 0, 4, { { 60, 0, 3840, 100 } } } }));
    busy.engine.getTransport().playing = true;
    busy.run (1);
    busy.engine.getPreview().start (1, 60, 70);
    busy.run (30);
    EXPECT_EQ (busy.receiver.noteOns, 1);
}

// The queue and the table are fixed in size: a flood of requests drops the
// excess, and never more than MaxSounding previews sound.
TEST (NotePreview, AFloodOfRequestsIsBounded)
{
    Engine e;
    int accepted = 0;
    for (int i = 0; i < 1000; ++i)
        accepted += e.engine.getPreview().start (1 + i % 16, i % 128, 100, 0.0) ? 1 : 0;
    EXPECT_LT (accepted, 1000);
    EXPECT_GT (accepted, NotePreview::MaxSounding);
    e.run (1);
    EXPECT_EQ (e.receiver.totalSounding(), NotePreview::MaxSounding);
    e.engine.getPreview().stopAll();
    e.run (1);
    EXPECT_EQ (e.receiver.totalSounding(), 0);
    EXPECT_EQ (e.receiver.orphanNoteOffs, 0);
}

// A synth that last played something else (another plug-in's notes, a
// preset) must play the track's own sound: before the first preview on a
// channel, and after the track's instrument changes, the channel is told its
// instrument, Piano included. Otherwise the channel is not told again.
TEST (NotePreview, TellsEachChannelItsInstrumentFirst)
{
    Engine e;
    TrackSettingsList tracks {};
    tracks[2].instrument = Instruments::idForName ("Violino");
    e.engine.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> {}, &tracks));

    e.engine.getPreview().start (3, 64, 90);
    e.engine.getPreview().start (1, 60, 80);
    e.run (1);
    e.engine.getPreview().start (3, 67, 90); // the same channel: told already
    e.run (30);
    tracks[2].instrument = Instruments::idForName ("Flauto");
    e.engine.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> {}, &tracks));
    e.engine.getPreview().start (3, 69, 90);
    e.run (30);

    Timeline selections;
    for (const auto& [block, event] : e.everything())
        if ((event.bytes[0] & 0xf0) == 0xb0 || (event.bytes[0] & 0xf0) == 0xc0)
            selections.emplace_back (block, event);
    EXPECT_EQ (selections,
               (Timeline { { 0, cc0 (0, 3, 0) },
                           { 0, program (0, 3, 41) },
                           { 0, cc0 (0, 1, 0) },
                           { 0, program (0, 1, 1) },
                           { 31, cc0 (0, 3, 0) },
                           { 31, program (0, 3, 74) } }));

    // Each selection comes before its channel's note-on in the block.
    const auto first = e.blocks.front();
    ASSERT_EQ (first.size(), 6u);
    EXPECT_EQ (first[2], noteOn (0, 3, 64, 90));
    EXPECT_EQ (first[5], noteOn (0, 1, 60, 80));

    // Playback that starts afterwards tells its non-Piano channels as always,
    // and leaves the Piano channel a preview told alone.
    e.engine.getTransport().playing = true;
    e.run (1);
    EXPECT_EQ (e.blocks.back(), (std::vector<Event> { cc0 (0, 3, 0), program (0, 3, 74) }));
}

// The queue keeps room for stops: however many starts flood it, a held key
// is let go, and a stop that finds the queue full of other stops ends every
// preview rather than none.
TEST (NotePreview, AHeldKeysStopIsNeverLost)
{
    struct Case
    {
        const char* name;
        void (*flood) (NotePreview&);
    };
    const Case cases[] = {
        { "starts fill the queue",
          [] (NotePreview& p)
          {
              for (int i = 0; i < 1000; ++i)
                  p.start (2, 70, 100);
          } },
        { "stops of other keys fill the queue",
          [] (NotePreview& p)
          {
              for (int i = 0; i < 1000; ++i)
                  p.stop (2, 70);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e;
        ASSERT_TRUE (e.engine.getPreview().start (1, 60, 100, 0.0)); // held
        e.run (1);
        c.flood (e.engine.getPreview());
        e.engine.getPreview().stop (1, 60); // the key is let go
        e.run (40);
        EXPECT_EQ (e.receiver.totalSounding(), 0);
        EXPECT_EQ (e.receiver.orphanNoteOffs, 0);
    }
}
