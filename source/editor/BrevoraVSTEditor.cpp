#include "editor/BrevoraVSTEditor.h"

namespace brevora
{
BrevoraVSTEditor::BrevoraVSTEditor (BrevoraVSTProcessor& owner)
    : AudioProcessorEditor (owner), processorRef (owner)
{
    setSize (1100, 600);
    setResizable (true, true);
    setResizeLimits (800, 400, 2000, 1200);

    addAndMakeVisible (clipContainer);
    clipContainer.setInterceptsMouseClicks (false, false);

    auto& engine = processorRef.getPlaybackEngine();
    engine.attachEditor();
    publishPlaybackSnapshot();

    player = std::make_unique<Player> (engine.getTransport());
    player->onPositionDisplayChanged = [this] { processorRef.getPlaybackEngine().reclaimSnapshots(); };
    addAndMakeVisible (*player);

    resized();
}

BrevoraVSTEditor::~BrevoraVSTEditor()
{
    // Withdraw the arrangement from the audio thread before any of it goes.
    processorRef.getPlaybackEngine().detachEditor();
}

void BrevoraVSTEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1e1e));
}

void BrevoraVSTEditor::resized()
{
    auto gridArea = getLocalBounds().reduced (10);
    gridArea.setLeft (210);
    gridArea.setTop (130);
    clipContainer.setBounds (gridArea);

    if (player != nullptr)
    {
        player->setBounds (220, 15, 140, 30);
        player->setTimelineArea (gridArea);
    }
}

ScoreComponent* BrevoraVSTEditor::addClip (int track, int startQ, int lengthQ, std::vector<MidiNote> notes)
{
    auto clip = std::make_unique<ScoreComponent> (track, startQ, lengthQ);
    clip->notes = std::move (notes);
    clipContainer.addAndMakeVisible (*clip);
    clips.push_back (std::move (clip));
    publishPlaybackSnapshot();
    resized();
    repaint();
    return clips.back().get();
}

void BrevoraVSTEditor::removeClip (ScoreComponent* clip)
{
    const auto it = std::find_if (clips.begin(), clips.end(), [clip] (const auto& c) { return c.get() == clip; });
    if (it == clips.end())
        return;

    clipContainer.removeChildComponent (clip);
    clips.erase (it);
    publishPlaybackSnapshot();
    repaint();
}

void BrevoraVSTEditor::clearClips()
{
    clipContainer.removeAllChildren();
    clips.clear();
    publishPlaybackSnapshot();
    repaint();
}

bool BrevoraVSTEditor::clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const noexcept
{
    return brevora::clipOverlaps (clips, track, startQ, lengthQ, ignore);
}

void BrevoraVSTEditor::publishPlaybackSnapshot()
{
    processorRef.getPlaybackEngine().publish (PlaybackSnapshot::fromClips (clips));
}
} // namespace brevora
