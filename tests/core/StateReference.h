#pragma once

#include "engine/ArrangementState.h"

#include <juce_core/juce_core.h>

namespace brevora::test
{
// The state tree read the plain way, from a tree JUCE's parser built: what
// both of the program's readings must agree with.
inline ArrangementState::Restored referenceRead (const juce::XmlElement& root)
{
    ArrangementState::Restored result;
    result.numTracks = root.getIntAttribute ("numTracks", 4);

    int totalNotes = 0;
    for (auto* c : root.getChildWithTagNameIterator ("Clip"))
    {
        if ((int) result.clips.size() >= ArrangementState::MaxRestoredClips)
            break;

        ArrangementState::RestoredClip clip;
        clip.track = c->getIntAttribute ("track", 0);
        clip.startQ = c->getIntAttribute ("startQ", 0);
        clip.lengthQ = c->getIntAttribute ("lengthQ", 4);

        for (auto* n : c->getChildWithTagNameIterator ("Note"))
        {
            if (totalNotes >= ArrangementState::MaxRestoredNotes)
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
} // namespace brevora::test
