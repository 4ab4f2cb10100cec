#pragma once

#include "engine/ArrangementState.h"
#include "engine/MidiOutputBuffer.h"
#include "engine/PlaybackEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace brevora
{
// The plug-in. It processes no audio: every block leaves silent, and its only
// output is the MIDI of the arrangement under the transport while an editor is
// open. The audio thread works on the playback engine alone, never on the
// editor or its components.
class BrevoraVSTProcessor : public juce::AudioProcessor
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
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    PlaybackEngine& getPlaybackEngine() noexcept { return playbackEngine; }
    // How many blocks the host has run: with none coming, nothing can play
    // (the standalone application without an audio device).
    uint64_t getBlocksProcessed() const noexcept { return blocksProcessed.load (std::memory_order_relaxed); }

    //==========================================================================
    // The stored state. The host reads and replaces it on a thread of its
    // choosing, so every access goes through these, under one lock.

    // What rests between editors: the block the host gets (empty when there
    // is none) and, when the block is ours, the arrangement it holds.
    struct SavedState
    {
        juce::MemoryBlock block;
        std::shared_ptr<const ArrangementState::Restored> arrangement;
    };

    // What an editor opens on: the stored arrangement (null when the stored
    // state is not ours), the folder, and the generation of the state, which
    // each state the host hands in advances.
    struct StoredArrangement
    {
        std::shared_ptr<const ArrangementState::Restored> arrangement;
        juce::String midiFolderPath;
        uint64_t generation = 0;
    };
    StoredArrangement getStoredArrangement() const;
    std::shared_ptr<const ArrangementState::Restored> getSavedArrangement() const;
    // Whether the stored block is one the host handed in that is not ours
    // (another plug-in's state, or damaged bytes): it is handed back as it is
    // until the user edits.
    bool holdsForeignState() const;
    juce::String getMidiFolderPath() const;

    // Stores an editor's save; the folder is replaced only when one is given.
    // A save from an editor that shows an older generation than the stored
    // one is refused (false): the host's newer state wins.
    bool storeEditorState (SavedState state, const juce::String* folderPath, uint64_t shownGeneration);

    // What an open editor shows, as the host must receive it while the editor
    // is open: the published snapshot (every clip and note in order), the
    // tracks, the folder, and the working copy of an open piano roll, which
    // stands in for the notes of the clip at that index.
    struct LiveArrangement
    {
        std::shared_ptr<const PlaybackSnapshot> snapshot;
        int numTracks = 4;
        juce::String validFolderPath;
        int pianoRollClipIndex = -1;
        std::shared_ptr<const std::vector<MidiNote>> pianoRollNotes;
        SongSettings song;
    };

    // An open editor reports every change of what it shows. `edited` is false
    // when it has just restored the stored state: until an edit the host gets
    // the stored block back unchanged. Reports from an editor that shows an
    // older generation than the stored one are ignored.
    void arrangementEdited (LiveArrangement live, bool edited, uint64_t shownGeneration);

    // Message thread. Called when a state handed in by the host should be
    // shown by the open editor; set by the editor while it is open.
    std::function<void()> onStateReplaced;

    // With no editor open (any thread but the audio thread): publishes the
    // stored arrangement for playback when the host's transport drives it
    // (nothing otherwise).
    void publishStoredArrangement();

private:
    struct StateReplacedNotifier : public juce::AsyncUpdater
    {
        explicit StateReplacedNotifier (BrevoraVSTProcessor& p)
            : owner (p)
        {
        }
        void handleAsyncUpdate() override { owner.stateReplaced(); }
        BrevoraVSTProcessor& owner;
    };

    PlaybackEngine playbackEngine;
    MidiOutputBuffer midiOutput; // reserved storage for the blocks' MIDI
    std::atomic<uint64_t> blocksProcessed { 0 };

    // Message thread: a state from the host has been taken while an editor is open.
    void stateReplaced();

    mutable std::mutex stateLock;
    // Carried from one editor to the next.
    juce::String midiFolderPath;
    SavedState savedState;
    uint64_t stateGeneration = 0;
    LiveArrangement liveArrangement;
    bool liveStateDirty = false; // the open editor shows more than savedState
    StateReplacedNotifier stateReplacedNotifier { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoraVSTProcessor)
};
} // namespace brevora
