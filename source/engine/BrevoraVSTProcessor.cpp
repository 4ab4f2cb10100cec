#include "engine/BrevoraVSTProcessor.h"

#include "editor/BrevoraVSTEditor.h"

namespace brevora
{
BrevoraVSTProcessor::BrevoraVSTProcessor()
    : AudioProcessor (BusesProperties()
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("MIDI In", juce::AudioChannelSet(), true)
                          .withOutput ("MIDI Out", juce::AudioChannelSet(), true))
{
}

BrevoraVSTProcessor::~BrevoraVSTProcessor() = default;

const juce::String BrevoraVSTProcessor::getName() const { return "Brevora Generator"; }
void BrevoraVSTProcessor::prepareToPlay (double, int) {}
void BrevoraVSTProcessor::releaseResources() {}
double BrevoraVSTProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrevoraVSTProcessor::acceptsMidi() const { return true; }
bool BrevoraVSTProcessor::producesMidi() const { return true; }
bool BrevoraVSTProcessor::isMidiEffect() const { return false; }
bool BrevoraVSTProcessor::hasEditor() const { return true; }
int BrevoraVSTProcessor::getNumPrograms() { return 1; }
int BrevoraVSTProcessor::getCurrentProgram() { return 0; }
void BrevoraVSTProcessor::setCurrentProgram (int) {}
const juce::String BrevoraVSTProcessor::getProgramName (int) { return {}; }
void BrevoraVSTProcessor::changeProgramName (int, const juce::String&) {}

void BrevoraVSTProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();
    midiMessages.clear(); // incoming MIDI never passes through

    playbackEngine.process (midiMessages, buffer.getNumSamples(), getSampleRate(), HostPosition::fromPlayHead (getPlayHead()));
}

juce::AudioProcessorEditor* BrevoraVSTProcessor::createEditor() { return new BrevoraVSTEditor (*this); }

void BrevoraVSTProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (savedState != nullptr)
        copyXmlToBinary (*savedState, destData);
}

void BrevoraVSTProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        savedState = std::move (xml);
}

bool BrevoraVSTProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}
} // namespace brevora

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new brevora::BrevoraVSTProcessor(); }
