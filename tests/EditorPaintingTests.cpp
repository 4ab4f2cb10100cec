#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
juce::Image render (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

// Whether any pixel of the area is clearly lighter than the background there.
bool hasLightPixels (const juce::Image& image, juce::Rectangle<int> area, float brightnessAbove)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getBounds().contains (x, y) && data.getPixelColour (x, y).getBrightness() > brightnessAbove)
                return true;
    return false;
}

juce::Colour over (juce::Colour background, juce::Colour overlay) { return background.overlaidWith (overlay); }

void expectColourNear (juce::Colour actual, juce::Colour expected, const char* what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << what;
}
} // namespace

TEST (EditorPainting, BarLabelsEveryOtherBarAt32AndEveryBarAt8)
{
    EditorHarness h;
    auto& e = *h.editor;
    const auto g = parts (e).gridArea;

    const auto labelArea = [&] (int bar)
    {
        const int x = g.getX() + bar * g.getWidth() / parts (e).visibleBars - parts (e).scrollOffset;
        return juce::Rectangle<int> (x + 4, g.getY() - 18, 20, 16);
    };

    auto image = render (e);
    for (int bar : { 0, 2, 10, 30 })
        EXPECT_TRUE (hasLightPixels (image, labelArea (bar), 0.6f)) << "bar " << bar;
    for (int bar : { 1, 3, 11, 31 })
        EXPECT_FALSE (hasLightPixels (image, labelArea (bar).withWidth (12), 0.6f)) << "bar " << bar;

    parts (e).visibleBars = 8;
    e.resized();
    image = render (e);
    for (int bar : { 0, 1, 3, 7 })
        EXPECT_TRUE (hasLightPixels (image, labelArea (bar), 0.6f)) << "bar " << bar;
}

TEST (EditorPainting, GridColoursAndLaneLines)
{
    EditorHarness h;
    auto& e = *h.editor;
    const auto image = render (e);
    const auto g = parts (e).gridArea;
    const auto grid = juce::Colour (0xff808080).darker (0.8f);
    const auto white = juce::Colours::white;

    expectColourNear (image.getPixelAt (5, 60), juce::Colour (0xff303030), "corner");
    expectColourNear (image.getPixelAt (100, 200), juce::Colour (0xff1a1a1a), "header column");
    expectColourNear (image.getPixelAt (600, 20), juce::Colour (0xff555555), "background");
    // Inside a lane, between beat lines: the grid's own colour.
    expectColourNear (image.getPixelAt (g.getX() + 3 * g.getWidth() / 128 + 3, g.getY() + 20), grid, "grid");
    // Inner lane lines at 12 %, the top one at 25 % over the grid's outline
    // (the bottom one lies on the grid's edge, outside its clip region).
    const int x = g.getX() + 2 * g.getWidth() / 128 + 3;
    expectColourNear (image.getPixelAt (x, g.getY() + 50), over (grid, white.withAlpha (0.12f)), "inner lane line");
    expectColourNear (image.getPixelAt (x, g.getY()), over (over (grid, white.withAlpha (0.8f)), white.withAlpha (0.25f)), "top lane line");
}

TEST (EditorPainting, ClipsSelectionAndPlayhead)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* empty = arrangementOf (e).addClip (1, 8, 8);
    auto* one = arrangementOf (e).addClip (2, 24, 8, { { 60, 0, 7680, 100 } });
    arrangementOf (e).addClip (3, 0, 0, { { 60, 0, 960, 100 } }); // a restored clip of no length draws safely
    parts (e).selectedClip = empty;
    parts (e).player->setPosition (48.0);

    const auto image = render (e);
    const auto g = parts (e).gridArea;

    // An empty clip shows nothing inside that could pass for notes.
    const auto eb = empty->getBounds() + g.getPosition();
    EXPECT_FALSE (hasLightPixels (image, eb.reduced (4), 0.75f));

    // One note fills the whole preview height of its clip, top to bottom.
    const auto ob = one->getBounds() + g.getPosition();
    EXPECT_TRUE (hasLightPixels (image, { ob.getCentreX(), ob.getY() + 7, 1, 1 }, 0.75f));
    EXPECT_TRUE (hasLightPixels (image, { ob.getCentreX(), ob.getBottom() - 8, 1, 1 }, 0.75f));

    // The selected clip's yellow outline, 2 pixels outside it.
    const auto outline = image.getPixelAt (eb.getCentreX(), eb.getY() - 2);
    EXPECT_GT (outline.getRed(), outline.getBlue() + 60) << outline.toDisplayString (true);

    // The playhead: red, 2 pixels wide, at quarter 48 in the grid's scale.
    const int px = g.getX() + 48 * g.getWidth() / 128;
    ASSERT_EQ (arrangementOf (e).playheadX(), px);
    for (int dx : { 0, 1 })
        EXPECT_EQ (image.getPixelAt (px + dx, g.getY() + 120), juce::Colour (0xffff0000));
    EXPECT_NE (image.getPixelAt (px + 2, g.getY() + 120), juce::Colour (0xffff0000));

    // Two or more selected clips are outlined in cyan.
    arrangementOf (e).selectAllClips();
    parts (e).selectedClip = nullptr;
    const auto multi = render (e);
    const auto cyan = multi.getPixelAt (ob.getCentreX(), ob.getY() - 2);
    EXPECT_GT (cyan.getGreen(), cyan.getRed() + 30) << cyan.toDisplayString (true);
}

namespace
{
// A clip drawn the plain way, every call made directly on the target: the
// look that ClipComponent's cached drawing must reproduce.
struct PlainClip : juce::Component
{
    const ClipComponent& model;
    explicit PlainClip (const ClipComponent& m)
        : model (m)
    {
    }

    void paint (juce::Graphics& g) override
    {
        // An empty clip: a fainter body and nothing inside.
        const auto deepSkyBlue = juce::Colour (0xff00bfff);
        const auto b = getLocalBounds().toFloat();
        const bool empty = model.notes().empty();
        g.setColour (deepSkyBlue.withAlpha (empty ? 0.15f : 0.35f));
        g.fillRoundedRectangle (b, 3.0f);
        g.setColour (deepSkyBlue.withAlpha (empty ? 0.6f : 1.0f));
        g.drawRoundedRectangle (b, 3.0f, 1.5f);
        if (empty)
            return;

        const auto a = getLocalBounds().reduced (4, 6);
        if (a.getWidth() <= 0 || a.getHeight() <= 0)
            return;
        int lo = 127, hi = 0;
        for (const auto& note : model.notes())
        {
            lo = std::min (lo, (int) note.pitch);
            hi = std::max (hi, (int) note.pitch);
        }
        const int range = std::max (1, hi - lo + 1);
        const float clipTicks = (float) std::max (1, model.lengthQ()) * 960.0f;
        const int rowHeight = std::max (2, a.getHeight() / range);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        for (const auto& note : model.notes())
            g.fillRect (a.getX() + (int) ((float) note.startTick / clipTicks * (float) a.getWidth()),
                        a.getY() + (int) ((float) (hi - note.pitch) / (float) range * (float) a.getHeight()),
                        std::max (2, (int) ((float) note.lengthTicks / clipTicks * (float) a.getWidth())),
                        rowHeight);
    }
};

// A grey backdrop holding one clip component at an odd offset.
struct Backdrop : juce::Component
{
    explicit Backdrop (juce::Component& clip)
    {
        setSize (700, 60);
        addAndMakeVisible (clip);
        clip.setTopLeftPosition (13, 11);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff474747)); }
};
} // namespace

TEST (EditorPainting, ClipsLookTheSameAsWhenDrawnDirectly)
{
    const std::vector<MidiNote> chord { { 60, 0, 960, 100 }, { 64, 480, 960, 100 }, { 67, 0, 3840, 90 }, { 60, 100, 300, 80 } };
    struct Case
    {
        int width, lengthQ;
        std::vector<MidiNote> notes;
    } cases[] = {
        { 7, 1, chord }, { 7, 1, {} },      { 1, 1, {} },    { 28, 4, chord },
        { 28, 4, {} },   { 300, 8, chord }, { 640, 16, {} }, { 90, 0, chord }, // a clip of no length
    };

    for (const float scale : { 1.0f, 2.0f, 1.5f })
        for (const auto& c : cases)
        {
            // Painted twice: the second paint comes from the cached body.
            ClipComponent clip (std::make_shared<const SongClip> (SongClip { 1, { 1, 0, c.lengthQ, c.notes } }));
            clip.setSize (c.width, 38);
            PlainClip plain (clip);
            plain.setSize (c.width, 38);

            Backdrop ours (clip), theirs (plain);
            const auto expected = theirs.createComponentSnapshot (theirs.getLocalBounds(), true, scale);
            for (int round = 0; round < 2; ++round)
            {
                const auto actual = ours.createComponentSnapshot (ours.getLocalBounds(), true, scale);
                ASSERT_EQ (actual.getBounds(), expected.getBounds());
                int worst = 0;
                for (int y = 0; y < actual.getHeight(); ++y)
                    for (int x = 0; x < actual.getWidth(); ++x)
                    {
                        const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
                        worst = std::max ({ worst,
                                            std::abs (a.getRed() - e.getRed()),
                                            std::abs (a.getGreen() - e.getGreen()),
                                            std::abs (a.getBlue() - e.getBlue()) });
                    }
                // Compositing a prepared body rounds a little differently at
                // anti-aliased edges; a wrong colour or shape differs by far more.
                EXPECT_LE (worst, 6) << "width " << c.width << " notes " << c.notes.size() << " scale " << scale << " round " << round;
            }
        }
}
