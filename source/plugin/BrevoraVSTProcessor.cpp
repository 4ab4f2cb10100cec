#include "plugin/BrevoraVSTProcessor.h"

#include "editor/BrevoraVSTEditor.h"
#include "engine/ArrangementState.h"
#include "midifiles/MidiManager.h"

namespace brevora
{
BrevoraVSTProcessor::BrevoraVSTProcessor()
    : AudioProcessor (BusesProperties()
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("MIDI In", juce::AudioChannelSet(), true)
                          .withOutput ("MIDI Out", juce::AudioChannelSet(), true))
{
    song.addListener (this);
    publishSong();
    drained.reserve ((size_t) RecordQueue::DefaultCapacity);
    startTimer (PumpIntervalMs);
}

BrevoraVSTProcessor::~BrevoraVSTProcessor()
{
    stopTimer();
    song.removeListener (this);
}

const juce::String BrevoraVSTProcessor::getName() const { return "Brevora Generator"; }
void BrevoraVSTProcessor::prepareToPlay (double, int) { midiOutput.reserve(); }
void BrevoraVSTProcessor::releaseResources() { playbackEngine.resourcesReleased(); }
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
    // The input is kept aside for recording and for playing it through to
    // armed tracks; the buffer then carries only what this block makes.
    playbackEngine.captureInput (midiMessages);
    midiMessages.clear();

    // Written where it cannot grow, then handed to the host.
    auto& out = midiOutput.begin (midiMessages);
    playbackEngine.process (out, buffer.getNumSamples(), getSampleRate(), HostPosition::fromPlayHead (getPlayHead()));
    midiOutput.finish (midiMessages, out);
    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* BrevoraVSTProcessor::createEditor() { return new BrevoraVSTEditor (*this); }

void BrevoraVSTProcessor::songChanged (const Song::Change& change)
{
    publishSong();
    using Kind = Song::ChangeKind;
    // The host marks the project modified and asks before closing it.
    if (change.kind != Kind::replaced && change.kind != Kind::adopted)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void BrevoraVSTProcessor::publishSong()
{
    const std::scoped_lock lock (publishLock);
    // The latest song, whichever change called: changes made on two threads
    // may report in either order.
    const auto a = song.get();
    if (publishedOnce && a->version == publishedVersion)
        return;

    // Held while the new snapshot is built from it.
    const auto previous = playbackEngine.getSnapshots().getLatest();
    auto snapshot = snapshotBuilder.build (a->views(), previous.get());
    for (size_t c = 0; c < snapshot->instruments.size(); ++c)
        snapshot->instruments[c] = (uint8_t) a->settings.tracks[c].instrument;
    playbackEngine.publish (std::move (snapshot));
    playbackEngine.setHostSync (a->hostSync);
    playbackEngine.getInput().setArmedTracks (armedTracksOf (a->settings.tracks, a->numTracks));
    const auto& loop = a->settings.loop;
    const auto& timing = a->settings.timing;
    playbackEngine.getTransport().setLoop (
        TransportState::Loop::fromTicks (timing.barStartTick (loop.startBar), timing.barStartTick (loop.endBar), loop.on));
    playbackEngine.getTransport().songTempoBpm = timing.firstTempo();
    publishedVersion = a->version;
    publishedOnce = true;
}

juce::String BrevoraVSTProcessor::folderToWrite (const juce::String& songFolder)
{
    if (juce::File::isAbsolutePath (songFolder) && juce::File (songFolder).isDirectory())
        return songFolder;
    const auto fallback = MidiManager::defaultFolder();
    return fallback.isDirectory() ? fallback.getFullPathName() : juce::String();
}

void BrevoraVSTProcessor::pumpRecording (bool commitNow)
{
    const std::scoped_lock lock (recordLock);
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    drained.clear();
    playbackEngine.getInput().getQueue().popAll (drained);
    recorder.take (drained, now);
    recorder.commit (now, commitNow);
}

uint32_t BrevoraVSTProcessor::getLostInputEvents() const { return playbackEngine.getInput().getQueue().lostEvents(); }

void BrevoraVSTProcessor::setStepInputReceiver (std::function<void (const StepChords::Chord&)> receiver)
{
    stepReceiver = std::move (receiver);
    playbackEngine.getInput().setStepInput (stepReceiver != nullptr);
}

void BrevoraVSTProcessor::timerCallback()
{
    pumpRecording (false);
    std::vector<StepChords::Chord> chords;
    {
        const std::scoped_lock lock (recordLock);
        chords = recorder.takeChords();
    }
    for (const auto& chord : chords)
        if (stepReceiver)
            stepReceiver (chord);
}

void BrevoraVSTProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // What has been played is part of the song the host gets.
    pumpRecording (true);
    const auto a = song.get();
    {
        const std::scoped_lock lock (stateLock);
        // Handed back as it came, until the song changes; a block too large
        // to keep (or an empty one) leaves nothing to hand back.
        if (heldVersion == a->version && (heldForeign || !heldBlock.isEmpty()))
        {
            // (An empty block has no data to copy: copying it would hand
            // memcpy a null pointer.)
            if (heldBlock.isEmpty())
                destData.reset();
            else
                destData = heldBlock;
            return;
        }
        // A new plug-in that nobody has shown or changed has nothing to store.
        if (!stateWritten && a->version == 0)
            return;
    }
    destData = ArrangementState::toBinary (a->numTracks, folderToWrite (a->midiFolderPath), a->views(), a->hostSync, a->settings);
}

void BrevoraVSTProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto block = ArrangementState::readBlock (data, sizeInBytes);
    // Whatever the host hands in is what it gets back until the song changes,
    // also a block that is not ours (another plug-in's, or damaged); only a
    // block too large to be any state is not kept.
    juce::MemoryBlock incoming;
    if (data != nullptr && sizeInBytes > 0 && (size_t) sizeInBytes <= ArrangementState::MaxBlockBytes + 9)
        incoming.replaceAll (data, (size_t) sizeInBytes);

    // A take going on does not reach into the song handed in.
    const std::scoped_lock recording (recordLock);
    drained.clear();
    playbackEngine.getInput().getQueue().popAll (drained);
    recorder.abandon();

    uint64_t version = 0;
    if (block.ours)
    {
        auto& parsed = *block.ours;
        if (parsed.droppedNotes > 0)
            juce::Logger::writeToLog ("Brevora Generator: the restored state had " + juce::String (parsed.droppedNotes) +
                                      " notes with no MIDI pitch or a negative start or length; they were left out.");
        // The tracks a window shows: at least the 4 it starts with, at most 16.
        const int tracks = std::clamp (parsed.arrangement.numTracks, DefaultTrackCount, MaxTracks);
        version = song.replace (tracks, parsed.arrangement.clips, parsed.arrangement.song, parsed.midiFolderPath, parsed.hostSync);
    }
    else
    {
        // Not ours: an empty song, keeping the folder and host sync.
        const auto a = song.get();
        version = song.replace (DefaultTrackCount, {}, {}, a->midiFolderPath, a->hostSync);
    }

    juce::MemoryBlock previous; // released after the lock
    const std::scoped_lock lock (stateLock);
    if (version < heldVersion)
        return; // a later state has come in meanwhile on another thread
    previous.swapWith (heldBlock);
    heldBlock.swapWith (incoming);
    heldVersion = version;
    heldForeign = !block.ours.has_value();
}

bool BrevoraVSTProcessor::holdsForeignState() const
{
    const auto version = song.version();
    const std::scoped_lock lock (stateLock);
    return heldForeign && !heldBlock.isEmpty() && heldVersion == version;
}

void BrevoraVSTProcessor::editorClosed (const juce::String& folderInUse, uint64_t shownVersion)
{
    {
        // A host state is installed in the song before it is held here, so a
        // version read under this lock tells whether one has come in.
        const std::scoped_lock lock (stateLock);
        const auto version = song.version();
        if (shownVersion != version || (heldForeign && !heldBlock.isEmpty() && heldVersion == version))
            return;
        // Nothing handed in is kept any longer, also an empty block that was
        // not ours: the song is written from now on.
        heldBlock.reset();
        heldForeign = false;
        stateWritten = true;
    }
    if (folderInUse.isNotEmpty() && juce::File (folderInUse).isDirectory())
        song.setMidiFolderPath (folderInUse, Song::ChangeKind::adopted, shownVersion);
}

bool BrevoraVSTProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}
} // namespace brevora

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new brevora::BrevoraVSTProcessor(); }
