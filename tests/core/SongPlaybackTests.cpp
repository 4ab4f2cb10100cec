// What the song's settings do to playback: the instrument each channel is
// told to play, muted and soloed tracks, and the loop of the own transport.
#include "TestHelpers.h"
#include "engine/PlaybackEngine.h"
#include "engine/PlaybackSnapshot.h"
#include "engine/TrackSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace brevora;
using namespace brevora::test;

TEST (Instruments, EveryMenuEntryMapsToItsGeneralMidiSound)
{
    struct Entry
    {
        const char* name;
        int program;
        bool drums;
    };
    const Entry table[] = {
        { "Piano", 1, false },           { "Violino", 41, false },    { "Viola", 42, false },     { "Violoncello", 43, false },
        { "Contrabbasso", 44, false },   { "Flauto", 74, false },     { "Oboe", 69, false },      { "Clarinetto", 72, false },
        { "Fagotto", 71, false },        { "Tromba", 57, false },     { "Corno", 61, false },     { "Trombone", 58, false },
        { "Tuba", 59, false },           { "Arpa", 47, false },       { "Chitarra", 25, false },  { "Chitarra Basso", 34, false },
        { "Sax Alto", 66, false },       { "Sax Tenore", 67, false }, { "Tamburi", 1, true },     { "Percussioni", 1, true },
        { "Sintetizzatore", 81, false }, { "Organo", 20, false },     { "Accordeon", 22, false }, { "Mandolino", 106, false },
    };
    for (int id = 1; id <= Instruments::Count; ++id)
    {
        const auto& e = table[id - 1];
        SCOPED_TRACE (e.name);
        EXPECT_STREQ (Instruments::nameOf (id), e.name);
        EXPECT_EQ (Instruments::generalMidiProgram (id), e.program);
        EXPECT_EQ (Instruments::isDrums (id), e.drums);
        EXPECT_EQ (Instruments::idForName (e.name), id);

        // On channel 7: bank select (120 for drums), then the 0-based program.
        const auto s = Instruments::selectionFor (id, 7);
        EXPECT_EQ (s.messages[0], (std::array<uint8_t, 3> { 0xb6, 0, (uint8_t) (e.drums ? 120 : 0) }));
        EXPECT_EQ (s.messages[1][0], 0xc6);
        EXPECT_EQ (s.messages[1][1], e.program - 1);
    }

    const std::pair<const char*, int> names[] = { { "violino", 2 }, { "  SAX TENORE ", 18 }, { "chitarra basso", 16 }, { "Violin", 0 },
                                                  { "", 0 },        { "Piano forte", 0 } };
    for (const auto& [name, id] : names)
        EXPECT_EQ (Instruments::idForName (name), id) << name;
    EXPECT_EQ (Instruments::nameOf (0), nullptr);
    EXPECT_EQ (Instruments::nameOf (25), nullptr);
}

TEST (TrackSettings, MuteAndSoloDecideWhatPlays)
{
    TrackSettingsList none {};
    TrackSettingsList muted2 {};
    muted2[1].muted = true;
    TrackSettingsList solo3 {};
    solo3[2].soloed = true;
    TrackSettingsList solo3Muted {};
    solo3Muted[2].soloed = true;
    solo3Muted[2].muted = true;

    struct Case
    {
        const char* name;
        const TrackSettingsList& tracks;
        int track;
        bool clipMuted, audible;
    };
    const Case cases[] = {
        { "nothing set", none, 2, false, true },
        { "a muted clip", none, 2, true, false },
        { "a muted track", muted2, 2, false, false },
        { "another track than the muted one", muted2, 3, false, true },
        { "a soloed track", solo3, 3, false, true },
        { "a track beside a solo", solo3, 2, false, false },
        { "a muted clip on a soloed track", solo3, 3, true, false },
        { "mute wins over solo", solo3Muted, 3, false, false },
        { "track 0 follows track 1", muted2, 0, false, true },
        { "track 18 follows track 2's channel", muted2, 18, false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isAudible (c.tracks, c.track, c.clipMuted), c.audible) << c.name;

    // A silenced clip keeps its notes for the state but plays nothing.
    const PlaybackSnapshot snapshot ({ { 2, 0, 4, { { 60, 0, 960, 100 } } }, { 3, 0, 4, { { 62, 0, 960, 100 } } } }, &solo3);
    EXPECT_EQ (snapshot.getEvents().size(), 2u);
    EXPECT_EQ (snapshot.getEvents()[0].channel(), 3);
    EXPECT_EQ (snapshot.getClips()[0].notes.size(), 1u);
}

namespace
{
constexpr double Rate = 48000.0; // at 120 bpm a quarter is 24,000 samples

bool isSelection (const Event& e) { return (e.bytes[0] & 0xf0) == 0xb0 || (e.bytes[0] & 0xf0) == 0xc0; }

struct Engine
{
    PlaybackEngine engine;
    juce::MidiBuffer midi;
    std::vector<std::vector<Event>> blocks;

    Engine()
    {
        midi.ensureSize (4096);
        engine.attachEditor();
    }

    void publish (std::vector<ClipSnapshot> clips, const TrackSettingsList& tracks)
    {
        engine.publish (std::make_unique<PlaybackSnapshot> (std::move (clips), &tracks));
    }

    std::vector<Event> block (int size = 512)
    {
        midi.clear();
        engine.process (midi, size, Rate, std::nullopt);
        blocks.push_back (eventsOf (midi));
        return blocks.back();
    }

    static std::vector<Event> selections (const std::vector<Event>& events)
    {
        std::vector<Event> result;
        std::copy_if (events.begin(), events.end(), std::back_inserter (result), isSelection);
        return result;
    }
};

Event cc0 (int sample, int channel, int bank) { return { sample, { (uint8_t) (0xb0 | (channel - 1)), 0, (uint8_t) bank } }; }
Event program (int sample, int channel, int gm) { return { sample, { (uint8_t) (0xc0 | (channel - 1)), (uint8_t) (gm - 1), 0 } }; }
} // namespace

TEST (SongPlayback, ChannelsAreToldTheirInstrumentsOnStartJumpsAndChanges)
{
    const std::vector<ClipSnapshot> clips = { { 1, 0, 8, { { 60, 0, 960, 100 } } }, { 2, 0, 8, { { 64, 0, 960, 100 } } } };

    {
        // A song that never touched the menu plays notes only, as it always did.
        Engine e;
        e.publish (clips, {});
        e.engine.getTransport().playing = true;
        for (int b = 0; b < 200; ++b)
            EXPECT_TRUE (Engine::selections (e.block()).empty());
        e.engine.getTransport().positionQ = 0.0; // a jump
        EXPECT_TRUE (Engine::selections (e.block()).empty());
    }

    TrackSettingsList tracks {};
    tracks[1].instrument = Instruments::idForName ("Violino");
    tracks[3].instrument = Instruments::idForName ("Tamburi");
    Engine e;
    e.publish (clips, tracks);
    e.engine.getTransport().playing = true;

    // Start: every channel that is not Piano, at sample 0, before the notes.
    const auto first = e.block();
    ASSERT_GE (first.size(), 6u);
    EXPECT_EQ ((std::vector<Event> (first.begin(), first.begin() + 4)),
               (std::vector<Event> { cc0 (0, 2, 0), program (0, 2, 41), cc0 (0, 4, 120), program (0, 4, 1) }));
    EXPECT_EQ (first[4], noteOn (0, 1, 60, 100));

    // Playing on sends nothing more.
    for (int b = 0; b < 10; ++b)
        EXPECT_TRUE (Engine::selections (e.block()).empty());

    // A change while playing: only the channel that changed, back to Piano included.
    tracks[1].instrument = Instruments::Piano;
    tracks[2].instrument = Instruments::idForName ("Flauto");
    e.publish (clips, tracks);
    EXPECT_EQ (Engine::selections (e.block()),
               (std::vector<Event> { cc0 (0, 2, 0), program (0, 2, 1), cc0 (0, 3, 0), program (0, 3, 74) }));

    // A jump tells every channel that is not Piano again.
    e.engine.getTransport().positionQ = 2.0;
    EXPECT_EQ (Engine::selections (e.block()),
               (std::vector<Event> { cc0 (0, 3, 0), program (0, 3, 74), cc0 (0, 4, 120), program (0, 4, 1) }));

    // Stopped, nothing; started again, the same as a jump.
    e.engine.getTransport().playing = false;
    EXPECT_TRUE (Engine::selections (e.block()).empty());
    e.engine.getTransport().playing = true;
    EXPECT_EQ (Engine::selections (e.block()),
               (std::vector<Event> { cc0 (0, 3, 0), program (0, 3, 74), cc0 (0, 4, 120), program (0, 4, 1) }));
}

TEST (SongPlayback, MutingOrSoloingWhilePlayingEndsTheSilencedNotesAtOnce)
{
    // Long notes on tracks 1 and 2, sounding when the settings change.
    const std::vector<ClipSnapshot> clips = { { 1, 0, 8, { { 60, 0, 7000, 100 } } }, { 2, 0, 8, { { 64, 0, 7000, 90 } } } };
    struct Case
    {
        const char* name;
        void (*change) (TrackSettingsList&);
        std::vector<int> silencedChannels;
    };
    const Case cases[] = {
        { "mute track 2", [] (TrackSettingsList& t) { t[1].muted = true; }, { 2 } },
        { "solo track 2", [] (TrackSettingsList& t) { t[1].soloed = true; }, { 1 } },
        { "solo both", [] (TrackSettingsList& t) { t[0].soloed = t[1].soloed = true; }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e;
        ReceivingInstrument receiver;
        TrackSettingsList tracks {};
        e.publish (clips, tracks);
        e.engine.getTransport().playing = true;
        for (int b = 0; b < 20; ++b)
            receiver.receive (e.midi), e.block();
        receiver.receive (e.midi);
        ASSERT_EQ (receiver.totalSounding(), 2);

        c.change (tracks);
        e.publish (clips, tracks);
        const auto next = e.block();
        receiver.receive (e.midi);
        std::vector<Event> expected;
        for (const int ch : c.silencedChannels)
            expected.push_back (noteOff (0, ch, ch == 1 ? 60 : 64));
        EXPECT_EQ (next, expected);
        EXPECT_EQ (receiver.totalSounding(), 2 - (int) c.silencedChannels.size());

        // Played to the end and stopped: nothing hangs, nothing is ended twice.
        for (int b = 0; b < 400; ++b)
            e.block(), receiver.receive (e.midi);
        EXPECT_EQ (receiver.totalSounding(), 0);
        EXPECT_EQ (receiver.orphanNoteOffs, 0);
    }
}

namespace
{
// The loop written out plainly, in whole samples: the song plays from quarter
// 0; each pass ends at the first sample at or after the loop's end, where
// everything sounding ends and the loop's start begins. Notes lie on eighths,
// which are whole samples at these rates.
std::vector<Event> loopReference (const std::vector<MidiNote>& notes, int loopStartQ, int loopEndQ, int spq, int totalSamples)
{
    std::vector<Event> out;
    long segmentSample = 0;
    double segmentQ = 0.0;
    while (segmentSample < totalSamples)
    {
        const long segmentEnd = segmentSample + (long) std::llround ((loopEndQ - segmentQ) * spq);
        std::map<int, int> sounding; // pitch -> count
        std::vector<std::pair<long, Event>> events;
        for (const auto& n : notes)
        {
            const double on = n.startTick / 960.0, off = (n.startTick + n.lengthTicks) / 960.0;
            if (on < segmentQ || on >= loopEndQ)
                continue;
            const long onSample = segmentSample + std::llround ((on - segmentQ) * spq);
            events.push_back ({ onSample, noteOn (0, 1, n.pitch, n.velocity) });
            if (off < loopEndQ)
                events.push_back ({ segmentSample + std::llround ((off - segmentQ) * spq), noteOff (0, 1, n.pitch) });
            else
                events.push_back ({ segmentEnd, noteOff (0, 1, n.pitch) });
        }
        for (auto& [sample, e] : events)
            if (sample < totalSamples)
                out.push_back ({ (int) sample, e.bytes });
        segmentSample = segmentEnd;
        segmentQ = loopStartQ;
    }
    return out;
}

// Events at one sample in a fixed order (note-offs first), so that the
// reference need not know the order in which ended notes are listed.
std::vector<Event> canonical (std::vector<Event> events)
{
    std::stable_sort (events.begin(),
                      events.end(),
                      [] (const Event& a, const Event& b)
                      {
                          const bool aOn = (a.bytes[0] & 0xf0) == 0x90, bOn = (b.bytes[0] & 0xf0) == 0x90;
                          return std::tie (a.sample, aOn, a.bytes) < std::tie (b.sample, bOn, b.bytes);
                      });
    return events;
}
} // namespace

TEST (SongPlayback, TheLoopJumpsSampleAccuratelyAtAnyBlockSize)
{
    std::mt19937 rng (2026);
    for (int round = 0; round < 40; ++round)
    {
        const double rate = round % 3 == 0 ? 44100.0 : (round % 3 == 1 ? 48000.0 : 96000.0);
        const int spq = (int) rate / 2;
        const int loopStartBar = (int) (rng() % 3), loopBars = 1 + (int) (rng() % 2);
        const int loopStartQ = loopStartBar * 4, loopEndQ = loopStartQ + loopBars * 4;

        // Random notes on eighths over the first 16 quarters, some across the loop's end.
        std::vector<MidiNote> notes;
        for (int n = 0; n < 12; ++n)
            notes.push_back ({ 40 + (int) (rng() % 40), 480 * (int) (rng() % 32), 480 * (1 + (int) (rng() % 6)), 1 + (int) (rng() % 127) });

        // Blocks of one size (some dividing a quarter exactly, so that the
        // jump falls on a block's edge) or of random sizes.
        const int fixed[] = { 500, 512, 1000, 64, 4096 };
        const bool randomSizes = round % 2 == 1;
        const int totalSamples = (loopEndQ + 3 * (loopEndQ - loopStartQ)) * spq + 777;

        SCOPED_TRACE ("round " + std::to_string (round) + ", rate " + std::to_string ((int) rate) + ", loop " +
                      std::to_string (loopStartQ) + ".." + std::to_string (loopEndQ) +
                      (randomSizes ? ", random blocks" : ", blocks of " + std::to_string (fixed[round / 2 % 5])));

        PlaybackEngine engine;
        engine.attachEditor();
        engine.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> { { 1, 0, 16, notes } }));
        engine.getTransport().setLoop ({ loopStartQ, loopEndQ, true });
        engine.getTransport().playing = true;

        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        ReceivingInstrument receiver;
        std::vector<Event> played;
        int done = 0;
        while (done < totalSamples)
        {
            const int size = std::min (totalSamples - done, randomSizes ? 1 + (int) (rng() % 3000) : fixed[round / 2 % 5]);
            midi.clear();
            engine.process (midi, size, rate, std::nullopt);
            receiver.receive (midi);
            for (auto e : eventsOf (midi))
            {
                e.sample += done;
                played.push_back (e);
            }
            done += size;
        }

        EXPECT_EQ (canonical (played), canonical (loopReference (notes, loopStartQ, loopEndQ, spq, totalSamples)));
        EXPECT_EQ (receiver.orphanNoteOffs, 0);

        // Across every jump nothing is left sounding: the note-offs at the
        // jump's sample come before the notes of the loop's start.
        for (int jump = loopEndQ * spq; jump < totalSamples; jump += (loopEndQ - loopStartQ) * spq)
        {
            bool noteOnSeen = false;
            for (const auto& e : played)
                if (e.sample == jump)
                {
                    const bool on = (e.bytes[0] & 0xf0) == 0x90;
                    EXPECT_FALSE (noteOnSeen && !on) << "a note-off after a note-on at the jump at sample " << jump;
                    noteOnSeen = noteOnSeen || on;
                }
        }
    }
}

// With Sync off the plug-in's own transport plays; a host that plays at the
// same time (its position running on past the loop) must not pull the own
// transport out of its loop.
TEST (SongPlayback, TheOwnLoopHoldsWhileTheHostPlaysWithSyncOff)
{
    const std::vector<MidiNote> notes = { { 60, 0, 480, 100 }, { 62, 1920, 2400, 90 }, { 64, 5760, 960, 80 } };
    const int spq = 24000, loopStartQ = 0, loopEndQ = 4, total = 14 * spq;

    PlaybackEngine engine;
    engine.attachEditor();
    engine.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> { { 1, 0, 8, notes } }));
    engine.getTransport().setLoop ({ loopStartQ, loopEndQ, true });
    engine.getTransport().playing = true;

    juce::MidiBuffer midi;
    std::vector<Event> played;
    for (int done = 0; done < total; done += 512)
    {
        HostPosition host;
        host.bpm = 120.0;
        host.isPlaying = true;
        host.timeInSeconds = done / Rate;
        midi.clear();
        engine.process (midi, 512, Rate, host);
        for (auto e : eventsOf (midi))
        {
            e.sample += done;
            played.push_back (e);
        }
    }
    EXPECT_EQ (canonical (played), canonical (loopReference (notes, loopStartQ, loopEndQ, spq, total + 512 - total % 512)));
}
