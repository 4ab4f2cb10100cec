/*
 * Grows a preview clip with the pointer and asks the view for a real one on the release. The
 * preview is registered with the view for exactly as long as the gesture lives, so a gesture
 * dropped halfway leaves no clip behind.
 */
#include "arrangement/DrawClipGesture.h"
#include "arrangement/ArrangementView.h"
#include "midifiles/MidiManager.h"

namespace brevora
{
DrawClipGesture::DrawClipGesture (ArrangementView& v, int track, int startQ)
    : ArrangementGesture (v)
    , preview (std::make_shared<const SongClip> (SongClip { 0, { track, startQ, 1, {} } }))
{
    view.addPreviewClip (preview);
}

DrawClipGesture::~DrawClipGesture() { view.removePreviewClip (preview); }

bool DrawClipGesture::drag (juce::Point<int> p)
{
    const auto grid = view.gridArea();
    const int x = juce::jlimit (grid.getX(), grid.getRight(), p.x);
    const int q = view.quarterAtPixel (x - grid.getX() + view.state().scrollOffset);
    int len = std::max (1, q - preview.startQ());
    // Snapping may round a short length down to nothing, hence the minimum of one quarter after
    // each step.
    len = std::max (1, view.snapTicksToGrid (len * TicksPerQuarter) / TicksPerQuarter);
    // A clip started at quarter 14 of a 16 quarter timeline can grow to 2 at most.
    len = std::max (1, std::min (len, view.timelineQuarters() - preview.startQ()));
    // Stops short of the next clip on its track.
    while (len > 1 && view.clipOverlaps (preview.track(), preview.startQ(), len, nullptr))
        --len;
    preview.showPreview (preview.track(), preview.startQ(), len);
    preview.setBounds (view.clipBoundsFor (preview));
    view.repaint();
    return true;
}

void DrawClipGesture::release()
{
    // Room is checked first, so a full arrangement gets a message, while an overlap adds nothing
    // silently. The overlap test is needed because drag stops shrinking at one quarter even if
    // that quarter is taken.
    if (!view.hasRoomFor (0))
        view.getMessages().notice ("Clip Refused", "Cannot add a clip: an arrangement holds " + MidiManager::limitsText() + ".");
    else if (!view.clipOverlaps (preview.track(), preview.startQ(), preview.lengthQ(), nullptr))
        view.addClip (preview.track(), preview.startQ(), preview.lengthQ()); // not selected, no notes
    view.repaint();
}
} // namespace brevora
