#pragma once

#include "engine/ArrangementState.h"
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

    // The stored tree, parsed from the block (null when there is none).
    std::unique_ptr<juce::XmlElement> copySavedState() const;
    // The stored arrangement, when the stored state is ours.
    std::shared_ptr<const ArrangementState::Restored> getSavedArrangement() const;
    juce::String getMidiFolderPath() const;
    // Stores an editor's save; the folder is replaced only when one is given.
    void storeEditorState (SavedState state, const juce::String* folderPath);

    // An open editor reports every change of its arrangement, so that the host
    // always receives what the user sees, not only the last save. `edited` is
    // false when the editor has just restored the stored state: until an edit
    // the host gets the stored block back unchanged.
    void arrangementEdited (int numTracks, const juce::String& validFolderPath, bool edited = true);

    // Message thread. Called when a state handed in by the host should be
    // shown by the open editor; set by the editor while it is open.
    std::function<void()> onStateReplaced;

private:
    struct StateReplacedNotifier : public juce::AsyncUpdater
    {
        explicit StateReplacedNotifier (BrevoraVSTProcessor& p)
            : owner (p)
        {
        }
        void handleAsyncUpdate() override
        {
            if (owner.onStateReplaced)
                owner.onStateReplaced();
        }
        BrevoraVSTProcessor& owner;
    };

    PlaybackEngine playbackEngine;

    mutable std::mutex stateLock;
    // Carried from one editor to the next.
    juce::String midiFolderPath;
    SavedState savedState;
    bool liveStateDirty = false; // the open editor shows more than savedState
    int liveTrackCount = 4;
    juce::String liveFolderPath;
    StateReplacedNotifier stateReplacedNotifier { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoraVSTProcessor)
};
} // namespace brevora
