#include "TestHelpers.h"
#include "engine/PlaybackEngine.h"
#include "engine/PlaybackSnapshot.h"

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

    Timeline events() const { return timelineOf (blocks); }
};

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
