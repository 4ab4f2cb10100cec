// The window counts bars in the song's meter: the ruler, the grid's bar and
// beat lines, the loop, the toolbar's meter and tempo fields, the piano roll's
// bars, and a word when the host plays in another meter.
#include "EditorTestSupport.h"
#include "PianoRollFixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace brevora;
using namespace brevora::test;

namespace
{
juce::Image render (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

void setMeter (BrevoraVSTEditor& e, TimeSignature meter)
{
    ASSERT_TRUE (meter == TimeSignature {} || arrangementOf (e).commands().setMeter (meter) == SongCommands::MeterChange::made)
        << meter.toString();
}

// The meters the window is tried in, with the quarters a bar holds and where
// its beats after the first begin (in quarters from the bar's start), worked
// out by hand from how each meter is counted.
struct MeterCase
{
    brevora::TimeSignature meter;
    double barQuarters;
    std::vector<double> beats;
};

const MeterCase meters[] = {
    { { 4, 4 }, 4.0, { 1.0, 2.0, 3.0 } }, { { 3, 4 }, 3.0, { 1.0, 2.0 } },
    { { 6, 8 }, 3.0, { 1.5 } },           { { 5, 4 }, 5.0, { 1.0, 2.0, 3.0, 4.0 } },
    { { 7, 8 }, 3.5, { 1.0, 2.0 } },      { { 12, 8 }, 6.0, { 1.5, 3.0, 4.5 } },
    { { 2, 2 }, 4.0, { 2.0 } },
};

// The grid's x of a quarter (possibly a fraction) on the grid's own scale:
// the bars shown span the grid's width.
int xOfQuarters (const BrevoraVSTEditor& e, double q, double barQuarters)
{
    const auto g = parts (e).gridArea;
    const double ticks = q * TicksPerQuarter, visible = barQuarters * TicksPerQuarter * parts (e).visibleBars;
    return g.getX() + (int) ((int64_t) std::llround (ticks) * g.getWidth() / (int64_t) std::llround (visible)) - parts (e).scrollOffset;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

// At 8 bars across the grid, in each meter: the bar lines (2 pixels) and the
// beat lines (1 pixel) across a lane are exactly where that meter's bars and
// beats begin, and each bar's number stands 4 pixels right of its line.
TEST (EditorMeter, RulerLabelsBarAndBeatLinesFollowTheMeter)
{
    for (const auto& c : meters)
    {
        SCOPED_TRACE (c.meter.toString());
        EditorHarness h;
        auto& e = *h.editor;
        setMeter (e, c.meter);
        parts (e).visibleBars = 8;
        parts (e).player->setPosition (1000.0); // the playhead out of the way
        e.resized();
        const auto image = render (e);
        const auto g = parts (e).gridArea;

        std::set<int> barXs, beatXs;
        for (int bar = 0; bar <= 8; ++bar)
        {
            const double start = bar * c.barQuarters;
            barXs.insert (xOfQuarters (e, start, c.barQuarters));
            for (const double beat : c.beats)
                beatXs.insert (xOfQuarters (e, start + beat, c.barQuarters));
        }

        // Across lane 1, clear of the grid's 2-pixel outline: what each column shows.
        const auto grid = juce::Colour (0xff808080).darker (0.8f);
        const auto barColour = grid.overlaidWith (juce::Colours::white.withAlpha (0.35f));
        const auto beatColour = grid.overlaidWith (juce::Colours::white.withAlpha (0.1f));
        std::set<int> seenBars, seenBeats;
        const int y = g.getY() + 20;
        for (int x = g.getX() + 2; x < g.getRight() - 2; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (near (pixel, barColour))
                seenBars.insert (x);
            else if (near (pixel, beatColour))
                seenBeats.insert (x);
            else
                EXPECT_TRUE (near (pixel, grid)) << "x " << x << " " << pixel.toDisplayString (true);
        }
        std::set<int> expectedBars, expectedBeats;
        for (const int x : barXs)
            for (const int dx : { 0, 1 })
                if (x + dx >= g.getX() + 2 && x + dx < g.getRight() - 2)
                    expectedBars.insert (x + dx);
        for (const int x : beatXs)
            if (x >= g.getX() + 2 && x < g.getRight() - 2)
                expectedBeats.insert (x);
        EXPECT_EQ (seenBars, expectedBars);
        EXPECT_EQ (seenBeats, expectedBeats);

        // The ruler: nothing lit between a bar's line and 4 pixels right of
        // it, its number starting there.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto litColumn = [&] (int x)
        {
            for (int ry = g.getY() - 18; ry < g.getY() - 2; ++ry)
                if (data.getPixelColour (x, ry).getBrightness() > 0.6f)
                    return true;
            return false;
        };
        for (int bar = 0; bar < 8; ++bar)
        {
            const int x = xOfQuarters (e, bar * c.barQuarters, c.barQuarters);
            int first = -1;
            for (int cx = x; cx < x + 20 && first < 0; ++cx)
                if (litColumn (cx))
                    first = cx;
            EXPECT_GE (first, x + 4) << "bar " << bar + 1;
            EXPECT_LE (first, x + 7) << "bar " << bar + 1;
        }
    }
}

// A Shift+drag on the ruler loops the song's whole bars under the pointer,
// the band drawn from the first bar's start to the last one's end; without a
// range the Loop button takes four bars from the playhead's bar.
TEST (EditorMeter, LoopRangesLandOnTheSongsBars)
{
    struct Case
    {
        TimeSignature meter;
        double barQuarters;
        double playhead;
        int playheadBar; // the bar that quarter lies in
    };
    const Case cases[] = { { { 4, 4 }, 4.0, 13.0, 3 }, { { 3, 4 }, 3.0, 13.0, 4 }, { { 7, 8 }, 3.5, 13.0, 3 }, { { 6, 8 }, 3.0, 11.9, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString());
        EditorHarness h;
        auto& e = *h.editor;
        setMeter (e, c.meter);
        parts (e).player->setPosition (1000.0);
        const auto g = parts (e).gridArea;
        // Two pixels before a bar's end, and just after its start.
        const auto late = [&] (int bar) { return xOfQuarters (e, (bar + 1) * c.barQuarters, c.barQuarters) - 2; };
        const auto early = [&] (int bar) { return xOfQuarters (e, bar * c.barQuarters, c.barQuarters) + 1; };
        const int rulerY = g.getY() - 10;
        const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
        h.gesture ({ late (5), rulerY }, { { early (2), rulerY } }, shift);
        EXPECT_EQ (arrangementOf (e).getLoop(), (LoopRange { 2, 6, true }));

        const auto image = render (e);
        const int bandY = g.getY() - 10;
        const auto loopColour = [&] (int x) { return image.getPixelAt (x, bandY).getGreen() > image.getPixelAt (x, bandY).getRed() + 30; };
        const int left = xOfQuarters (e, 2 * c.barQuarters, c.barQuarters), right = xOfQuarters (e, 6 * c.barQuarters, c.barQuarters);
        EXPECT_FALSE (loopColour (left - 2));
        EXPECT_TRUE (loopColour (left + 2));
        EXPECT_TRUE (loopColour (right - 3));
        EXPECT_FALSE (loopColour (right + 2));

        arrangementOf (e).setLoop ({});
        parts (e).player->setPosition (c.playhead);
        parts (e).loopButton.triggerClick();
        pumpMessages (20);
        EXPECT_EQ (arrangementOf (e).getLoop(), (LoopRange { c.playheadBar, c.playheadBar + 4, true }));
    }
}

// The fields show the song's meter and tempo; a valid value is one undoable
// step, anything else shows the song's value again and changes nothing.
TEST (EditorMeter, ToolbarFieldsSetTheMeterAndTempoAsOneStepOrRevert)
{
    struct Case
    {
        bool meterField;
        const char* typed;
        const char* shown; // after the edit
        bool changes;
    };
    const Case cases[] = {
        { true, "3/4", "3/4", true },   { true, " 7 / 8 ", "7/8", true }, { true, "12/8", "12/8", true },  { true, "32/16", "32/16", true },
        { true, "0/4", "4/4", false },  { true, "3/5", "4/4", false },    { true, "abc", "4/4", false },   { true, "33/4", "4/4", false },
        { true, "4/4", "4/4", false },  { false, "96", "96", true },      { false, "97.5", "97.5", true }, { false, "20", "20", true },
        { false, "999", "999", true },  { false, "19", "120", false },    { false, "1000", "120", false }, { false, "abc", "120", false },
        { false, "-96", "120", false }, { false, "", "120", false },      { false, "120", "120", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EditorHarness h;
        auto& e = *h.editor;
        juce::StringArray notices;
        messagesOf (e).showNotice = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };
        auto& meterBox = parts (e).meterBox;
        auto& tempoField = parts (e).tempoField;
        ASSERT_EQ (meterBox.getText(), "4/4");
        ASSERT_EQ (tempoField.getText(), "120");

        if (c.meterField)
            meterBox.setText (c.typed, juce::sendNotificationSync);
        else
            tempoField.setText (c.typed, juce::sendNotificationSync);
        pumpMessages (20);
        EXPECT_EQ ((c.meterField ? meterBox.getText() : tempoField.getText()), c.shown);
        EXPECT_EQ (arrangementOf (e).getSong().canUndo(), c.changes);
        EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString ("\n");
        const auto& timing = arrangementOf (e).shownSong().settings.timing;
        if (c.meterField)
            EXPECT_EQ (timing.firstMeter().toString(), c.shown);
        else
            EXPECT_EQ (SongTiming::tempoText (timing.firstTempo()), c.shown);
        if (!c.changes)
            continue;

        EXPECT_EQ (arrangementOf (e).getSong().getUndoName(), c.meterField ? "Change meter" : "Change tempo");
        ASSERT_TRUE (arrangementOf (e).undo());
        EXPECT_FALSE (arrangementOf (e).getSong().canUndo()) << "one step";
        EXPECT_EQ (meterBox.getText(), "4/4");
        EXPECT_EQ (tempoField.getText(), "120");
        EXPECT_TRUE (arrangementOf (e).shownSong().settings.timing.isDefault());
        ASSERT_TRUE (arrangementOf (e).redo());
        EXPECT_EQ ((c.meterField ? meterBox.getText() : tempoField.getText()), c.shown);
    }
}

// A meter in which the song's clips would reach past bar 999 is refused with
// a word in the notice bar; a state from the host shows its meter and tempo.
TEST (EditorMeter, RefusedMeterIsToldAndANewStateShowsItsTiming)
{
    EditorHarness h;
    auto& e = *h.editor;
    juce::StringArray notices;
    messagesOf (e).showNotice = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };
    arrangementOf (e).addClip (1, MaxTimelineQuarters - 4, 4);
    arrangementOf (e).getSong().clearHistory();

    parts (e).meterBox.setText ("7/8", juce::sendNotificationSync);
    EXPECT_EQ (parts (e).meterBox.getText(), "4/4");
    EXPECT_FALSE (arrangementOf (e).getSong().canUndo());
    ASSERT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].startsWith ("Meter Refused: ")) << notices[0];
    EXPECT_TRUE (notices[0].contains ("7/8") && notices[0].contains ("999")) << notices[0];

    // 5/4 holds the song: 3996 quarters are under 800 of its bars.
    parts (e).meterBox.setText ("5/4", juce::sendNotificationSync);
    EXPECT_EQ (arrangementOf (e).shownSong().settings.timing.firstMeter(), (TimeSignature { 5, 4 }));
    EXPECT_EQ (notices.size(), 1);

    // A state from the host, as another instance wrote it.
    BrevoraVSTProcessor other;
    SongCommands (other.getSong()).setMeter ({ 6, 8 });
    SongCommands (other.getSong()).setTempo (97.5);
    juce::MemoryBlock block;
    other.getStateInformation (block);
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    pumpMessages (50);
    EXPECT_EQ (parts (e).meterBox.getText(), "6/8");
    EXPECT_EQ (parts (e).tempoField.getText(), "97.5");
}

namespace
{
// A host whose play head tells a meter.
struct MeterHead : juce::AudioPlayHead
{
    brevora::TimeSignature meter;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (false);
        info.setBpm (120.0);
        info.setPpqPosition (0.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { meter.numerator, meter.denominator });
        return info;
    }
};
} // namespace

// The window tells once when the host's meter differs from the song's, and
// again only when the pair changes.
TEST (EditorMeter, HostMeterNoticeShownOncePerPair)
{
    EditorHarness h;
    auto& e = *h.editor;
    juce::StringArray notices;
    messagesOf (e).showNotice = [&] (const juce::String& title, const juce::String& text) { notices.add (title + ": " + text); };
    MeterHead head;
    h.processor.setPlayHead (&head);
    h.processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    const auto hostPlays = [&] (TimeSignature meter)
    {
        head.meter = meter;
        juce::MidiBuffer midi;
        h.processor.processBlock (audio, midi);
        pumpMessages (700); // the window's timer looks more than once
    };

    struct Step
    {
        TimeSignature host, song;
        int noticesAfter;
    };
    const Step steps[] = {
        { { 4, 4 }, { 4, 4 }, 0 },                            // the same: nothing to tell
        { { 6, 8 }, { 3, 4 }, 1 }, { { 6, 8 }, { 3, 4 }, 1 }, // told once
        { { 4, 4 }, { 3, 4 }, 2 },                            // the host changed
        { { 4, 4 }, { 5, 4 }, 3 },                            // the song changed
        { { 5, 4 }, { 5, 4 }, 3 },                            // they agree
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.host.toString() + " " + s.song.toString());
        if (arrangementOf (e).shownSong().settings.timing.firstMeter() != s.song)
        {
            ASSERT_EQ (arrangementOf (e).commands().setMeter (s.song), SongCommands::MeterChange::made);
        }
        hostPlays (s.host);
        ASSERT_EQ (notices.size(), s.noticesAfter) << notices.joinIntoString ("\n");
    }
    EXPECT_EQ (notices[0], "Meter: The host plays in 6/8; this song is in 3/4. Bars here count the song's meter.");
    EXPECT_TRUE (notices[1].contains ("host plays in 4/4; this song is in 3/4")) << notices[1];
    EXPECT_TRUE (notices[2].contains ("host plays in 4/4; this song is in 5/4")) << notices[2];
    h.processor.setPlayHead (nullptr);
}

// The piano roll numbers and draws the song's bars: a clip at quarter q lies
// in the song's bar at q, and its bar lines fall where the song's bars begin.
TEST (EditorMeter, PianoRollBarsAreTheSongsBars)
{
    struct Case
    {
        TimeSignature meter;
        int startQ, lengthQ;
        const char* title;
        std::vector<const char*> labels;
        std::vector<int64_t> lineTicks; // from the clip's start
    };
    const Case cases[] = {
        { { 3, 4 }, 0, 6, "Piano Roll - Clip: Bars 1 to 2 (6 quarters)", { "Bar 1", "Bar 2", "Bar 3" }, { 0, 2880, 5760 } },
        { { 3, 4 }, 6, 6, "Piano Roll - Clip: Bars 3 to 4 (6 quarters)", { "Bar 3", "Bar 4", "Bar 5" }, { 0, 2880, 5760 } },
        { { 3, 4 }, 4, 4, "Piano Roll - Clip: Bars 2 to 3 (4 quarters)", { "Bar 2", "Bar 3" }, { 0, 1920 } },
        { { 7, 8 }, 4, 7, "Piano Roll - Clip: Bars 2 to 4 (7 quarters)", { "Bar 2", "Bar 3", "Bar 4" }, { 0, 2880, 6240 } },
        { { 4, 4 }, 8, 8, "Piano Roll - Clip: Bars 3 to 4 (8 quarters)", { "Bar 3", "Bar 4", "Bar 5" }, { 0, 3840, 7680 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.meter.toString()) + " at " + juce::String (c.startQ));
        RollFixture f (c.startQ, c.lengthQ);
        if (c.meter != TimeSignature {})
        {
            ASSERT_EQ (SongCommands (f.song).setMeter (c.meter), SongCommands::MeterChange::made);
        }
        EXPECT_EQ (f.roll.getTitle(), c.title);
        for (size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ (f.roll.getBarLabel ((int) i), c.labels[i]);
        std::vector<int64_t> lines;
        PianoRollPainter::forEachBarLine (f.song.get()->settings.timing,
                                          c.startQ,
                                          c.lengthQ,
                                          [&] (int line, int64_t tick)
                                          {
                                              EXPECT_EQ (line, (int) lines.size());
                                              lines.push_back (tick);
                                          });
        EXPECT_EQ (lines, c.lineTicks);

        // Drawn: the bar lines (brighter than beat lines) at those ticks, and
        // none at a quarter that begins no bar.
        const auto image = render (f.roll);
        const auto grid = probe (f.roll).gridArea;
        const int y = grid.getY() + 7; // between two rows' lines
        // The brightest of the columns at the tick and beside it, whichever way its x rounds.
        const auto brightness = [&] (int64_t tick)
        {
            const int x = (int) f.roll.geometry().xOfTick ((int) tick);
            float most = 0.0f;
            for (const int dx : { -1, 0, 1 })
                most = std::max (most, image.getPixelAt (x + dx, y).getBrightness());
            return most;
        };
        const float plain = brightness (TicksPerQuarter / 2);
        for (const auto tick : c.lineTicks)
            if (tick > 0 && tick < (int64_t) c.lengthQ * TicksPerQuarter)
            {
                EXPECT_GT (brightness (tick), plain + 0.15f) << "tick " << tick;
            }
        EXPECT_LT (brightness (TicksPerQuarter), plain + 0.15f) << "the first quarter begins no bar";
    }
}
