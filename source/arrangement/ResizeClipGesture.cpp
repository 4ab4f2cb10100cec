/*
 * Previews a new length for one clip while its start and track stay put, and commits it on the
 * release. Without a release the destructor drops the preview.
 */
#include "arrangement/ResizeClipGesture.h"
#include "arrangement/ArrangementView.h"

namespace brevora
{
ResizeClipGesture::ResizeClipGesture (ArrangementView& v, ClipComponent& c)
    : ArrangementGesture (v)
    , clip (c)
{
    view.state().selectedClip = &clip;
    view.repaint();
}

ResizeClipGesture::~ResizeClipGesture()
{
    if (!released && clip.isPreviewing())
    {
        clip.endPreview();
        view.layoutClips();
    }
}

bool ResizeClipGesture::drag (juce::Point<int> p)
{
    const auto grid = view.gridArea();
    const auto c = p - grid.getPosition();
    const int pixels = std::max (1, c.x - view.xOfQuarter (clip.startQ()));
    // Pixels per quarter: a grid 1600 pixels wide showing 16 quarters gives 100, so a pointer 250
    // pixels past the clip's start means 2 quarters before snapping. The 64-bit product cannot
    // overflow, and the minimum of 1 keeps the division below valid.
    const int per = std::max (1, (int) ((int64_t) grid.getWidth() * TicksPerQuarter / view.visibleTicks()));
    int len = std::max (1, pixels / per);
    len = std::max (1, view.snapTicksToGrid (len * TicksPerQuarter) / TicksPerQuarter);
    // Within the timeline, and never below a quarter: a clip restored at
    // or past the end keeps one.
    len = std::max (1, std::min (len, view.timelineQuarters() - clip.startQ()));
    // A length that would run into another clip is skipped, leaving the last one that fitted.
    if (!view.clipOverlaps (clip.track(), clip.startQ(), len, &clip) && len != clip.lengthQ())
    {
        clip.showPreview (clip.track(), clip.startQ(), len);
        view.layoutClips();
    }
    view.repaint();
    return true;
}

void ResizeClipGesture::release()
{
    released = true;
    view.commitPlacements ("Resize clip", { &clip });
}
} // namespace brevora
