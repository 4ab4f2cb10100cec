// The piano roll's paint with many notes in view, against the same picture
// drawn plainly: every note of the working copy filled and outlined as a
// rounded rectangle, with no test for whether it can be seen. The controller
// lane's paint likewise, against each point drawn with juce::Graphics.
#include "engine/SongCommands.h"
#include "pianoroll/MoveNotesGesture.h"
#include "pianoroll/PianoRollComponent.h"

#include "BenchSupport.h"
#include "EditorTestSupport.h"

#include <climits>
#include <random>

using namespace brevora;
using brevora::test::arrangementOf;
using brevora::test::filesOf;
using brevora::test::headersOf;
using brevora::test::messagesOf;
using brevora::test::parts;
using brevora::test::probe;
using brevora::test::rollsOf;
using brevora::test::scorePanelOf;
using brevora::test::toolbarOf;
using brevora::test::transportOf;

namespace
{
constexpr int ClipQuarters = 16;

// A clip of 16 quarters with `count` notes in the rows a 1400 x 900 piano roll
// shows at zoom 1, and as many again scrolled out of view above and below.
struct RollWithNotes
{
    Song song;
    std::unique_ptr<PianoRollComponent> roll;

    explicit RollWithNotes (int count)
    {
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> tick (0, ClipQuarters * 960 - 1), visiblePitch (40, 108), hiddenPitch (21, 39), length (30, 960);
        ClipRecord clip { 1, 0, ClipQuarters, {} };
        for (int i = 0; i < count; ++i)
            clip.notes.push_back ({ visiblePitch (rng), tick (rng), length (rng), 100 });
        for (int i = 0; i < count; ++i)
            clip.notes.push_back ({ hiddenPitch (rng), tick (rng), length (rng), 100 });
        const auto id = SongCommands (song).addClip (std::move (clip));
        roll = std::make_unique<PianoRollComponent> (song, *id);
        roll->setSize (1400, 900);
        probe (*roll).selectedNote = probe (*roll).editNotes[1].get();
    }
};

RollWithNotes& rollWith (int count)
{
    static std::map<int, std::unique_ptr<RollWithNotes>> rolls;
    auto& r = rolls[count];
    if (r == nullptr)
        r = std::make_unique<RollWithNotes> (count);
    return *r;
}

// Straightforward note painting: each note's geometry worked out and drawn.
void paintNotesPlainly (PianoRollComponent& roll, juce::Graphics& g)
{
    const float k = 12.0f * probe (roll).zoomY;
    const float w = (float) probe (roll).gridArea.getWidth() * probe (roll).zoomX;
    const float ticks = (float) (probe (roll).clipLengthQ * 960);
    for (const auto& n : probe (roll).editNotes)
    {
        if (n->pitch < 21 || n->pitch > 108)
            continue;
        const float y = (float) probe (roll).gridArea.getY() + (float) (108 - n->pitch) * k - probe (roll).scrollY;
        const float x = (float) probe (roll).gridArea.getX() + (float) n->startTick * w / ticks - probe (roll).scrollX;
        const float width = std::max (2.0f, (float) n->lengthTicks * w / ticks);
        const juce::Rectangle<float> body (x, y + 2.0f, width, k - 4.0f);
        g.setColour (n.get() == probe (roll).selectedNote ? juce::Colour (0xffffff00).withAlpha (0.8f)
                                                          : juce::Colour (0xff00bfff).withAlpha (0.7f));
        g.fillRoundedRectangle (body, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRoundedRectangle (body, 3.0f, 1.0f);
    }
}

void paintReference (PianoRollComponent& r, juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRect (0, 0, r.getWidth(), 50);
    g.setColour (juce::Colours::white);
    g.drawText (r.getTitle(), juce::Rectangle<int> (10, 10, 500, 30), juce::Justification::centredLeft, true);
    r.paintKeyboard (g);
    r.paintGrid (g);
    paintNotesPlainly (r, g);
}

// Every frame scrolled by a pixel, so that nothing drawn before can be reused.
template <bool ours>
void scrollingPaint (benchmark::State& state)
{
    auto& r = *rollWith ((int) state.range (0)).roll;
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    bool down = false;
    for (auto _ : state)
    {
        r.scrollBarMoved (&probe (r).verticalScrollBar, (down = !down) ? 1.0 : 0.0);
        juce::Graphics g (image);
        if constexpr (ours)
            r.paint (g);
        else
            paintReference (r, g);
    }
}

// The same frame again, as the transport's timer asks for while it plays.
template <bool ours>
void repeatedPaint (benchmark::State& state)
{
    auto& r = *rollWith ((int) state.range (0)).roll;
    r.scrollBarMoved (&probe (r).verticalScrollBar, 0.0);
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if constexpr (ours)
            r.paint (g);
        else
            paintReference (r, g);
    }
}

// The whole component as the window shows it, toolbar and scroll bars included.
void BM_PianoRollPaintEntire (benchmark::State& state)
{
    auto& r = *rollWith ((int) state.range (0)).roll;
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    bool down = false;
    for (auto _ : state)
    {
        r.scrollBarMoved (&probe (r).verticalScrollBar, (down = !down) ? 1.0 : 0.0);
        juce::Graphics g (image);
        r.paintEntireComponent (g, true);
    }
}
// The same scrolling paint with the velocity lane shown and the notes at
// varied velocities (the lane's bars and the shaded notes).
void BM_PianoRollPaintWithLane (benchmark::State& state)
{
    static std::map<int, std::unique_ptr<RollWithNotes>> rolls;
    auto& holder = rolls[(int) state.range (0)];
    if (holder == nullptr)
    {
        holder = std::make_unique<RollWithNotes> ((int) state.range (0));
        int v = 0;
        for (auto& n : probe (*holder->roll).editNotes)
            n->velocity = 1 + (v++ * 37) % 127;
        holder->roll->showVelocityLane (true);
    }
    auto& r = *holder->roll;
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    bool down = false;
    for (auto _ : state)
    {
        r.scrollBarMoved (&probe (r).verticalScrollBar, (down = !down) ? 1.0 : 0.0);
        juce::Graphics g (image);
        r.paint (g);
    }
}

// The controller lane with `count` points of one controller spread over a
// 16-quarter clip, all in view, in a 1400 x 900 piano roll: ours writes the
// lane's pixel columns once; the plain way draws each point's step, area and
// dot with juce::Graphics.
struct RollWithPoints
{
    Song song;
    std::unique_ptr<PianoRollComponent> roll;

    explicit RollWithPoints (int count)
    {
        std::mt19937 rng (11);
        std::uniform_int_distribution<int> tick (0, ClipQuarters * 960 - 1), value (0, 127);
        ClipRecord clip { 1, 0, ClipQuarters, {} };
        clip.notes.push_back ({ 60, 0, 960, 100 });
        for (int i = 0; i < count; ++i)
            clip.controls.push_back ({ tick (rng), ControlType::controlChange, 1, value (rng) });
        std::stable_sort (clip.controls.begin(), clip.controls.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
        const auto id = SongCommands (song).addClip (std::move (clip));
        roll = std::make_unique<PianoRollComponent> (song, *id);
        roll->setSize (1400, 900);
        roll->showLane (1);
    }
};

RollWithPoints& rollWithPoints (int count)
{
    static std::map<int, std::unique_ptr<RollWithPoints>> rolls;
    auto& r = rolls[count];
    if (r == nullptr)
        r = std::make_unique<RollWithPoints> (count);
    return *r;
}

void paintLanePlainly (PianoRollComponent& roll, const std::vector<ControlEvent>& points, juce::Graphics& g)
{
    const auto geo = roll.geometry();
    const auto lane = roll.laneGeometry();
    const auto area = probe (roll).velocityLane;
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRect (area);
    g.reduceClipRegion (area);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float x = geo.xOfTick (points[i].tick), y = lane.yOfValue (points[i].value);
        const float next = i + 1 < points.size() ? geo.xOfTick (points[i + 1].tick) : (float) area.getRight();
        g.setColour (juce::Colour (0xff00bfff).withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> (x, y, std::max (0.0f, next - x), lane.baseY() - y));
        g.setColour (juce::Colour (0xff00bfff));
        g.drawLine (x, y, next, y);
        if (i + 1 < points.size())
            g.drawLine (next, y, next, lane.yOfValue (points[i + 1].value));
        g.setColour (juce::Colours::white);
        g.fillEllipse (x - 2.0f, y - 2.0f, 4.0f, 4.0f);
    }
}

template <bool ours>
void controllerLanePaint (benchmark::State& state)
{
    auto& r = *rollWithPoints ((int) state.range (0)).roll;
    const auto points = r.copyOfEditControls();
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (auto _ : state)
    {
        if constexpr (ours)
        {
            r.paintControllerLane (pixels, 1.0f);
        }
        else
        {
            juce::Graphics g (image);
            paintLanePlainly (r, points, g);
        }
    }
    state.counters["points"] = (double) points.size();
}

// The whole frame redrawn (scrolled by a pixel each time) with the lane of
// 10,000 points shown.
void BM_PianoRollPaintWithControllerLane (benchmark::State& state)
{
    auto& r = *rollWithPoints ((int) state.range (0)).roll;
    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    bool down = false;
    for (auto _ : state)
    {
        r.scrollBarMoved (&probe (r).verticalScrollBar, (down = !down) ? 1.0 : 0.0);
        juce::Graphics g (image);
        r.paint (g);
    }
}

// One drag step of 1,000 selected notes moving together (a semitone and a
// grid step each way in turn), against moving them the plain way: for every
// note, the room it leaves worked out by looking at every note of the group.
void plainGroupMove (std::vector<MidiNote*>& group, int dTick, int dPitch, int clipTicks)
{
    int ticks = dTick, semitones = dPitch;
    for (const auto* n : group)
    {
        int first = INT_MAX, last = INT_MIN, low = INT_MAX, high = INT_MIN;
        for (const auto* other : group)
        {
            first = std::min (first, other->startTick);
            last = std::max (last, other->startTick);
            low = std::min (low, other->pitch);
            high = std::max (high, other->pitch);
        }
        (void) n;
        ticks = std::clamp (ticks, -first, std::max (0, clipTicks - 1 - last));
        semitones = std::clamp (semitones, std::min (0, 21 - low), std::max (0, 108 - high));
    }
    for (auto* n : group)
    {
        n->startTick += ticks;
        n->pitch += semitones;
    }
}

template <bool ours>
void groupMove (benchmark::State& state)
{
    RollWithNotes holder ((int) state.range (0) / 2);
    auto& r = *holder.roll;
    r.setTool (PianoRollTool::Select);
    r.selectAllNotes();
    // A note in view leads the group: the press lands on it.
    MidiNote* anchor = nullptr;
    for (auto* n : r.selectedGroup())
        if (n->pitch >= 60 && n->pitch <= 90 && n->startTick > 960 && n->startTick < 14000)
            anchor = n;
    const auto geo = r.geometry();
    const auto pointOf = [&geo] (const MidiNote& n)
    { return juce::Point<int> ((int) geo.xOfTick (n.startTick) + 3, (int) (geo.rowTop (n.pitch) + geo.rowHeight() / 2)); };
    auto group = r.selectedGroup();
    if (ours)
    {
        r.mouseDown (brevora::test::mouseEventFor (r, pointOf (*anchor)));
        if (dynamic_cast<const MoveNotesGesture*> (r.currentGesture()) == nullptr || r.selectedGroup().size() < 2)
            state.SkipWithError ("the press did not take the group");
    }
    int step = 0;
    for (auto _ : state)
    {
        const int dTick = (step & 1) != 0 ? 240 : -240, dPitch = (step & 2) != 0 ? 1 : -1;
        ++step;
        if constexpr (ours)
        {
            auto target = *anchor;
            target.startTick += dTick;
            target.pitch += dPitch;
            r.mouseDrag (brevora::test::mouseEventFor (r, pointOf (target)));
        }
        else
        {
            plainGroupMove (group, dTick, dPitch, ClipQuarters * 960);
        }
    }
    if (ours)
        r.mouseUp (brevora::test::mouseEventFor (r, pointOf (*anchor)));
    state.counters["notes"] = (double) group.size();
}
} // namespace

BENCHMARK (controllerLanePaint<false>)->Name ("PianoRollControllerLane/Reference")->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (controllerLanePaint<true>)->Name ("PianoRollControllerLane/Ours")->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PianoRollPaintWithControllerLane)->Name ("PianoRollPaintWithControllerLane")->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PianoRollPaintWithLane)->Name ("PianoRollPaintWithLane")->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (groupMove<false>)->Name ("PianoRollGroupMove/Reference")->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (groupMove<true>)->Name ("PianoRollGroupMove/Ours")->Arg (1000)->Unit (benchmark::kMillisecond);

BENCHMARK (scrollingPaint<false>)->Name ("PianoRollPaint/Reference")->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (scrollingPaint<true>)->Name ("PianoRollPaint/Ours")->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (repeatedPaint<false>)->Name ("PianoRollRepaint/Reference")->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (repeatedPaint<true>)->Name ("PianoRollRepaint/Ours")->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PianoRollPaintEntire)->Name ("PianoRollPaintEntire")->Arg (10000)->Unit (benchmark::kMillisecond);
