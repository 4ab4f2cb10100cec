#pragma once

#include "engine/MidiOutputBuffer.h"
#include "engine/PlaybackEngine.h"
#include "engine/PlaybackSnapshotBuilder.h"
#include "engine/Song.h"
#include "engine/TakeRecorder.h"
#include "plugin/ExportWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace brevora
{
// The plug-in. It owns the song (the arrangement and its undo history), which
// outlives every window, and the playback engine, to which it publishes a
// snapshot of the song after every change. It processes no audio: every block
// leaves silent, and its only output is the song's MIDI under the transport.
// The audio thread works on the playback engine alone.
class BrevoraVSTProcessor : public juce::AudioProcessor, private Song::Listener, private juce::Timer
{
public:
    BrevoraVSTProcessor();
    ~BrevoraVSTProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Any thread, any order. What the host gets is the song as the user sees
    // it, except that a block the host handed in comes back byte for byte
    // until the song changes (another plug-in's state, or damaged bytes, too).
    // What the host hands in replaces the song and its undo history.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    Song& getSong() noexcept { return song; }
    PlaybackEngine& getPlaybackEngine() noexcept { return playbackEngine; }
    // How many blocks the host has run: with none coming, nothing can play
    // (the standalone application without an audio device).
    uint64_t getBlocksProcessed() const noexcept { return blocksProcessed.load (std::memory_order_relaxed); }

    // The folder the song names (as chosen or handed in).
    juce::String getMidiFolderPath() const { return song.get()->midiFolderPath; }
    // Whether the host handed in a block that is not ours (another plug-in's
    // state, or damaged bytes) and the song is unchanged since: it is handed
    // back as it is.
    bool holdsForeignState() const;

    // A window closes, having shown the song's version `shownVersion` and
    // used `folderInUse` as the MIDI folder. From now on the state is written
    // from the song (a block of ours the host handed in is no longer kept);
    // the folder in use becomes the song's when it exists. A foreign block
    // stays the host's until the user edits, and so does a state the window
    // never showed.
    void editorClosed (const juce::String& folderInUse, uint64_t shownVersion);

    // The folder the state names for the song's folder: that one when it is
    // an existing directory, otherwise the program's own folder when it is
    // one, otherwise none.
    static juce::String folderToWrite (const juce::String& songFolder);

    // Recording. The audio thread queues the MIDI input; the message thread's
    // timer (or a state call, so that the host always gets what was played)
    // builds the take and puts it into the song.
    // Takes what is queued; commits what is recorded when due, or now.
    void pumpRecording (bool commitNow);
    // Input events lost because more arrived than the queue holds (any thread).
    uint32_t getLostInputEvents() const;
    // The count a window last told the user of: a new window tells only of
    // losses since (also those while no window was open).
    uint32_t getToldLostInputEvents() const noexcept { return toldLostInputEvents.load (std::memory_order_relaxed); }
    void setToldLostInputEvents (uint32_t count) noexcept { toldLostInputEvents.store (count, std::memory_order_relaxed); }
    // Message thread. Step input: while a receiver is set, note-ons played with
    // the transport stopped come to it as chords; an empty function ends it.
    void setStepInputReceiver (std::function<void (const StepChords::Chord&)> receiver);

    // The meter the host's play head told last, if any (any thread).
    std::optional<TimeSignature> getHostMeter() const noexcept { return playbackEngine.getHostMeter(); }

    // Writes the arrangement export off the message thread.
    ExportWriter& getExportWriter() noexcept { return exportWriter; }

private:
    Song song;
    PlaybackEngine playbackEngine;
    MidiOutputBuffer midiOutput; // reserved storage for the blocks' MIDI
    std::atomic<uint64_t> blocksProcessed { 0 };

    // Any thread that changed the song: publishes the latest song for playback
    // and tells the host of the user's edits.
    void songChanged (const Song::Change& change) override;
    void publishSong();
    std::mutex publishLock; // the builder and what was published last
    PlaybackSnapshotBuilder snapshotBuilder;
    uint64_t publishedVersion = 0;
    bool publishedOnce = false;

    mutable std::mutex stateLock;
    juce::MemoryBlock heldBlock; // the block the host handed in, while the song is what it held
    uint64_t heldVersion = 0;    // the song's version that came of it
    bool heldForeign = false;
    bool stateWritten = false; // an editor has closed: even an untouched song has a state

    ExportWriter exportWriter;

    mutable std::mutex recordLock; // the recorder and its drained items; never taken by the audio thread
    TakeRecorder recorder { song };
    std::vector<RecordedInput> drained;
    std::function<void (const StepChords::Chord&)> stepReceiver; // message thread
    std::atomic<uint32_t> toldLostInputEvents { 0 };
    void timerCallback() override;
    static constexpr int PumpIntervalMs = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoraVSTProcessor)
};
} // namespace brevora
