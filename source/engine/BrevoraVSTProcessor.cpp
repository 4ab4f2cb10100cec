/*
 * Clears each audio block, lets the playback engine fill the MIDI output, and keeps the state that
 * host and editor exchange. A block from the host is kept as received beside the arrangement
 * parsed from it, and goes back unchanged until an attached editor holds edits. From then on, the
 * host's block is built from the engine's latest snapshot. The saved state, folder path and live
 * edit fields share stateLock, which is held for copies and swaps, while parsing and serialising
 * run outside it.
 */
#include "engine/BrevoraVSTProcessor.h"

#include "editor/BrevoraVSTEditor.h"
#include "engine/ArrangementState.h"

namespace brevora
{
// The stereo bus comes first because isBusesLayoutSupported checks the main output, which is bus
// 0. The MIDI buses have empty channel sets, so they add no audio channels.
BrevoraVSTProcessor::BrevoraVSTProcessor()
    : AudioProcessor (BusesProperties()
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("MIDI In", juce::AudioChannelSet(), true)
                          .withOutput ("MIDI Out", juce::AudioChannelSet(), true))
{
}

BrevoraVSTProcessor::~BrevoraVSTProcessor() = default;

const juce::String BrevoraVSTProcessor::getName() const { return "Brevora Generator"; }
// Nothing to prepare: processBlock hands the engine the sample rate with each block.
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
    // Must come before process, which gets this same buffer for its output.
    midiMessages.clear(); // incoming MIDI never passes through

    playbackEngine.process (midiMessages, buffer.getNumSamples(), getSampleRate(), HostPosition::fromPlayHead (getPlayHead()));
}

juce::AudioProcessorEditor* BrevoraVSTProcessor::createEditor() { return new BrevoraVSTEditor (*this); }

void BrevoraVSTProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    int numTracks = 0;
    juce::String folder;
    {
        const std::scoped_lock lock (stateLock);
        // Both conditions are needed: without unsaved edits or an attached editor, the host gets
        // the stored bytes back. With no stored block, destData is left untouched.
        if (!(liveStateDirty && playbackEngine.isEditorAttached()))
        {
            if (!savedState.block.isEmpty())
                destData = savedState.block;
            return;
        }
        numTracks = liveTrackCount;
        folder = liveFolderPath;
    }

    // The latest published snapshot holds every clip and note in order.
    const auto live = playbackEngine.getSnapshots().getLatest();
    destData =
        ArrangementState::toBinary (numTracks, folder, live != nullptr ? clipViewsOf (live->getSharedClips()) : std::vector<ClipView>());
}

void BrevoraVSTProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Parsed before the lock is taken, so a large block does not hold up other users of the state.
    auto block = ArrangementState::readBlock (data, sizeInBytes);
    SavedState incoming;
    // Readable XML with a foreign root is kept too, but with a null arrangement. An unreadable
    // block leaves both empty and still replaces the saved state.
    if (block.readable)
        incoming.block.replaceAll (data, (size_t) sizeInBytes);
    if (block.ours)
        incoming.arrangement = std::make_shared<ArrangementState::Restored> (std::move (block.ours->arrangement));

    const bool ours = incoming.arrangement != nullptr;
    // Declared outside the locked scope so that the old block and arrangement are freed after the
    // lock is released.
    SavedState previous;
    {
        const std::scoped_lock lock (stateLock);
        if (block.ours)
            midiFolderPath = block.ours->midiFolderPath;
        previous = std::exchange (savedState, std::move (incoming));

        // An open editor shows an accepted state; anything else leaves the
        // editor's arrangement as what the host gets back.
        liveStateDirty = !ours;
    }

    if (ours && playbackEngine.isEditorAttached())
        stateReplacedNotifier.triggerAsyncUpdate();
}

std::unique_ptr<juce::XmlElement> BrevoraVSTProcessor::copySavedState() const
{
    juce::MemoryBlock block;
    {
        const std::scoped_lock lock (stateLock);
        if (savedState.block.isEmpty())
            return nullptr;
        block = savedState.block;
    }
    return getXmlFromBinary (block.getData(), (int) block.getSize());
}

std::shared_ptr<const ArrangementState::Restored> BrevoraVSTProcessor::getSavedArrangement() const
{
    const std::scoped_lock lock (stateLock);
    // The caller shares ownership, so its arrangement stays valid when a later state replaces this
    // one.
    return savedState.arrangement;
}

juce::String BrevoraVSTProcessor::getMidiFolderPath() const
{
    const std::scoped_lock lock (stateLock);
    return midiFolderPath;
}

// A null folderPath keeps the current folder. Clearing the dirty flag makes the stored block the
// one the host gets next.
void BrevoraVSTProcessor::storeEditorState (SavedState state, const juce::String* folderPath)
{
    SavedState previous; // released after the lock
    const std::scoped_lock lock (stateLock);
    if (folderPath != nullptr)
        midiFolderPath = *folderPath;
    previous = std::exchange (savedState, std::move (state));
    liveStateDirty = false;
}

void BrevoraVSTProcessor::arrangementEdited (int numTracks, const juce::String& validFolderPath, bool edited)
{
    const std::scoped_lock lock (stateLock);
    liveTrackCount = numTracks;
    liveFolderPath = validFolderPath;
    liveStateDirty = edited;
}

bool BrevoraVSTProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}
} // namespace brevora

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new brevora::BrevoraVSTProcessor(); }
