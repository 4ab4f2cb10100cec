#pragma once

#include "engine/RecordedInput.h"
#include "engine/Song.h"
#include "engine/StepChords.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace brevora
{
// Builds takes from what the audio thread queued and puts them into the song
// (the message thread, or whoever holds the processor's recording lock).
// Notes and controller events go to the armed track they were played for: into
// the clip there that covers where they start, otherwise into a clip of the
// take's own, begun at the bar of its first event and grown bar by bar, never
// over another clip. What is recorded is committed as it comes (the take can
// be seen and heard while it goes on), all of it one undo step.
class TakeRecorder
{
public:
    explicit TakeRecorder (Song& song);

    // Items from the queue, in order. `nowSeconds` is the caller's clock.
    void take (const std::vector<RecordedInput>& items, double nowSeconds);
    // Puts what has been recorded since the last commit into the song: when
    // forced, or once enough time has passed since the last commit.
    void commit (double nowSeconds, bool force);

    // A song handed in replaces what the take held: it is not recorded into.
    void abandon();

    // Events that had no place: past the timeline's end, or beyond what an
    // arrangement holds.
    uint32_t droppedEvents() const noexcept { return dropped; }

    // Step input: the chords played while stopped, complete since last asked.
    std::vector<StepChords::Chord> takeChords() { return std::exchange (readyChords, {}); }

    // The least time between two commits while a take goes on.
    static constexpr double CommitSeconds = 0.2;
    static constexpr const char* UndoName = "Record";

private:
    struct Held
    {
        bool down = false;
        int track = 1;
        int64_t startTick = 0;
        int velocity = 100;
    };
    struct RecordedNote
    {
        int track = 1;
        int64_t startTick = 0, endTick = 0;
        int pitch = 60, velocity = 100;
    };
    struct RecordedControl
    {
        int track = 1;
        int64_t tick = 0;
        ControlEvent event;
    };

    Song& song;
    bool takeOpen = false;
    uint64_t takeKey = 0;
    uint64_t nextTakeKey = 1;
    std::set<uint64_t> takeClips;                            // clips the take made: these grow
    std::array<std::array<Held, 128>, MidiChannels> held {}; // by input channel and pitch
    int numHeld = 0;
    std::vector<RecordedNote> notes;
    std::vector<RecordedControl> controls;
    double lastCommit = 0.0;
    double lastCommitCost = 0.0; // seconds the last commit took
    uint32_t dropped = 0;
    StepChords chords;
    std::vector<StepChords::Chord> readyChords;

    void open();
    // Ends the held notes of one track (0 for all of them) at `tick`.
    void endHeld (int64_t tick, int track = 0);
    void event (const RecordedInput& item);
    static int64_t tickOf (double positionQ) noexcept;
};
} // namespace brevora
