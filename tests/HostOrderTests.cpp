// Seeded sequences of host calls against the plug-in in this process: the
// host's state calls on the message thread and on a second thread, windows
// opened and closed, the user's edits as commands and as mouse gestures, and an
// audio thread playing, stopping, seeking and looping all along. After every
// step the state the host gets must be what the reference model holds.
//
// BREVORA_HOST_ORDERS=n runs n sequences instead of 1,000;
// BREVORA_HOST_ORDERS_SEED=s starts from another seed.

#include "EditorTestSupport.h"
#include "HeapCounter.h"
#include "HostOrderDrivers.h"
#include "HostOrderModel.h"
#include "pianoroll/PianoRollComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

using namespace brevora;
using namespace brevora::test;
namespace ho = brevora::hostorder;

namespace
{
using namespace std::chrono_literals;

// Everything the message queue holds now (asynchronous updates of the
// window), without waiting for more.
void drainMessages()
{
    for (int i = 0; i < 10000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Counts the audio thread's heap calls during its blocks.
struct HeapMarker
{
    static void begin() { countHeapCallsOnThisThread (true); }
    static void end() { countHeapCallsOnThisThread (false); }
};

// A sequence run against a new plug-in; the first fault found, if any.
class SequenceRun
{
public:
    SequenceRun (const ho::Sequence& stepsIn, const juce::String& folderIn)
        : steps (stepsIn)
        , folder (folderIn)
        , model (MidiManager::defaultFolder().getFullPathName())
    {
        heapCalls = 0;
    }

    ~SequenceRun()
    {
        editor.reset();
        drainMessages();
    }

    std::optional<std::string> go (ho::Watchdog& watchdog)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            watchdog.arm ("step " + std::to_string (i) + " (" + steps[i].text() + ") of\n" + textOf (steps), 120s);
            const auto began = juce::Time::getMillisecondCounterHiRes();
            auto fault = step (steps[i]);
            timeByOp[(size_t) steps[i].op] += juce::Time::getMillisecondCounterHiRes() - began;
            const auto checked = juce::Time::getMillisecondCounterHiRes();
            if (!fault)
                fault = checkState();
            timeByOp[0] += juce::Time::getMillisecondCounterHiRes() - checked;
            if (!fault && heapCalls.load() != 0)
                fault = "the audio thread used the heap " + std::to_string (heapCalls.load()) + " times";
            watchdog.disarm();
            if (fault)
                return "step " + std::to_string (i) + " (" + steps[i].text() + "): " + *fault;
        }
        // Closing the last window and stopping the host leave the same song.
        closeWindow (model);
        if (auto fault = audio.stopAndListen())
            return "at the end: " + *fault;
        return checkState();
    }

    // Milliseconds spent in each kind of step, over every run.
    static inline std::array<double, std::size (ho::opNames)> timeByOp {};

    static std::string textOf (const ho::Sequence& sequence)
    {
        std::string text;
        for (const auto& s : sequence)
            text += s.text() + "\n";
        return text;
    }

private:
    const ho::Sequence& steps;
    juce::String folder;
    BrevoraVSTProcessor processor;
    ho::AudioThread<HeapMarker> audio { processor };
    ho::HostThread host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ho::Model model;
    // The state last read, to spare parsing a large state again when it has
    // not changed.
    juce::MemoryBlock lastRead;
    std::optional<ho::SongModel> lastParsed;
    std::optional<uint64_t> lastPassed; // the model's generation the last block passed

    BrevoraVSTEditor* window() const { return dynamic_cast<BrevoraVSTEditor*> (editor.get()); }

    std::optional<std::string> checkBlock (const ho::Model& m, const juce::MemoryBlock& got)
    {
        if (got.isEmpty())
            return m.check (got);
        if (got.getSize() != lastRead.getSize() || got != lastRead)
        {
            lastRead = got;
            lastParsed = ho::Model::read (got);
            lastPassed.reset();
        }
        else if (lastPassed == m.generation())
            return std::nullopt; // the same block, checked against the same expectations
        auto fault = m.check (got, &lastParsed);
        if (!fault)
            lastPassed = m.generation();
        return fault;
    }

    std::optional<std::string> checkState()
    {
        juce::MemoryBlock got;
        processor.getStateInformation (got);
        return checkBlock (model, got);
    }

    //==========================================================================
    std::optional<std::string> step (const ho::Step& s)
    {
        if (s.onHostThread)
            return concurrent (s);
        drainMessages();
        switch (s.op)
        {
            case ho::Op::setState:
            {
                const auto in = ho::handIn (s.a, s.b, folder);
                processor.setStateInformation (in.block.getData(), (int) in.block.getSize());
                model.handIn (in);
                return std::nullopt;
            }
            case ho::Op::getState:
                return checkState();
            case ho::Op::prepare:
                audio.prepare (s);
                return std::nullopt;
            case ho::Op::play:
            case ho::Op::seek:
            case ho::Op::hostLoop:
                audio.play (s);
                return std::nullopt;
            case ho::Op::stop:
                return audio.stopAndListen();
            case ho::Op::none:
            case ho::Op::openEditor:
            case ho::Op::closeEditor:
            case ho::Op::openClose:
            case ho::Op::command:
            case ho::Op::gesture:
            case ho::Op::undo:
            case ho::Op::redo:
                break;
        }
        return onMessageThread (s, s.op, model);
    }

    // A step of the message thread. With `m` the model it is checked
    // against; a step run beside a host call decides on copies. Beside a
    // state coming in, an edit or an undo may find the song replaced and
    // do nothing: `raced` lets it.
    std::optional<std::string> onMessageThread (const ho::Step& s, ho::Op op, ho::Model& m, bool raced = false)
    {
        switch (op)
        {
            case ho::Op::openEditor:
                if (editor == nullptr)
                    editor.reset (processor.createEditorIfNeeded());
                return std::nullopt;
            case ho::Op::closeEditor:
                closeWindow (m);
                return std::nullopt;
            case ho::Op::openClose:
                if (editor == nullptr)
                {
                    // Opened and closed before the message loop turns.
                    editor.reset (processor.createEditorIfNeeded());
                    closeWindow (m);
                }
                return std::nullopt;
            case ho::Op::command:
            {
                const auto edit = ho::planCommand (m.song(), s.a, s.b, s.c);
                const bool done = perform (edit, *processor.getSong().get());
                const bool expected = m.apply (edit);
                if (done != expected && !raced)
                    return "the edit " + edit.text() + (done ? " was made, where it changes nothing" : " was refused");
                return std::nullopt;
            }
            case ho::Op::gesture:
                return gesture (s, m);
            case ho::Op::undo:
            case ho::Op::redo:
            {
                const bool forward = op == ho::Op::redo;
                auto* w = window();
                bool done = false;
                if (w != nullptr && (s.c & 1) != 0)
                {
                    // The window's button, when it offers the step.
                    auto& button = forward ? parts (*w).redoButton : parts (*w).undoButton;
                    const bool offered = button.isEnabled();
                    const bool expected = forward ? m.canRedo() : m.canUndo();
                    if (offered != expected && !raced)
                        return std::string (forward ? "redo" : "undo") + " is " + (offered ? "offered" : "not offered") +
                               " where the history " + (expected ? "has a step" : "has none");
                    if (offered)
                    {
                        const auto before = processor.getSong().version();
                        button.triggerClick();
                        drainMessages();
                        done = processor.getSong().version() != before;
                    }
                }
                else
                    done = forward ? processor.getSong().redo() : processor.getSong().undo();
                const bool expected = forward ? m.redo() : m.undo();
                if (done != expected && !raced)
                    return std::string (forward ? "redo" : "undo") + (done ? " moved where the history is empty" : " did nothing");
                return std::nullopt;
            }
            case ho::Op::none:
            case ho::Op::setState:
            case ho::Op::getState:
            case ho::Op::prepare:
            case ho::Op::play:
            case ho::Op::stop:
            case ho::Op::seek:
            case ho::Op::hostLoop:
                break;
        }
        return std::nullopt;
    }

    // Closes the window, telling the model whether it showed the song as it
    // is (a state that came in since the message loop last turned is not).
    void closeWindow (ho::Model& m)
    {
        if (editor == nullptr)
            return;
        const bool showedLatest = arrangementOf (*window()).shownSong().version == processor.getSong().version();
        editor.reset();
        m.editorClosed (showedLatest);
    }

    // A command as the user's tools make it, on the clips of the song `a`.
    bool perform (const ho::Edit& e, const Arrangement& a)
    {
        auto& song = processor.getSong();
        SongCommands commands (song);
        std::optional<uint64_t> id;
        for (const auto& clip : a.clips)
            if (clip->record.track == e.target.track && clip->record.startQ == e.target.startQ)
                id = clip->id;
        auto notesOf = [] (const ho::Clip& c)
        {
            std::vector<MidiNote> notes;
            for (const auto& n : c.notes)
                notes.push_back ({ n.pitch, n.start, n.length, n.velocity });
            return notes;
        };
        using K = ho::Edit::Kind;
        switch (e.kind)
        {
            case K::addClip:
                return commands.addClip ({ e.result.track, e.result.startQ, e.result.lengthQ, notesOf (e.result), e.result.muted })
                    .has_value();
            case K::removeClip:
                return id && commands.removeClips ({ *id });
            case K::moveClip:
                return id && commands.placeClips ("Move clip", { { *id, e.result.track, e.result.startQ, e.result.lengthQ } });
            case K::muteClip:
                return id && commands.setClipMuted (*id, e.result.muted);
            case K::setNotes:
                return id && commands.replaceClipNotes (*id, notesOf (e.result));
            case K::setControls:
            {
                std::vector<ControlEvent> controls;
                for (const auto& k : e.result.controls)
                    controls.push_back ({ k.tick,
                                          k.type == "pitchBend"  ? ControlType::pitchBend
                                          : k.type == "pressure" ? ControlType::channelPressure
                                                                 : ControlType::controlChange,
                                          k.number,
                                          k.value });
                return id && commands.replaceClipContent (*id, notesOf (e.result), std::move (controls));
            }
            case K::addTrack:
                return commands.addTrack();
            case K::removeTrack:
                return commands.removeTrack();
            case K::trackMute:
                return commands.toggleTrackMute (e.track);
            case K::trackSolo:
                return commands.toggleTrackSolo (e.track);
            case K::loop:
            {
                const auto before = song.version();
                song.setLoop ({ e.loopStart, e.loopEnd, e.loopOn });
                return song.version() != before;
            }
            case K::hostSync:
            {
                const auto before = song.version();
                song.setHostSync (e.sync);
                return song.version() != before;
            }
            case K::none:
            case K::drawClip:
            case K::drawNote:
                break;
        }
        return false;
    }

    //==========================================================================
    // The user's mouse in the window: a clip drawn in the arrangement, or a
    // note drawn in a clip's piano roll.
    std::optional<std::string> gesture (const ho::Step& s, ho::Model& m)
    {
        auto* w = window();
        if (w == nullptr)
            return std::nullopt;
        const auto& song = m.song();
        ho::Edit e;
        const auto grid = parts (*w).gridArea;
        const int quartersShown = arrangementOf (*w).quartersVisible();
        auto xOfQuarter = [&] (int q) { return grid.getX() + q * grid.getWidth() / quartersShown - parts (*w).scrollOffset + 1; };
        const int kind = song.clips.empty() ? 0 : (int) (s.a % 3);
        if (kind == 2)
        {
            // A clip selected with the select tool and deleted with the
            // Delete key, when its lane is on screen.
            const auto& target = song.clips[s.b % song.clips.size()];
            const int lane = target.track - 1;
            if (lane < 0 || 50 * lane + 50 > grid.getHeight() || target.startQ >= quartersShown - 1)
                return std::nullopt;
            const juce::Point<int> at { xOfQuarter (target.startQ) + 1, grid.getY() + 50 * lane + 25 };
            // An open piano roll takes the keys: it is closed first, with
            // its close button.
            if (parts (*w).pianoRoll != nullptr && parts (*w).pianoRoll->isVisible())
                probe (*parts (*w).pianoRoll).closeButton.onClick();
            arrangementOf (*w).setTool (EditTool::Select);
            arrangementOf (*w).mouseDown (mouseEventFor (*w, at));
            arrangementOf (*w).mouseUp (mouseEventFor (*w, at));
            w->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
            e.kind = ho::Edit::Kind::removeClip;
            e.target = target;
        }
        else if (kind == 0)
        {
            // The draw tool, pressed and released on a free quarter: a clip
            // of one quarter on that lane's track.
            const int lanes = std::min (std::min (song.numTracks, grid.getHeight() / 50), ho::MaxTracks);
            const int quarters = arrangementOf (*w).quartersVisible() - 1;
            if (lanes <= 0 || quarters <= 0)
                return std::nullopt;
            const int lane = (int) (s.b % (uint32_t) lanes);
            const auto start = song.freeStart (lane + 1, (int) (s.c % (uint32_t) quarters), 1);
            if (!start || *start >= quarters)
                return std::nullopt;
            e.kind = ho::Edit::Kind::drawClip;
            e.result = { lane + 1, *start, 1, false, {} };
            arrangementOf (*w).setTool (EditTool::Draw);
            const juce::Point<int> at { xOfQuarter (*start), grid.getY() + 50 * lane + 25 };
            arrangementOf (*w).mouseDown (mouseEventFor (*w, at));
            arrangementOf (*w).mouseUp (mouseEventFor (*w, at));
        }
        else
        {
            // A note drawn with the piano roll's draw tool on a free grid step
            // of a clip.
            const auto& target = song.clips[s.b % song.clips.size()];
            ClipComponent* component = nullptr;
            for (auto& c : parts (*w).clips)
                if (c->track() == target.track && c->startQ() == target.startQ)
                    component = &*c;
            if (component == nullptr)
                return "the window shows no clip on track " + std::to_string (target.track) + " at " + std::to_string (target.startQ);
            // (No turn of the message loop here: beside a state coming in, the
            // window must not catch up with it in the middle of the gesture.)
            rollsOf (*w).open (component);
            auto& roll = *parts (*w).pianoRoll;
            auto r = probe (roll);
            r.currentTool = PianoRollTool::Draw;
            const int step = roll.getGridTicks();
            const int gridSteps = target.lengthQ * 960 / step;
            const int tick = (int) (s.c % (uint32_t) std::max (1, gridSteps - 1)) * step;
            // A pitch on screen with no note over that tick.
            const float k = 12.0f * r.zoomY;
            const int top = 108 - (int) std::ceil (r.scrollY / k), rows = (int) ((float) r.gridArea.getHeight() / k) - 1;
            std::optional<int> pitch;
            for (int i = 0; i < rows && !pitch; ++i)
            {
                const int p = top - (int) ((s.a / 2 + (uint32_t) i) % (uint32_t) std::max (1, rows));
                const bool taken =
                    std::any_of (target.notes.begin(),
                                 target.notes.end(),
                                 [&] (const ho::Note& n) { return n.pitch == p && n.start <= tick + step && tick <= n.start + n.length; });
                if (p >= 0 && p <= 127 && !taken)
                    pitch = p;
            }
            if (!pitch)
                return std::nullopt;
            const juce::Point<int> at { (int) std::floor (roll.geometry().xOfTick (tick)) + 1,
                                        r.gridArea.getY() + (int) ((float) (108 - *pitch) * k + k / 2 - r.scrollY) };
            if (!r.gridArea.contains (at))
                return std::nullopt;
            e.kind = ho::Edit::Kind::drawNote;
            e.target = e.result = target;
            e.result.notes.push_back ({ *pitch, tick, step, PianoRollComponent::DefaultVelocity });
            roll.mouseDown (mouseEventFor (roll, at));
            roll.mouseUp (mouseEventFor (roll, at));
        }
        drainMessages();
        if (!m.apply (e))
            return "the model refused the gesture " + e.text();
        return std::nullopt;
    }

    //==========================================================================
    // A host call on the second thread, maybe with a step of the message
    // thread at the same time. The model allows either order of the two.
    std::optional<std::string> concurrent (const ho::Step& s)
    {
        drainMessages();
        const auto before = processor.getSong().get();
        if (s.op == ho::Op::setState)
        {
            const auto in = ho::handIn (s.a, s.b, folder);
            host.post ([&] { processor.setStateInformation (in.block.getData(), (int) in.block.getSize()); });
            // Set last: whatever the window did is replaced by what came in.
            auto setLast = model;
            // Set first: a command that names no clip still applies after it
            // (one that names a clip finds none: the song's clips are new).
            auto setFirst = model;
            setFirst.handIn (in);
            std::optional<std::string> fault;
            if (s.alongside != ho::Op::none)
            {
                if (s.alongside == ho::Op::command)
                {
                    const auto edit = ho::planCommand (model.song(), s.a, s.b, s.c);
                    perform (edit, *before);
                    setLast.apply (edit);
                    const bool namesClip = edit.kind == ho::Edit::Kind::removeClip || edit.kind == ho::Edit::Kind::moveClip ||
                                           edit.kind == ho::Edit::Kind::muteClip || edit.kind == ho::Edit::Kind::setNotes ||
                                           edit.kind == ho::Edit::Kind::setControls;
                    if (!namesClip)
                        setFirst.apply (edit);
                }
                else
                {
                    // A window opened after the state came in shows it; one
                    // open before has not shown it when it closes.
                    const bool opensWindow = s.alongside == ho::Op::openClose && editor == nullptr;
                    auto scratch = model;
                    fault = onMessageThread (s, s.alongside, scratch, true);
                    setLast = scratch;
                    if (opensWindow)
                        setFirst.editorClosed (true);
                }
            }
            host.wait();
            setLast.handIn (in);
            if (fault)
                return fault;
            juce::MemoryBlock got;
            processor.getStateInformation (got);
            const auto first = checkBlock (setFirst, got), last = checkBlock (setLast, got);
            if (!last)
                model = setLast;
            else if (!first)
                model = setFirst;
            else
                return "after a state came in beside " + std::string (ho::opNames[(int) s.alongside]) + ": " + *last;
            return std::nullopt;
        }

        // The host asks for the state while the message thread goes on.
        juce::MemoryBlock got;
        host.post ([&] { processor.getStateInformation (got); });
        const auto earlier = model;
        std::optional<std::string> fault;
        if (s.alongside != ho::Op::none)
            fault = onMessageThread (s, s.alongside, model);
        host.wait();
        if (fault)
            return fault;
        const auto asBefore = checkBlock (earlier, got), asAfter = checkBlock (model, got);
        if (asBefore && asAfter)
            return "the host got a state that is neither before nor after " + std::string (ho::opNames[(int) s.alongside]) + ": " +
                   *asAfter;
        return std::nullopt;
    }
};

// The shortest part of a failing sequence that still fails: steps are taken
// out in halves, then quarters, down to one at a time. A step that fails only
// by chance (two threads' timing) is tried three times.
ho::Sequence shrink (ho::Sequence failing, const juce::String& folder, ho::Watchdog& watchdog)
{
    auto fails = [&] (const ho::Sequence& candidate)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (SequenceRun (candidate, folder).go (watchdog))
                return true;
        return false;
    };
    for (size_t chunk = failing.size() / 2; chunk >= 1; chunk /= 2)
    {
        for (size_t from = 0; from + chunk <= failing.size();)
        {
            auto candidate = failing;
            candidate.erase (candidate.begin() + (long) from, candidate.begin() + (long) (from + chunk));
            if (!candidate.empty() && fails (candidate))
                failing = std::move (candidate);
            else
                from += chunk;
        }
        if (chunk == 1)
            break;
    }
    return failing;
}

int sequencesToRun()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BREVORA_HOST_ORDERS", {});
    return text.isNotEmpty() ? std::max (1, text.getIntValue()) : 1000;
}

uint64_t firstSeed()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BREVORA_HOST_ORDERS_SEED", {});
    return text.isNotEmpty() ? (uint64_t) text.getLargeIntValue() : 1;
}

struct Folder
{
    juce::TemporaryFile dir;
    Folder() { dir.getFile().createDirectory(); }
    ~Folder() { dir.getFile().deleteRecursively(); }
    juce::String path() const { return dir.getFile().getFullPathName(); }
};
} // namespace

// Every sequence of the seeded set passes; a failing one is shrunk, printed
// and written out to be kept in tests/hostorders.
TEST (HostOrders, SeededSequencesKeepWhatTheUserMadeAndWhatTheHostHandedIn)
{
    Folder folder;
    ho::Watchdog watchdog;
    const int count = sequencesToRun();
    const auto seed = firstSeed();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int failures = 0;
    for (int i = 0; i < count && failures < 3; ++i)
    {
        const auto steps = ho::generate (seed + (uint64_t) i, 200);
        const auto fault = SequenceRun (steps, folder.path()).go (watchdog);
        if (!fault)
            continue;
        ++failures;
        const auto shortest = shrink (steps, folder.path(), watchdog);
        const auto keep = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("brevora-host-order-" + juce::String ((juce::int64) (seed + (uint64_t) i)) + ".txt");
        keep.replaceWithText (SequenceRun::textOf (shortest));
        const auto shortFault = SequenceRun (shortest, folder.path()).go (watchdog);
        ADD_FAILURE() << "sequence " << seed + (uint64_t) i << " failed: " << *fault << "\nshrunk to " << shortest.size()
                      << " steps (kept in " << keep.getFullPathName() << "):\n"
                      << SequenceRun::textOf (shortest) << "which fails with: " << shortFault.value_or ("(passed on this try)");
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::cout << count << " host call sequences from seed " << seed << " in " << seconds << " s; ms by step:";
    for (size_t op = 0; op < std::size (ho::opNames); ++op)
        std::cout << " " << (op == 0 ? "checks" : ho::opNames[op]) << " " << (int) SequenceRun::timeByOp[op];
    std::cout << std::endl;
}

// Every sequence that once failed, shrunk and kept, passes.
TEST (HostOrders, KeptSequencesPass)
{
    Folder folder;
    ho::Watchdog watchdog;
    const auto dir = juce::File (BREVORA_HOST_ORDERS_DIR);
    auto files = dir.findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_FALSE (files.isEmpty()) << "no kept sequences in " << dir.getFullPathName();
    for (const auto& file : files)
    {
        ho::Sequence steps;
        juce::StringArray lines;
        file.readLines (lines);
        for (const auto& line : lines)
            if (line.trim().isNotEmpty() && !line.startsWith ("#"))
            {
                const auto step = ho::Step::parse (line.toStdString());
                ASSERT_TRUE (step.has_value()) << file.getFileName() << ": " << line;
                steps.push_back (*step);
            }
        const auto fault = SequenceRun (steps, folder.path()).go (watchdog);
        EXPECT_FALSE (fault.has_value()) << file.getFileName() << ": " << fault.value_or ("");
    }
}

// The model itself: its text form reads back, and it tells a wrong state from
// the right one.
TEST (HostOrders, StepsReadBackFromTheirText)
{
    for (uint64_t seed = 1; seed < 50; ++seed)
    {
        for (const auto& step : ho::generate (seed, 200))
        {
            const auto back = ho::Step::parse (step.text());
            ASSERT_TRUE (back.has_value()) << step.text();
            EXPECT_EQ (back->text(), step.text());
        }
    }
}

TEST (HostOrders, TheModelTellsAWrongStateFromTheRightOne)
{
    ho::Model model ("");
    ho::Random r (7);
    const auto song = ho::randomSong (r, 40, {});
    const auto in = ho::HandedIn { ho::toBlock (song), song };
    model.handIn (in);
    EXPECT_FALSE (model.check (in.block).has_value());

    // After an edit the bytes handed in no longer do.
    ho::Edit add;
    add.kind = ho::Edit::Kind::addTrack;
    if (song.numTracks >= ho::MaxTracks)
        add.kind = ho::Edit::Kind::removeTrack;
    ASSERT_TRUE (model.apply (add));
    EXPECT_TRUE (model.check (in.block).has_value());
    auto edited = model.song();
    EXPECT_FALSE (model.check (ho::toBlock (edited)).has_value());

    // A note moved by one tick is found.
    if (!edited.clips.empty() && !edited.clips[0].notes.empty())
    {
        ++edited.clips[0].notes[0].start;
        EXPECT_TRUE (model.check (ho::toBlock (edited)).has_value());
    }

    // Undo gives back the song handed in, in content.
    ASSERT_TRUE (model.undo());
    EXPECT_FALSE (model.check (ho::toBlock (song.sorted())).has_value());
    EXPECT_FALSE (model.undo());
}
