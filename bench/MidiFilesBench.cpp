// The MIDI reader on large files, against JUCE's parse alone and against the
// plain forward search for every note-on; and the plug-in state written and
// read back for 100,000 notes, alone and with 100,000 controller events.
#include "EditorTestSupport.h"
#include "MidiTestSupport.h"
#include "StateReference.h"
#include "engine/ArrangementState.h"
#include "engine/SongCommands.h"
#include "midifiles/MidiClipReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include <unistd.h>

using namespace brevora;
using brevora::test::arrangementOf;
using brevora::test::filesOf;
using brevora::test::headersOf;
using brevora::test::messagesOf;
using brevora::test::parts;
using brevora::test::probe;
using brevora::test::rollsOf;
using brevora::test::scorePanelOf;
using brevora::test::toolbarOf;
using brevora::test::transportOf;

namespace
{
// Four-voice chords on four tracks, `notes` notes in all, as bytes of a file.
const juce::MemoryBlock& chordFile (int notes)
{
    static std::map<int, juce::MemoryBlock> cache;
    auto& block = cache[notes];
    if (block.isEmpty())
    {
        std::mt19937 rng (7);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        for (int t = 0; t < 4; ++t)
        {
            juce::MidiMessageSequence seq;
            for (int i = 0; i < notes / 16; ++i)
                for (int v = 0; v < 4; ++v)
                {
                    const int pitch = 36 + (int) (rng() % 60);
                    seq.addEvent (juce::MidiMessage::noteOn (t + 1, pitch, (juce::uint8) 100), i * 240.0);
                    seq.addEvent (juce::MidiMessage::noteOff (t + 1, pitch), i * 240.0 + 200.0);
                }
            seq.updateMatchedPairs();
            seq.sort();
            midi.addTrack (seq);
        }
        juce::MemoryOutputStream out (block, false);
        midi.writeTo (out, 1);
    }
    return block;
}

// Notes held over the whole file while the others come and go: the forward
// search walks far for each held note.
const juce::MemoryBlock& heldNotesFile (int notes)
{
    static std::map<int, juce::MemoryBlock> cache;
    auto& block = cache[notes];
    if (block.isEmpty())
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        juce::MidiMessageSequence seq;
        // Every channel and pitch from 100 up once, so no later note-on ends them early.
        const int held = 16 * 28;
        const double end = (notes - held) * 100.0;
        for (int i = 0; i < held; ++i)
        {
            seq.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 100 + i / 16, (juce::uint8) 90), i);
            seq.addEvent (juce::MidiMessage::noteOff (1 + i % 16, 100 + i / 16), end + i);
        }
        for (int i = 0; i < notes - held; ++i)
        {
            seq.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 50, (juce::uint8) 90), i * 100.0);
            seq.addEvent (juce::MidiMessage::noteOff (1, 40 + i % 50), i * 100.0 + 50.0);
        }
        seq.updateMatchedPairs();
        seq.sort();
        midi.addTrack (seq);
        juce::MemoryOutputStream out (block, false);
        midi.writeTo (out, 1);
    }
    return block;
}

juce::MidiFile parse (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile midi;
    midi.readFrom (in, true);
    return midi;
}

// `withDetails`: as the editor reads, with what was left out and the file's
// meter and tempo (MidiClipReader::timingOf, over every event once more).
template <bool pairNotes, bool reference, bool withDetails = false>
void readFile (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    size_t notes = 0;
    for (auto _ : state)
    {
        const auto midi = parse (bytes);
        if constexpr (pairNotes)
        {
            std::vector<ClipData> clips;
            if constexpr (reference)
                clips = test::referenceReadClips (midi);
            else if constexpr (withDetails)
            {
                MidiClipReader::ReadDetails details;
                MidiClipReader::readClips (midi, clips, &details);
                benchmark::DoNotOptimize (details);
            }
            else
                MidiClipReader::readClips (midi, clips);
            notes = 0;
            for (const auto& c : clips)
                notes += c.notes.size();
        }
        benchmark::DoNotOptimize (midi);
    }
    state.counters["notes"] = (double) notes;
}

void BM_ReadFromAlone (benchmark::State& s) { readFile<false, false> (s, chordFile ((int) s.range (0))); }
void BM_ReadChords (benchmark::State& s) { readFile<true, false> (s, chordFile ((int) s.range (0))); }
void BM_ReadChordsWithTiming (benchmark::State& s) { readFile<true, false, true> (s, chordFile ((int) s.range (0))); }
void BM_ReadChordsReference (benchmark::State& s) { readFile<true, true> (s, chordFile ((int) s.range (0))); }
void BM_ReadHeld (benchmark::State& s) { readFile<true, false> (s, heldNotesFile ((int) s.range (0))); }
void BM_ReadHeldReference (benchmark::State& s) { readFile<true, true> (s, heldNotesFile ((int) s.range (0))); }

// 2,000 clips of 50 notes: the tree built as the editor saves it, wrapped for
// the host, unwrapped and read back as a new editor restores it.
std::vector<ClipSnapshot> stateClips()
{
    std::mt19937 rng (11);
    std::vector<ClipSnapshot> clips;
    for (int c = 0; c < 2000; ++c)
    {
        ClipSnapshot clip { c % 16 + 1, c / 16, 1, {} };
        for (int n = 0; n < 50; ++n)
            clip.notes.push_back ({ 30 + (int) (rng() % 60), (int) (rng() % 960), 30 + (int) (rng() % 450), 100 });
        clips.push_back (std::move (clip));
    }
    return clips;
}

// The song of an open window filled at once, as a restored state fills it
// (one snapshot, where adding the clips one by one would build 2,000).
void fillSong (test::EditorHarness& h, const std::vector<ClipSnapshot>& clips)
{
    h.processor.getSong().replace (DefaultTrackCount, clips, {}, {}, false);
    test::pumpMessages (1);
}

// A folder that JUCE's writer escapes: a non-ASCII letter, an ampersand.
const juce::String escapedFolder = juce::CharPointer_UTF8 ("/home/j\xc3\xbcrgen/Rock & Roll");

void stateRoundTrip (benchmark::State& state, const juce::String& folder)
{
    const auto clips = stateClips();
    BrevoraVSTProcessor processor;
    for (auto _ : state)
    {
        const auto block = ArrangementState::toBinary (16, folder, clipViewsOf (clips));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (processor.getSong().get());
    }
}

void BM_StateRoundTrip (benchmark::State& state) { stateRoundTrip (state, "/home/user/MIDI"); }
void BM_StateRoundTripEscapedFolder (benchmark::State& state) { stateRoundTrip (state, escapedFolder); }

// Reading our block the general way (as text from elsewhere is read), for
// comparison with the fast reading it takes.
void BM_StateRestoreGeneral (benchmark::State& state)
{
    const auto clips = stateClips();
    const auto block = ArrangementState::toBinary (16, escapedFolder, clipViewsOf (clips));
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    for (auto _ : state)
        benchmark::DoNotOptimize (ArrangementState::parseText (text, block.getSize() - 9));
}

void BM_StateSave (benchmark::State& state)
{
    const auto clips = stateClips();
    for (auto _ : state)
        benchmark::DoNotOptimize (ArrangementState::toBinary (16, "/home/user/MIDI", clipViewsOf (clips)));
}

void BM_StateRestore (benchmark::State& state)
{
    const auto clips = stateClips();
    const auto block = ArrangementState::toBinary (16, "/home/user/MIDI", clipViewsOf (clips));
    BrevoraVSTProcessor processor;
    for (auto _ : state)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (processor.getSong().get());
    }
}

// An editor closed (its state saved, the export written) and opened again
// (the arrangement restored and published).
void BM_EditorCloseAndReopen (benchmark::State& state)
{
    test::EditorHarness h;
    fillSong (h, stateClips());
    for (auto _ : state)
    {
        h.editor.reset();
        h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    }
}

// The same with a tree built by appending every child, the plain way (with
// the clips' controller events, where they have any), then read back.
void plainTreeRoundTrip (const std::vector<ClipSnapshot>& clips)
{
    juce::XmlElement root ("BrevoraVSTState");
    root.setAttribute ("numTracks", 16);
    root.setAttribute ("midiFolderPath", "/home/user/MIDI");
    for (const auto& clip : clips)
    {
        auto* c = root.createNewChildElement ("Clip");
        c->setAttribute ("track", clip.track);
        c->setAttribute ("startQ", clip.startQ);
        c->setAttribute ("lengthQ", clip.lengthQ);
        for (const auto& n : clip.notes)
        {
            auto* e = c->createNewChildElement ("Note");
            e->setAttribute ("pitch", n.pitch);
            e->setAttribute ("startTick", n.startTick);
            e->setAttribute ("lengthTicks", n.lengthTicks);
            e->setAttribute ("velocity", n.velocity);
        }
        for (const auto& ev : clip.controls)
            test::appendReferenceControl (*c, ev);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    const auto tree = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    const auto restored = test::referenceRead (*tree);
    benchmark::DoNotOptimize (restored);
}

void BM_StateRoundTripReference (benchmark::State& state)
{
    const auto clips = stateClips();
    for (auto _ : state)
        plainTreeRoundTrip (clips);
}

// The same 100,000 notes with 100,000 controller events beside them (50 a
// clip: a sustain pedal, a modulation sweep, pitch bends), saved and restored;
// against the plain tree holding both.
std::vector<ClipSnapshot> stateClipsWithControls()
{
    auto clips = stateClips();
    std::mt19937 rng (12);
    for (auto& clip : clips)
        for (int e = 0; e < 50; ++e)
        {
            const int lane = e % 3;
            const int tick = e * 19;
            clip.controls.push_back (lane == 0   ? ControlEvent { tick, ControlType::controlChange, 64, (int) (rng() % 2) * 127 }
                                     : lane == 1 ? ControlEvent { tick, ControlType::controlChange, 1, (int) (rng() % 128) }
                                                 : ControlEvent { tick, ControlType::pitchBend, 0, (int) (rng() % 16384) - 8192 });
        }
    return clips;
}

// The block written and read back into records: the same work as the
// reference below.
void BM_StateRoundTripWithControls (benchmark::State& state)
{
    const auto clips = stateClipsWithControls();
    for (auto _ : state)
    {
        const auto block = ArrangementState::toBinary (16, "/home/user/MIDI", clipViewsOf (clips));
        const auto read = ArrangementState::readBlock (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (read);
    }
}

// The same through the processor, which also publishes the song for playback.
void BM_StateRoundTripWithControlsThroughProcessor (benchmark::State& state)
{
    const auto clips = stateClipsWithControls();
    BrevoraVSTProcessor processor;
    for (auto _ : state)
    {
        const auto block = ArrangementState::toBinary (16, "/home/user/MIDI", clipViewsOf (clips));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (processor.getSong().get());
    }
}

void BM_StateRoundTripWithControlsReference (benchmark::State& state)
{
    const auto clips = stateClipsWithControls();
    for (auto _ : state)
        plainTreeRoundTrip (clips);
}

// The host's save with the window open, built from the published snapshot.
void BM_HostSaveWhileOpen (benchmark::State& state)
{
    test::EditorHarness h;
    fillSong (h, stateClips());
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        h.processor.getStateInformation (block);
        benchmark::DoNotOptimize (block);
    }
    arrangementOf (*h.editor).getSong().clearHistory();
}

// A small edit with the window open at 100,000 notes: one clip moved by a
// quarter and back, each move one undoable step that the window shows and
// the audio thread gets as a new snapshot.
void BM_MoveOneClipAt100000 (benchmark::State& state)
{
    test::EditorHarness h;
    fillSong (h, stateClips());
    auto& song = arrangementOf (*h.editor).getSong();
    // The last clip (track 16, quarter 124) has free quarters after it.
    const auto last = song.get()->clips.back();
    bool right = true;
    const auto firstVersion = song.version();
    for (auto _ : state)
    {
        const ArrangementRules::Placement to { last->id, last->record.track, last->record.startQ + (right ? 1 : 0), 1 };
        if (!SongCommands (song).placeClips ("Move clip", { to }))
            state.SkipWithError ("the move was refused");
        right = !right;
    }
    state.counters["versions/iteration"] = (double) (song.version() - firstVersion) / (double) state.iterations();
    song.clearHistory();
}

// Resident memory taken by 100,000 notes with the window open, read from
// the kernel before and after (one run: the allocator keeps what it frees).
long residentKiB()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

void BM_WindowOpenMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto clips = stateClips();
        const auto before = residentKiB();
        test::EditorHarness h;
        fillSong (h, clips);
        state.counters["residentMiB"] = (double) (residentKiB() - before) / 1024.0;
    }
}
} // namespace

BENCHMARK (BM_MoveOneClipAt100000)->Name ("SongEdit/MoveOneClip/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WindowOpenMemory)->Name ("WindowOpenMemory/100000")->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK (BM_ReadFromAlone)->Name ("MidiReadVsParse/Reference/1000000")->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadChords)->Name ("MidiReadVsParse/Ours/1000000")->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadChordsReference)->Name ("MidiReadChords/Reference/1000000")->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadChords)->Name ("MidiReadChords/Ours/1000000")->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadChordsWithTiming)->Name ("MidiReadChords/OursWithTiming/1000000")->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadHeldReference)->Name ("MidiReadHeldNotes/Reference/1000000")->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadHeld)->Name ("MidiReadHeldNotes/Ours/1000000")->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRoundTripReference)->Name ("StateSaveRestore/Reference/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRoundTrip)->Name ("StateSaveRestore/Ours/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRoundTripWithControlsReference)->Name ("StateSaveRestoreWithControls/Reference/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRoundTripWithControls)->Name ("StateSaveRestoreWithControls/Ours/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRoundTripWithControlsThroughProcessor)
    ->Name ("StateSaveRestoreWithControlsThroughProcessor/100000")
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRoundTripEscapedFolder)->Name ("StateSaveRestoreEscapedFolder/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRestoreGeneral)->Name ("StateRestoreGeneralReading/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateSave)->Name ("StateSave/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRestore)->Name ("StateRestore/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorCloseAndReopen)->Name ("EditorCloseAndReopen/100000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HostSaveWhileOpen)->Name ("HostSaveWhileOpen/100000")->Unit (benchmark::kMillisecond);
