#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/BlockTimeline.h"
#include "engine/ControllerChase.h"
#include "engine/MidiInputRouter.h"
#include "engine/MidiRouting.h"
#include "engine/NotePreview.h"
#include "engine/PlaybackSnapshotSlot.h"
#include "engine/SoundingNotes.h"
#include "engine/TimeSignature.h"
#include "engine/TransportState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

namespace brevora
{
// What a block learns from the host's play head.
struct HostPosition
{
    std::optional<double> bpm;
    bool isPlaying = false;
    std::optional<double> timeInSeconds;
    std::optional<int64_t> timeInSamples; // the host's sample clock at the block's start
    std::optional<double> ppqPosition;    // the musical position in quarter notes
    bool isLooping = false;
    std::optional<std::pair<double, double>> loopPointsQ; // start and end, in quarter notes
    std::optional<TimeSignature> meter;                   // when the host tells one we can show

    static std::optional<HostPosition> fromPlayHead (juce::AudioPlayHead* playHead);
};

// How a block of the host's transport follows the one before it.
enum class HostContinuity
{
    exact,      // it continues the last block, give or take the host's rounding
    reanchored, // it continues it, but the song moved on differently (a tempo change inside the last block)
    jump        // a start, a seek, a loop: what sounds ends
};

// Everything the audio thread touches, owned by the processor so that it
// outlives every editor: the transport's values, the published arrangement,
// the router and the table of sounding notes. The editor attaches itself when
// it opens and withdraws before it is destroyed.
class PlaybackEngine
{
public:
    PlaybackEngine() = default;

    // Message thread.
    void attachEditor() noexcept;
    // Withdraws the editor. Its arrangement stays published while the host's
    // transport drives playback (it is what the editor has just saved);
    // otherwise nothing is played until an editor attaches again.
    void detachEditor();
    bool isEditorAttached() const noexcept { return editorAttached.load(); }

    // Any thread. With host sync on, the arrangement plays exactly while the
    // host plays, at the host's musical position and tempo, editor or not;
    // the plug-in's own transport then only previews while the host is stopped.
    void setHostSync (bool shouldFollowHost) noexcept { hostSync = shouldFollowHost; }
    bool isHostSync() const noexcept { return hostSync.load(); }
    // Whether the host's transport played at the last block (any thread).
    bool isFollowingHost() const noexcept { return hostPlaying.load (std::memory_order_relaxed); }
    void publish (std::unique_ptr<PlaybackSnapshot> snapshot) { snapshots.publish (std::move (snapshot)); }
    void reclaimSnapshots() { snapshots.reclaim(); }

    TransportState& getTransport() noexcept { return transport; }
    // What the user draws, played to the MIDI output (message thread asks).
    NotePreview& getPreview() noexcept { return preview; }
    PlaybackSnapshotSlot& getSnapshots() noexcept { return snapshots; }

    // Message thread, while no block runs (the host's releaseResources): the
    // receiving side may have been reset. The next block puts the
    // controllers back where the song has them if it plays on; a stopped one
    // puts them to rest anyway.
    void resourcesReleased() noexcept { controllersLost.store (true, std::memory_order_relaxed); }

    // The MIDI input's way to the record queue and the output.
    MidiInputRouter& getInput() noexcept { return input; }
    const MidiInputRouter& getInput() const noexcept { return input; }
    // Audio thread, before the host's buffer is cleared: the block's input.
    void captureInput (const juce::MidiBuffer& incoming) noexcept { input.capture (incoming); }

    // Audio thread: produces the block's MIDI into `midi`, which the caller has
    // cleared, with the input captured before played through where a track is
    // armed. Never locks, allocates or waits.
    void process (juce::MidiBuffer& midi, int numSamples, double sampleRate, const std::optional<HostPosition>& host) noexcept;

    // The meter the host told last (any thread); nothing before it told one.
    std::optional<TimeSignature> getHostMeter() const noexcept;

private:
    TransportState transport;
    PlaybackSnapshotSlot snapshots;
    MidiRouting router;
    std::atomic<bool> editorAttached { false };
    std::atomic<bool> hostSync { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> controllersLost { false };
    std::atomic<uint32_t> hostMeter { 0 }; // numerator << 8 | denominator; 0 for none

    NotePreview preview;
    MidiInputRouter input;
    BlockTimeline timeline; // the block's windows, for placing the input

    // The coarsest rounding of a musical position a host is known to hand
    // over: Ardour 7 gives VST3 plug-ins whole 1/1920 quarters (about 15
    // samples at 100 bpm); others round to a sample. A whole tick (twice that
    // step) allows for truncation as well as rounding to the nearest.
    static constexpr double HostRoundingQ = 1.0 / TicksPerQuarter;
    // How far a host's position may drift from its own tempo between two
    // blocks whose sample clock continues, and still be the same roll.
    static constexpr double HostDriftQ = 1.0 / 32.0;
    // Whether a position is one a host rounded: a whole 1/1920 quarter, give
    // or take the noise of a float beat within a bar (LV2). Any other position
    // is the host's exact one.
    static bool isRoundedPosition (double positionQ) noexcept;

    // Audio thread only.
    SoundingNotes sounding;
    ControllerChase controllers;
    // Each channel's controller events as last seen (ChaseTable signatures):
    // when a new arrangement changes them while playing (a clip added under
    // the playhead, a track muted, unmuted or soloed), that channel is
    // chased at the next window's start.
    std::array<uint64_t, MidiChannels> chaseSignatures {};
    uint16_t channelsToChase = 0;
    uint64_t lastGeneration = 0;
    double expectedStartQ = 0.0;
    bool hasExpectedStart = false;
    // Where the host's sample clock should be at the next block, and the last
    // block's tempo (quarters a sample) and length: what tells a tempo change
    // inside a block from a seek.
    std::optional<int64_t> expectedSample;
    double lastQps = 0.0;
    int lastBlockSamples = 0;
    // After a tempo change inside a block, a host that rounds its positions
    // has told where it went on only within its rounding. While its tempo
    // stays, the positions it tells next narrow that down: the offsets of
    // each from the window's own count since (their lowest and highest), and
    // the correction made so far, halfway between them.
    bool refiningAnchor = false;
    double anchorOffsetLow = 0.0, anchorOffsetHigh = 0.0, anchorCorrection = 0.0;
    bool followingHost = false;   // the previous block played the host's window
    bool jumpAtNextBlock = false; // the previous block ended exactly on the loop's end
    // What each channel was last told to play (instrument menu ids), and
    // whether it was ever told anything: playback leaves a channel that only
    // ever plays Piano alone, a preview tells it once.
    std::array<uint8_t, MidiChannels> sentInstruments = PlaybackSnapshot::pianoOnEveryChannel();
    std::array<bool, MidiChannels> toldInstrument {};

    void processPlayback (juce::MidiBuffer& midi,
                          int numSamples,
                          double sampleRate,
                          const std::optional<HostPosition>& host,
                          const PlaybackSnapshot* snapshot) noexcept;
    // Before a preview's first note on a channel, and after its instrument
    // changed, the channel is told its track's instrument.
    void selectInstrumentForPreview (juce::MidiBuffer& midi, int channel, const PlaybackSnapshot* snapshot) noexcept;
    void sendInstrument (juce::MidiBuffer& midi, int sample, size_t channelIndex, uint8_t id) noexcept;
    void followHost (
        juce::MidiBuffer& midi, int numSamples, double sampleRate, const HostPosition& host, const PlaybackSnapshot* snapshot) noexcept;
    HostContinuity classifyHostBlock (double hostStartQ, double qps, const std::optional<int64_t>& hostSample) const noexcept;
    void endNotesOfChangedArrangement (juce::MidiBuffer& midi, const PlaybackSnapshot* snapshot) noexcept;
    void forgetContinuity (juce::MidiBuffer& midi) noexcept;
    // Where a window starting at startQ begins: exactly where the previous one
    // ended when it continues it within a sample (so that no event on the
    // boundary is sent twice or lost); otherwise at startQ, after ending what
    // sounds (a seek, a rewind, a loop jump).
    double continueOrJump (double startQ, double qps, juce::MidiBuffer& midi, const PlaybackSnapshot* snapshot) noexcept;
    // After a start or a jump every channel gets its instrument (a channel
    // that was never told anything but Piano gets nothing); while playing on,
    // only channels whose instrument changed.
    void selectInstruments (juce::MidiBuffer& midi, int sample, const PlaybackSnapshot* snapshot, bool onlyChanged) noexcept;
    // Routes [startQ, startQ + numSamples * qps) of the own transport,
    // jumping from the loop's end to its start where the window reaches it.
    // Returns where the next block continues.
    double routeLooping (juce::MidiBuffer& midi,
                         double startQ,
                         double qps,
                         int numSamples,
                         TransportState::Loop loop,
                         const PlaybackSnapshot* snapshot) noexcept;
    // Routes a window and notes it on the block's timeline.
    void playWindow (juce::MidiBuffer& midi, const MidiRouting::Window& window, const PlaybackSnapshot* snapshot) noexcept;
    // Ends what sounds at a jump to positionQ, at `sample`, and sets every
    // channel's instrument and controllers as the song has them there.
    void jumpTo (juce::MidiBuffer& midi, int sample, double positionQ, const PlaybackSnapshot* snapshot) noexcept;
    // Chases the channels whose controllers changed, at a window that goes on
    // from the last one without a jump.
    void chaseChangedChannels (juce::MidiBuffer& midi, double positionQ, const PlaybackSnapshot* snapshot) noexcept;
};
} // namespace brevora
