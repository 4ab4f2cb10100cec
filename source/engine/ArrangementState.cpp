#include "engine/ArrangementState.h"

namespace brevora::ArrangementState
{
std::unique_ptr<juce::XmlElement> build (int numTracks, const juce::String& midiFolderPath, const std::vector<ClipView>& clips)
{
    auto root = std::make_unique<juce::XmlElement> (RootName);
    root->setAttribute ("numTracks", numTracks);
    if (midiFolderPath.isNotEmpty())
        root->setAttribute ("midiFolderPath", midiFolderPath);

    // Children are prepended in reverse: appending to an XmlElement walks its
    // whole child list each time.
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip)
    {
        auto* c = new juce::XmlElement ("Clip");
        c->setAttribute ("track", clip->track);
        c->setAttribute ("startQ", clip->startQ);
        c->setAttribute ("lengthQ", clip->lengthQ);

        for (auto n = clip->notes->rbegin(); n != clip->notes->rend(); ++n)
        {
            auto* e = new juce::XmlElement ("Note");
            e->setAttribute ("pitch", n->pitch);
            e->setAttribute ("startTick", n->startTick);
            e->setAttribute ("lengthTicks", n->lengthTicks);
            e->setAttribute ("velocity", n->velocity);
            c->prependChildElement (e);
        }
        root->prependChildElement (c);
    }
    return root;
}

Restored read (const juce::XmlElement& root)
{
    Restored result;
    result.numTracks = root.getIntAttribute ("numTracks", 4);

    int totalNotes = 0;
    for (auto* c : root.getChildWithTagNameIterator ("Clip"))
    {
        if ((int) result.clips.size() >= MaxRestoredClips)
            break;

        RestoredClip clip;
        clip.track = c->getIntAttribute ("track", 0);
        clip.startQ = c->getIntAttribute ("startQ", 0);
        clip.lengthQ = c->getIntAttribute ("lengthQ", 4);

        for (auto* n : c->getChildWithTagNameIterator ("Note"))
        {
            if (totalNotes >= MaxRestoredNotes)
                break;
            clip.notes.push_back ({ n->getIntAttribute ("pitch", 60),
                                    n->getIntAttribute ("startTick", 0),
                                    n->getIntAttribute ("lengthTicks", 960),
                                    n->getIntAttribute ("velocity", 100) });
            ++totalNotes;
        }
        result.clips.push_back (std::move (clip));
    }
    return result;
}
} // namespace brevora::ArrangementState
