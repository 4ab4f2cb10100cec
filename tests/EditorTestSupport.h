#pragma once

#include "TestHelpers.h"
#include "editor/BrevoraVSTEditor.h"

namespace brevora::test
{
// A snapshot of clip components built from scratch, copying every clip: what
// the editor's incremental builder must always equal.
inline std::unique_ptr<PlaybackSnapshot> snapshotOfComponents (const ClipList& clips)
{
    std::vector<ClipSnapshot> copies;
    for (const auto& clip : clips)
        if (clip != nullptr)
            copies.push_back ({ clip->track, clip->startQ, clip->lengthQ, clip->notes });
    return std::make_unique<PlaybackSnapshot> (std::move (copies));
}

// A mouse event at `p` in the component's own coordinates, as JUCE would send
// it, for driving mouse handlers without a window system.
inline juce::MouseEvent mouseEventFor (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             p.toFloat(),
                             mods,
                             1.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             &c,
                             &c,
                             now,
                             p.toFloat(),
                             now,
                             clicks,
                             false);
}

// The editor's private parts, for the tests alone.
struct EditorProbe
{
    // Whether a mouse gesture is in progress (it ends with its release).
    static bool inGesture (const BrevoraVSTEditor& e) { return e.gesture != nullptr; }
};

// A processor with its editor open, as a host shows it.
struct EditorHarness
{
    BrevoraVSTProcessor processor;
    std::unique_ptr<BrevoraVSTEditor> editor;

    EditorHarness()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        editor.reset (dynamic_cast<BrevoraVSTEditor*> (processor.createEditorIfNeeded()));
    }

    juce::MouseEvent event (juce::Point<int> p, juce::ModifierKeys mods = {}, int clicks = 1) const
    {
        return mouseEventFor (*editor, p, mods, clicks);
    }

    void press (juce::Point<int> p, juce::ModifierKeys mods = {}) { editor->mouseDown (event (p, mods)); }
    void drag (juce::Point<int> p) { editor->mouseDrag (event (p)); }
    void release (juce::Point<int> p) { editor->mouseUp (event (p)); }

    void gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> path, juce::ModifierKeys mods = {})
    {
        press (from, mods);
        juce::Point<int> last = from;
        for (auto p : path)
        {
            drag (p);
            last = p;
        }
        release (last);
    }

    // Editor x at the left edge of quarter q, plus a small offset into it.
    int xOf (int q, int into = 1) const
    {
        const auto g = editor->gridArea;
        return g.getX() + q * g.getWidth() / editor->quartersVisible() - editor->scrollOffset + into;
    }

    int yOfLane (int lane) const { return editor->gridArea.getY() + 50 * lane + 25; }

    struct Clip
    {
        int track, startQ, lengthQ;
        friend bool operator== (const Clip&, const Clip&) = default;
        friend std::ostream& operator<< (std::ostream& os, const Clip& c)
        {
            return os << "(" << c.track << ", " << c.startQ << ", " << c.lengthQ << ")";
        }
    };

    std::vector<Clip> arrangement() const
    {
        std::vector<Clip> result;
        for (const auto& c : editor->clips)
            result.push_back ({ c->track, c->startQ, c->lengthQ });
        return result;
    }

    // What the audio thread would play right now.
    std::vector<ClipSnapshot> published()
    {
        const auto* snapshot = processor.getPlaybackEngine().getSnapshots().getPublished();
        return snapshot != nullptr ? snapshot->getClips() : std::vector<ClipSnapshot> {};
    }
};
} // namespace brevora::test
