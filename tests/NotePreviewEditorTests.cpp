#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
// An editor with a clip on track 2 open in the piano roll, and the
// processor's blocks as a host would run them.
struct PreviewHarness : EditorHarness
{
    PianoRollComponent* roll = nullptr;
    juce::AudioBuffer<float> audio { 2, 512 };
    ReceivingInstrument receiver;
    std::vector<std::vector<Event>> blocks;

    PreviewHarness()
    {
        processor.prepareToPlay (48000.0, 512);
        auto* clip = arrangementOf (*editor).addClip (2, 0, 4, { { 67, 960, 960, 90 } });
        rollsOf (*editor).open (clip);
        roll = parts (*editor).pianoRoll;
    }

    void run (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            juce::MidiBuffer midi;
            processor.processBlock (audio, midi);
            receiver.receive (midi);
            blocks.push_back (eventsOf (midi));
        }
    }

    // The notes; the instrument told before a channel's first preview is
    // checked on its own below.
    Timeline events() const
    {
        Timeline notes;
        for (const auto& [block, event] : timelineOf (blocks))
            if ((event.bytes[0] & 0xe0) == 0x80)
                notes.emplace_back (block, event);
        return notes;
    }

    juce::Point<int> onKey (int pitch) const
    {
        const auto geo = roll->geometry();
        return { 10, (int) (geo.rowTop (pitch) + geo.rowHeight() / 2) };
    }
    juce::Point<int> inGrid (int pitch, int tick) const
    {
        const auto geo = roll->geometry();
        return { (int) geo.xOfTick (tick) + 4, (int) (geo.rowTop (pitch) + geo.rowHeight() / 2) };
    }
    void press (juce::Point<int> p) { roll->mouseDown (mouseEventFor (*roll, p)); }
    void drag (juce::Point<int> p) { roll->mouseDrag (mouseEventFor (*roll, p)); }
    void release (juce::Point<int> p) { roll->mouseUp (mouseEventFor (*roll, p)); }
};

} // namespace

// Drawing, selecting, moving to another pitch and a key of the keyboard sound
// on the clip's channel (2) through the plug-in's MIDI output: a quarter of a
// second (12,000 samples: block 23, offset 224), or while the key is held.
TEST (NotePreview, TheUserHearsWhatTheyDrawOnTheClipsChannel)
{
    struct Case
    {
        const char* name;
        void (*gesture) (PreviewHarness&);
        Timeline expected;
    };
    const Case cases[] = {
        { "a key of the keyboard, held for 10 blocks",
          [] (PreviewHarness& h)
          {
              h.press (h.onKey (67));
              h.run (10);
              h.release (h.onKey (67));
          },
          { { 0, noteOn (0, 2, 67, 100) }, { 10, noteOff (0, 2, 67) } } },
        { "drawing a note",
          [] (PreviewHarness& h)
          {
              h.roll->setTool (PianoRollTool::Draw);
              h.press (h.inGrid (70, 0));
              h.release (h.inGrid (70, 0));
          },
          { { 0, noteOn (0, 2, 70, 100) }, { 23, noteOff (224, 2, 70) } } },
        { "selecting a note and moving it a semitone up",
          [] (PreviewHarness& h)
          {
              h.roll->setTool (PianoRollTool::Select);
              h.press (h.inGrid (67, 1000));
              h.run (2);
              h.drag (h.inGrid (68, 1000));
              h.release (h.inGrid (68, 1000));
          },
          { { 0, noteOn (0, 2, 67, 90) }, { 2, noteOn (0, 2, 68, 90) }, { 23, noteOff (224, 2, 67) }, { 25, noteOff (224, 2, 68) } } },
        { "nothing with Hear off",
          [] (PreviewHarness& h)
          {
              probe (*h.roll).hearButton.setToggleState (false, juce::sendNotificationSync);
              h.press (h.onKey (67));
              h.release (h.onKey (67));
              h.roll->setTool (PianoRollTool::Draw);
              h.press (h.inGrid (64, 0));
              h.release (h.inGrid (64, 0));
          },
          {} },
        { "the window closing while a key is held",
          [] (PreviewHarness& h)
          {
              h.press (h.onKey (67));
              h.run (3);
              h.editor.reset();
          },
          { { 0, noteOn (0, 2, 67, 100) }, { 3, noteOff (0, 2, 67) } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PreviewHarness h;
        c.gesture (h);
        h.run (40 - (int) h.blocks.size());
        EXPECT_EQ (h.events(), c.expected);
        EXPECT_EQ (h.receiver.totalSounding(), 0);
        EXPECT_EQ (h.receiver.orphanNoteOffs, 0);
    }

    // The first note heard on the channel comes after the track's sound is
    // chosen (Piano: bank 0, program 1), whatever the synth played before.
    PreviewHarness h;
    h.press (h.onKey (67));
    h.run (1);
    EXPECT_EQ (h.blocks.front(), (std::vector<Event> { { 0, { 0xb1, 0, 0 } }, { 0, { 0xc1, 0, 0 } }, noteOn (0, 2, 67, 100) }));
    h.release (h.onKey (67));
}
