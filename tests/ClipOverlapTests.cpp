#include "editor/ScoreComponent.h"

#include <gtest/gtest.h>

using namespace brevora;

TEST (ArrangementModel, ClipOverlaps)
{
    ClipList clips;
    clips.push_back (std::make_unique<ScoreComponent> (1, 4, 4)); // quarters 4..8 on track 1
    clips.push_back (std::make_unique<ScoreComponent> (2, 0, 8));
    const auto* first = clips[0].get();

    struct Case
    {
        int track, startQ, lengthQ;
        const ScoreComponent* ignore;
        bool overlaps;
    };
    const Case cases[] = {
        { 1, 0, 4, nullptr, false }, // ends where the clip begins
        { 1, 8, 4, nullptr, false }, // begins where the clip ends
        { 1, 7, 1, nullptr, true },  // last quarter
        { 1, 0, 5, nullptr, true },  // first quarter
        { 1, 5, 1, nullptr, true },  // inside
        { 1, 0, 20, nullptr, true }, // around
        { 1, 4, 4, first, false },   // a clip never overlaps itself
        { 3, 4, 4, nullptr, false }, // other tracks never overlap
        { 2, 7, 1, first, true },    // ignoring one clip does not ignore others
        { 1, 6, 0, nullptr, true },  // an empty span inside a clip
        { 1, 8, 0, nullptr, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (clipOverlaps (clips, c.track, c.startQ, c.lengthQ, c.ignore), c.overlaps)
            << "track " << c.track << " start " << c.startQ << " length " << c.lengthQ;
}
