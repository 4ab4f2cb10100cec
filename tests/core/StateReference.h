#pragma once

#include "engine/ArrangementState.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace brevora::test
{
// The state tree read the plain way, from a tree JUCE's parser built: what
// both of the program's readings must agree with.
// A controller event as a <Control> element of a clip, written the plain way
// with JUCE's tree.
inline void appendReferenceControl (juce::XmlElement& clip, const ControlEvent& ev)
{
    auto* e = clip.createNewChildElement ("Control");
    e->setAttribute ("tick", ev.tick);
    e->setAttribute ("type", juce::String (std::string (ControlEvent::typeName (ev.type))));
    if (ev.type == ControlType::controlChange)
        e->setAttribute ("number", ev.number);
    e->setAttribute ("value", ev.value);
}

inline ArrangementState::Restored referenceRead (const juce::XmlElement& root)
{
    ArrangementState::Restored result;
    result.numTracks = root.getIntAttribute ("numTracks", 4);

    int totalNotes = 0, totalControls = 0;
    for (auto* c : root.getChildWithTagNameIterator ("Clip"))
    {
        if ((int) result.clips.size() >= ArrangementState::MaxRestoredClips)
            break;

        ArrangementState::RestoredClip clip;
        clip.track = c->getIntAttribute ("track", 0);
        clip.startQ = c->getIntAttribute ("startQ", 0);
        // A clip is at least a quarter long.
        clip.lengthQ = std::max (1, c->getIntAttribute ("lengthQ", 4));

        for (auto* n : c->getChildWithTagNameIterator ("Note"))
        {
            // A note without a MIDI pitch, or with a negative start or
            // length, is left out; a velocity is kept to 1..127.
            const int pitch = n->getIntAttribute ("pitch", 60), start = n->getIntAttribute ("startTick", 0),
                      length = n->getIntAttribute ("lengthTicks", 960);
            if (pitch < 0 || pitch > 127 || start < 0 || length < 0)
                continue;
            if (totalNotes >= ArrangementState::MaxRestoredNotes)
                continue;
            clip.notes.push_back ({ pitch, start, length, std::clamp (n->getIntAttribute ("velocity", 100), 1, 127) });
            ++totalNotes;
        }
        // Controller events of a known type, clamped to their ranges and put
        // in tick order (those of one tick as written).
        for (auto* e : c->getChildWithTagNameIterator ("Control"))
        {
            const auto type = ControlEvent::typeNamed (e->getStringAttribute ("type").toStdString());
            if (!type || totalControls >= ArrangementState::MaxRestoredControls)
                continue;
            const int number = *type == ControlType::controlChange ? e->getIntAttribute ("number", 0) : 0;
            clip.controls.push_back (
                ControlEvent { e->getIntAttribute ("tick", 0), *type, number, e->getIntAttribute ("value", 0) }.clamped());
            ++totalControls;
        }
        std::stable_sort (
            clip.controls.begin(), clip.controls.end(), [] (const ControlEvent& a, const ControlEvent& b) { return a.tick < b.tick; });
        result.clips.push_back (std::move (clip));
    }
    return result;
}
} // namespace brevora::test
