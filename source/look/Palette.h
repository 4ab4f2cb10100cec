#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevora::Palette
{
// Every colour the windows use, by what it is for, so that the look can be
// read and changed in one place.

// Text and lines
inline const juce::Colour text { 0xffffffff };
inline const juce::Colour logText { 0xffd3d3d3 };
inline const juce::Colour hintText { 0xff555555 };
inline const juce::Colour outline { 0xff808080 };
inline const juce::Colour shadow { 0xff000000 };

// Surfaces
inline const juce::Colour loop { 0xff32cd32 };   // lime green: the loop range on the ruler
inline const juce::Colour muteOn { 0xffffa500 }; // orange: the track is muted
inline const juce::Colour soloOn { 0xffffd700 }; // gold: the track is soloed
inline const juce::Colour armOn { 0xffff4d6a };  // red-pink: the track is armed to record
inline const juce::Colour windowBackground { 0xff555555 };
inline const juce::Colour headerBackground { 0xff303030 };
inline const juce::Colour trackColumn { 0xff1a1a1a };
inline const juce::Colour grid = juce::Colour (0xff808080).darker (0.8f);
inline const juce::Colour panelBackground { 0xff000000 };
inline const juce::Colour trackMenuBackground { 0xff0f1a1f };
inline const juce::Colour dialogVeil { 0xcc000000 };
inline const juce::Colour dialogPanel { 0xff2a2a2a };

// Buttons
inline const juce::Colour button { 0xff2f4f4f };
inline const juce::Colour buttonOn { 0xff20b2aa };
inline const juce::Colour danger { 0xff8b0000 };
inline const juce::Colour confirm { 0xff006400 };
// The score panel's live check: an error's reason, a valid score's summary.
inline const juce::Colour checkError { 0xffff7070 };
inline const juce::Colour checkValid { 0xff90ee90 };
inline const juce::Colour confirmSoft = juce::Colour (0xff008000).withAlpha (0.4f);
inline const juce::Colour dragOut { 0xffffa500 };
inline const juce::Colour dragOutText { 0xff000000 };
inline const juce::Colour fileButton { 0xffff8c00 };

// The piano roll's own surfaces
inline const juce::Colour rollHeader { 0xff1a1a1a };
inline const juce::Colour rollBackground { 0xff2a2a2a };

// The arrangement and the piano roll
inline const juce::Colour clip { 0xff00bfff };
inline const juce::Colour selection { 0xffffff00 };
inline const juce::Colour multiSelection { 0xff00ffff };
inline const juce::Colour playhead { 0xffff0000 };
inline const juce::Colour stepCursor { 0xffd65cff }; // violet: where step input goes in the piano roll
inline const juce::Colour dropHighlight { 0xffadd8e6 };
inline const juce::Colour movingNote { 0xff800080 };
inline const juce::Colour pendingNote { 0xff00ff00 };
inline const juce::Colour whiteKey { 0xffffffff };
inline const juce::Colour blackKey { 0xff000000 };
} // namespace brevora::Palette
