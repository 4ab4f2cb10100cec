#include "plugin/BrevoraVSTProcessor.h"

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
void BrevoraVSTProcessor::prepareToPlay (double, int) { midiOutput.reserve(); }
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

    // Written where it cannot grow, then handed to the host.
    auto& out = midiOutput.begin (midiMessages);
    playbackEngine.process (out, buffer.getNumSamples(), getSampleRate(), HostPosition::fromPlayHead (getPlayHead()));
    midiOutput.finish (midiMessages, out);
    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* BrevoraVSTProcessor::createEditor() { return new BrevoraVSTEditor (*this); }

void BrevoraVSTProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Which arrangement the host gets and its content are taken in one step:
    // an editor that closes meanwhile cannot leave the host half of either.
    LiveArrangement live;
    {
        const std::scoped_lock lock (stateLock);
        if (!liveStateDirty)
        {
            if (!savedState.block.isEmpty())
                destData = savedState.block;
            return;
        }
        live = liveArrangement;
    }

    auto views = live.snapshot != nullptr ? clipViewsOf (live.snapshot->getSharedClips()) : std::vector<ClipView>();
    if (live.pianoRollNotes != nullptr && live.pianoRollClipIndex >= 0 && (size_t) live.pianoRollClipIndex < views.size())
        views[(size_t) live.pianoRollClipIndex].notes = live.pianoRollNotes.get();
    destData = ArrangementState::toBinary (live.numTracks, live.validFolderPath, views, playbackEngine.isHostSync(), live.song);
}

void BrevoraVSTProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto block = ArrangementState::readBlock (data, sizeInBytes);
    SavedState incoming;
    // Whatever the host hands in is what it gets back until the user edits,
    // also a block that is not ours (another plug-in's, or damaged); only a
    // block too large to be any state is not kept.
    if (data != nullptr && sizeInBytes > 0 && (size_t) sizeInBytes <= ArrangementState::MaxBlockBytes + 9)
        incoming.block.replaceAll (data, (size_t) sizeInBytes);
    if (block.ours)
    {
        if (block.ours->droppedNotes > 0)
            juce::Logger::writeToLog ("Brevora Generator: the restored state had " + juce::String (block.ours->droppedNotes) +
                                      " notes with no MIDI pitch or a negative start or length; they were left out.");
        incoming.arrangement = std::make_shared<ArrangementState::Restored> (std::move (block.ours->arrangement));
    }

    SavedState previous; // both released after the lock
    LiveArrangement previousLive;
    {
        const std::scoped_lock lock (stateLock);
        previous = std::exchange (savedState, std::move (incoming));
        if (block.ours)
        {
            midiFolderPath = block.ours->midiFolderPath;
            playbackEngine.setHostSync (block.ours->hostSync);
        }
        // An open editor will show this state; until it does, it saves nothing.
        ++stateGeneration;
        liveStateDirty = false;
        previousLive = std::exchange (liveArrangement, {});
    }

    // Without an editor, a host that drives playback gets the state played at
    // once; an open editor (also one that opened meanwhile) shows it.
    if (!playbackEngine.isEditorAttached())
        publishStoredArrangement();
    if (playbackEngine.isEditorAttached())
        stateReplacedNotifier.triggerAsyncUpdate();
}

bool BrevoraVSTProcessor::holdsForeignState() const
{
    const std::scoped_lock lock (stateLock);
    return !savedState.block.isEmpty() && savedState.arrangement == nullptr;
}

void BrevoraVSTProcessor::stateReplaced()
{
    if (playbackEngine.isEditorAttached() && onStateReplaced)
        onStateReplaced();
}

void BrevoraVSTProcessor::publishStoredArrangement()
{
    if (!playbackEngine.isHostSync())
    {
        playbackEngine.publish (nullptr);
        return;
    }

    std::vector<ClipSnapshot> clips;
    SongSettings song;
    if (const auto stored = getSavedArrangement())
    {
        clips = stored->clips;
        song = stored->song;
    }
    playbackEngine.publish (std::make_unique<PlaybackSnapshot> (std::move (clips), &song.tracks));
}

BrevoraVSTProcessor::StoredArrangement BrevoraVSTProcessor::getStoredArrangement() const
{
    const std::scoped_lock lock (stateLock);
    return { savedState.arrangement, midiFolderPath, stateGeneration };
}

std::shared_ptr<const ArrangementState::Restored> BrevoraVSTProcessor::getSavedArrangement() const
{
    const std::scoped_lock lock (stateLock);
    return savedState.arrangement;
}

juce::String BrevoraVSTProcessor::getMidiFolderPath() const
{
    const std::scoped_lock lock (stateLock);
    return midiFolderPath;
}

bool BrevoraVSTProcessor::storeEditorState (SavedState state, const juce::String* folderPath, uint64_t shownGeneration)
{
    SavedState previous; // released after the lock
    LiveArrangement previousLive;
    const std::scoped_lock lock (stateLock);
    // After a save the stored block is what the editor shows (or, when the
    // save is refused, a newer state the editor is about to show).
    previousLive = std::exchange (liveArrangement, {});
    liveStateDirty = false;
    if (shownGeneration != stateGeneration)
        return false;
    if (folderPath != nullptr)
        midiFolderPath = *folderPath;
    previous = std::exchange (savedState, std::move (state));
    return true;
}

void BrevoraVSTProcessor::arrangementEdited (LiveArrangement live, bool edited, uint64_t shownGeneration)
{
    LiveArrangement previous; // released after the lock
    const std::scoped_lock lock (stateLock);
    if (shownGeneration != stateGeneration)
        return;
    previous = std::exchange (liveArrangement, std::move (live));
    liveStateDirty = edited;
}

bool BrevoraVSTProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}
} // namespace brevora

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new brevora::BrevoraVSTProcessor(); }
