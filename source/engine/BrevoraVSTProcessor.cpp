#include "engine/BrevoraVSTProcessor.h"

#include "editor/BrevoraVSTEditor.h"
#include "engine/ArrangementState.h"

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

namespace
{
    // JUCE's XML reader recurses per nesting level; a hostile block nested
    // deeply enough would overflow the stack. Our tree is three levels deep.
    bool nestsTooDeeply (const char* text, size_t size, int maxDepth = 256)
    {
        int depth = 0;
        for (size_t i = 0; i + 1 < size; ++i)
        {
            if (text[i] != '<')
                continue;
            const char next = text[i + 1];
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!' && ++depth > maxDepth)
                return true;
        }
        return false;
    }
} // namespace

void BrevoraVSTProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    int numTracks = 0;
    juce::String folder;
    {
        const std::scoped_lock lock (stateLock);
        if (!(liveStateDirty && playbackEngine.isEditorAttached()))
        {
            if (!savedBlock.isEmpty())
                destData = savedBlock;
            else if (savedState != nullptr)
                copyXmlToBinary (*savedState, destData);
            return;
        }
        numTracks = liveTrackCount;
        folder = liveFolderPath;
    }

    // The latest published snapshot holds every clip and note in order.
    const auto live = playbackEngine.getSnapshots().getLatest();
    const auto tree = live != nullptr ? ArrangementState::build (numTracks, folder, clipViewsOf (live->getClips()))
                                      : ArrangementState::build (numTracks, folder, {});
    copyXmlToBinary (*tree, destData);
}

void BrevoraVSTProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    std::unique_ptr<juce::XmlElement> xml;
    if (data != nullptr && sizeInBytes > 8 && !nestsTooDeeply (static_cast<const char*> (data) + 8, (size_t) sizeInBytes - 8))
        xml = getXmlFromBinary (data, sizeInBytes);

    const bool ours = xml != nullptr && xml->hasTagName (ArrangementState::RootName);
    {
        const std::scoped_lock lock (stateLock);
        if (ours)
            midiFolderPath = xml->getStringAttribute ("midiFolderPath");
        if (xml != nullptr)
            savedBlock.replaceAll (data, (size_t) sizeInBytes);
        else
            savedBlock.reset();
        savedState = std::move (xml);

        // An open editor shows an accepted state; anything else leaves the
        // editor's arrangement as what the host gets back.
        liveStateDirty = !ours;
    }

    if (ours && playbackEngine.isEditorAttached())
        stateReplacedNotifier.triggerAsyncUpdate();
}

std::unique_ptr<juce::XmlElement> BrevoraVSTProcessor::copySavedState() const
{
    const std::scoped_lock lock (stateLock);
    return savedState != nullptr ? std::make_unique<juce::XmlElement> (*savedState) : nullptr;
}

juce::String BrevoraVSTProcessor::getMidiFolderPath() const
{
    const std::scoped_lock lock (stateLock);
    return midiFolderPath;
}

void BrevoraVSTProcessor::storeEditorState (std::unique_ptr<juce::XmlElement> tree, const juce::String* folderPath)
{
    std::unique_ptr<juce::XmlElement> previous;
    const std::scoped_lock lock (stateLock);
    if (folderPath != nullptr)
        midiFolderPath = *folderPath;
    previous = std::exchange (savedState, std::move (tree));
    savedBlock.reset();
    liveStateDirty = false;
}

void BrevoraVSTProcessor::arrangementEdited (int numTracks, const juce::String& validFolderPath)
{
    const std::scoped_lock lock (stateLock);
    liveTrackCount = numTracks;
    liveFolderPath = validFolderPath;
    liveStateDirty = true;
}

bool BrevoraVSTProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}
} // namespace brevora

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new brevora::BrevoraVSTProcessor(); }
