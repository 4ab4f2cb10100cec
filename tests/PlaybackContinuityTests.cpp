/*
 * Plays arrangements through the processor block by block and checks that notes start and end at
 * the right samples and that none hangs. A Harness takes the host's place: tests add clips and
 * start playback through the open editor, then call block(), which runs processBlock, passes the
 * MIDI to a receiving instrument and logs it by absolute sample. Edits and transport commands are
 * made between blocks, so their effect is read from the blocks that follow.
 */
#include "EditorTestSupport.h"
#include "TestHelpers.h"
#include "plugin/BrevoraVSTProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

using namespace brevora;
using namespace brevora::test;

namespace
{
struct Harness
{
    BrevoraVSTProcessor processor;
    FakePlayHead playHead;
    std::unique_ptr<BrevoraVSTEditor> editor;
    ReceivingInstrument instrument;
    juce::AudioBuffer<float> audio { 2, 4096 };
    int64_t samplesSoFar = 0;

    // Every event with its absolute sample position.
    std::vector<std::pair<int64_t, Event>> log;

    Harness()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.setPlayHead (&playHead);
        playHead.hasPosition = false; // standalone: no host transport
        openEditor();
    }

    ~Harness()
    {
        editor.reset();
        // playHead is declared after processor and so destroyed before it; without this the
        // processor would be left holding a dangling pointer.
        processor.setPlayHead (nullptr);
    }

    // The caller owns what createEditorIfNeeded returns, so resetting this pointer closes the
    // editor as a host would.
    void openEditor() { editor.reset (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded())); }

    void block (int numSamples)
    {
        // The last argument avoids reallocation: sizes up to the initial 4096 samples reuse the
        // same memory, uncleared.
        audio.setSize (2, numSamples, false, false, true);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        instrument.receive (midi);
        for (const auto& e : eventsOf (midi))
            log.push_back ({ samplesSoFar + e.sample, e });
        // Advanced only after logging, so an event at offset 10 of a second 512-sample block is
        // logged at 522.
        samplesSoFar += numSamples;
    }

    void blocks (int count, int numSamples = 512)
    {
        for (int i = 0; i < count; ++i)
            block (numSamples);
    }
};
} // namespace

TEST (PlaybackContinuity, BlocksOfRandomSizesCoverTheTimelineExactlyOnce)
{
    std::mt19937 rng (42);
    std::uniform_int_distribution<int> blockSize (1, 1500), tick (0, 8 * 960 - 1), length (1, 2 * 960), pitch (0, 127);

    Harness h;
    // Notes on distinct pitches per clip so that each can be followed alone.
    for (int c = 0; c < 6; ++c)
    {
        std::vector<MidiNote> notes;
        // Pitches run from 0 to 119, so none repeats across the six clips. The braces fix the
        // order of the two random draws, which keeps the song the same for a given seed.
        for (int n = 0; n < 20; ++n)
            notes.push_back ({ (c * 20 + n) % 128, tick (rng), length (rng), 100 });
        arrangementOf (*h.editor).addClip (c % 4 + 1, c * 8, 8, notes);
    }

    parts (*h.editor).player->play();
    // The last clip starts at quarter 40, and a note starting at tick 7679 with 1920 ticks ends
    // just before quarter 50, so by 60 the last note-offs are due.
    while (h.processor.getPlaybackEngine().getTransport().positionQ.load() < 60.0)
        h.block (blockSize (rng));

    // Each note-on and each note-off left exactly once, at the sample where
    // the note's time falls, measured from the start of playback.
    std::map<std::tuple<int, int, int>, int> count;
    for (const auto& [at, e] : h.log)
        ++count[{ e.bytes[0], e.bytes[1], (int) at }];

    const double samplesPerQuarter = 48000.0 / 2.0; // 120 bpm
    int expectedEvents = 0;
    for (const auto& clip : parts (*h.editor).clips)
        for (const auto& note : clip->notes())
        {
            // Track 1 sends on channel bits 0, so a note-on from track 3 has status 0x92.
            const auto channelBits = (clip->track() - 1);
            const double on = clip->startQ() + note.startTick / 960.0;
            const double off = on + note.lengthTicks / 960.0;
            for (const auto& [status, time] : { std::pair { 0x90, on }, std::pair { 0x80, off } })
            {
                const auto sample = (int64_t) (time * samplesPerQuarter);
                // Windows are cut at block boundaries, so a time may land one
                // sample either side of its exact position.
                int found = 0;
                // A tick is 25 samples here, so this three-sample window cannot take in a
                // neighbouring tick's event.
                for (int64_t s = sample - 1; s <= sample + 1; ++s)
                    found += count[{ status | channelBits, note.pitch, (int) s }];
                EXPECT_EQ (found, 1) << "status " << status << " pitch " << note.pitch << " at " << time;
                ++expectedEvents;
            }
        }

    // The loop above finds missing and doubled events; the total also rules out stray ones
    // elsewhere.
    EXPECT_EQ ((int) h.log.size(), expectedEvents);
    EXPECT_EQ (h.instrument.totalSounding(), 0);
    EXPECT_EQ (h.instrument.orphanNoteOffs, 0);
}

namespace
{
struct InterruptionCase
{
    const char* name;
    std::function<void (Harness&)> interrupt;
    bool noteResumesLater; // the note is still in the arrangement after the interruption
};

const InterruptionCase interruptionCases[] = {
    { "stop", [] (Harness& h) { parts (*h.editor).player->stop(); }, false },
    { "rewind", [] (Harness& h) { parts (*h.editor).player->rewind(); }, true },
    { "seek forward past the note's end", [] (Harness& h) { parts (*h.editor).player->setPosition (20.0); }, false },
    { "seek backward", [] (Harness& h) { parts (*h.editor).player->setPosition (1.0); }, true },
    { "close the editor", [] (Harness& h) { h.editor.reset(); }, false },
    { "delete the clip", [] (Harness& h) { arrangementOf (*h.editor).removeClip (parts (*h.editor).clips.front().get()); }, false },
    { "move the clip later",
      [] (Harness& h)
      {
          const auto& clip = *parts (*h.editor).clips.front();
          // The whole test plays to about quarter 20 at most from here, so the note at quarter 40
          // is never reached.
          moveClip (*h.editor, clip, clip.track(), 40);
      },
      false },
    { "shorten the sounding note",
      [] (Harness& h)
      {
          const auto& clip = *parts (*h.editor).clips.front();
          auto notes = clip.notes();
          // The note now ends at quarter 2.5, already behind the position of 2.56, so its end is
          // overdue and must be sent at once.
          notes.front().lengthTicks = 480;
          setClipNotes (*h.editor, clip, notes);
      },
      false },
    { "move the clip to another track",
      [] (Harness& h)
      {
          const auto& clip = *parts (*h.editor).clips.front();
          // The note's time still spans the position, but its channel changes: the old one must
          // end, and the new one must not start midway.
          moveClip (*h.editor, clip, 3, clip.startQ());
      },
      false },
    { "host jumps back in a loop",
      [] (Harness& h)
      {
          h.playHead.hasPosition = true;
          h.playHead.playing = true;
          h.playHead.bpm = 120.0;
          // At 120 bpm, 0.5 seconds is quarter 1, before the long note's start at quarter 2.
          h.playHead.seconds = 0.5;
      },
      true },
};

class Interruptions : public ::testing::TestWithParam<InterruptionCase>
{
};
} // namespace

TEST_P (Interruptions, LeaveNoNoteHanging)
{
    const auto& c = GetParam();
    Harness h;
    // A long note from quarter 2 to quarter 10, and an unrelated short one.
    arrangementOf (*h.editor).addClip (1, 2, 8, { { 60, 0, 8 * 960, 100 } });
    arrangementOf (*h.editor).addClip (2, 0, 1, { { 40, 0, 240, 100 } });
    parts (*h.editor).player->play();

    h.blocks (120); // 120 blocks of 512 samples at 120 bpm: quarter 2.56
    ASSERT_GT (h.processor.getPlaybackEngine().getTransport().positionQ.load(), 2.0);
    ASSERT_EQ (h.instrument.sounding[60], 1) << c.name;

    c.interrupt (h);
    // One block is all the interruption gets to send the note-off.
    h.block (512);

    if (!c.noteResumesLater)
    {
        EXPECT_EQ (h.instrument.totalSounding(), 0) << c.name;
    }

    // Play on past every note's end; nothing may be left sounding.
    h.playHead.hasPosition = false;
    // 800 blocks are about 17 quarters, enough to pass the note's end at quarter 10 even after a
    // rewind to 0.
    h.blocks (800);
    if (h.editor != nullptr)
        parts (*h.editor).player->stop();
    h.block (512);
    EXPECT_EQ (h.instrument.totalSounding(), 0) << c.name;
    // Note-offs that met no sounding note are subtracted, so surplus ones are tolerated here,
    // while each note-on still needs its own.
    EXPECT_EQ (h.instrument.noteOns, h.instrument.noteOffs - h.instrument.orphanNoteOffs) << c.name;
}

// GoogleTest accepts only letters, digits and underscores in these names, so the table's free text
// goes through caseName.
INSTANTIATE_TEST_SUITE_P (PlaybackContinuity,
                          Interruptions,
                          ::testing::ValuesIn (interruptionCases),
                          [] (const auto& tableCase) { return brevora::test::caseName (tableCase.param.name, tableCase.index); });

TEST (PlaybackContinuity, EditingAnotherClipKeepsASoundingNote)
{
    Harness h;
    arrangementOf (*h.editor).addClip (1, 0, 8, { { 60, 0, 8 * 960, 100 } });
    parts (*h.editor).player->play();
    h.blocks (20);
    ASSERT_EQ (h.instrument.sounding[60], 1);

    arrangementOf (*h.editor).addClip (2, 20, 4, { { 50, 0, 960, 100 } });
    h.blocks (5);
    EXPECT_EQ (h.instrument.sounding[60], 1); // not cut short by an unrelated edit
    // A note ended and struck again would still count as sounding; only the absence of note-offs
    // shows it was left alone.
    EXPECT_EQ (h.instrument.noteOffs, 0);
}

TEST (PlaybackContinuity, StoppedTransportSendsNothingAndKeepsItsPosition)
{
    Harness h;
    arrangementOf (*h.editor).addClip (1, 0, 4, { { 60, 0, 240, 100 } });
    h.blocks (10);
    EXPECT_TRUE (h.log.empty());
    EXPECT_EQ (h.processor.getPlaybackEngine().getTransport().positionQ.load(), 0.0);

    parts (*h.editor).player->play();
    h.block (512);
    const auto position = h.processor.getPlaybackEngine().getTransport().positionQ.load();
    EXPECT_DOUBLE_EQ (position, 512 * 2.0 / 48000.0);

    parts (*h.editor).player->stop();
    h.blocks (3);
    // Exact equality is meant: stopping neither rewinds the position nor lets later blocks move
    // it.
    EXPECT_EQ (h.processor.getPlaybackEngine().getTransport().positionQ.load(), position);
}
