#pragma once

#include "engine/PlaybackEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

    // Carried from one editor to the next.
    juce::String midiFolderPath;
    std::unique_ptr<juce::XmlElement> savedState;

private:
    PlaybackEngine playbackEngine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoraVSTProcessor)
};
} // namespace brevora
