// Controller events in the saved state: the exact form written, what both
// readings make of it and of forms written elsewhere, and a song without them
// stored byte for byte as before.
#include "StateReference.h"
#include "engine/ArrangementState.h"

#include <gtest/gtest.h>

#include <random>

using namespace brevora;

namespace
{
using Type = ControlType;

std::vector<ClipView> viewsOf (const std::vector<ClipRecord>& clips) { return clipViewsOf (clips); }

std::string textOf (const juce::MemoryBlock& block) { return { (const char*) block.getData() + 8, block.getSize() - 9 }; }

// The state tree built the plain way, with a "Control" element for each event
// after the notes, and the block AudioProcessor::copyXmlToBinary makes of it
// (a length-prefixed single-line XML text).
juce::MemoryBlock referenceBlock (int numTracks, const juce::String& folder, const std::vector<ClipRecord>& clips)
{
    juce::XmlElement root (ArrangementState::RootName);
    root.setAttribute ("numTracks", numTracks);
    if (folder.isNotEmpty())
        root.setAttribute ("midiFolderPath", folder);
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip)
    {
        auto* c = new juce::XmlElement ("Clip");
        c->setAttribute ("track", clip->track);
        c->setAttribute ("startQ", clip->startQ);
        c->setAttribute ("lengthQ", clip->lengthQ);
        for (const auto& n : clip->notes)
        {
            auto* e = c->createNewChildElement ("Note");
            e->setAttribute ("pitch", n.pitch);
            e->setAttribute ("startTick", n.startTick);
            e->setAttribute ("lengthTicks", n.lengthTicks);
            e->setAttribute ("velocity", n.velocity);
        }
        for (const auto& ev : clip->controls)
            test::appendReferenceControl (*c, ev);
        root.prependChildElement (c);
    }

    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) ArrangementState::BlockMagic);
        out.writeInt (0);
        root.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }
    static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.getSize() - 9);
    return block;
}

// Both readings of a text: the fast one (when it takes the text) and the general one.
struct Readings
{
    std::optional<ArrangementState::Parsed> fast;
    ArrangementState::Block general;
};

Readings readBoth (const std::string& text)
{
    return { ArrangementState::parseWrittenForm (text.data(), text.size()), ArrangementState::parseText (text.data(), text.size()) };
}
} // namespace

// Each kind of event at its extremes: written exactly in the agreed form,
// read back unchanged by both readings.
TEST (ControllerState, EveryKindIsWrittenExactlyAndReadBack)
{
    struct Case
    {
        const char* what;
        ControlEvent event;
        const char* element;
    };
    const Case cases[] = {
        { "a control change", { 480, Type::controlChange, 1, 64 }, R"(<Control tick="480" type="cc" number="1" value="64"/>)" },
        { "the lowest controller, at 0", { 0, Type::controlChange, 0, 0 }, R"(<Control tick="0" type="cc" number="0" value="0"/>)" },
        { "the highest controller, at 127",
          { 7, Type::controlChange, 119, 127 },
          R"(<Control tick="7" type="cc" number="119" value="127"/>)" },
        { "the lowest pitch bend", { 0, Type::pitchBend, 0, -8192 }, R"(<Control tick="0" type="pitchBend" value="-8192"/>)" },
        { "the highest pitch bend", { 3839, Type::pitchBend, 0, 8191 }, R"(<Control tick="3839" type="pitchBend" value="8191"/>)" },
        { "the centred pitch bend", { 960, Type::pitchBend, 0, 0 }, R"(<Control tick="960" type="pitchBend" value="0"/>)" },
        { "channel pressure", { 0, Type::channelPressure, 0, 100 }, R"(<Control tick="0" type="pressure" value="100"/>)" },
        { "no pressure", { 2147483647, Type::channelPressure, 0, 0 }, R"(<Control tick="2147483647" type="pressure" value="0"/>)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const bool withNotes : { true, false })
        {
            std::vector<ClipRecord> clips { { 2, 4, 4, {}, false, { c.event } } };
            if (withNotes)
                clips[0].notes = { { 60, 0, 960, 100 } };
            const auto text = textOf (ArrangementState::toBinary (4, {}, viewsOf (clips)));
            const std::string expected = std::string (R"(<?xml version="1.0" encoding="UTF-8"?> <BrevoraVSTState numTracks="4">)") +
                                         R"(<Clip track="2" startQ="4" lengthQ="4">)" +
                                         (withNotes ? R"(<Note pitch="60" startTick="0" lengthTicks="960" velocity="100"/>)" : "") +
                                         c.element + "</Clip></BrevoraVSTState>";
            EXPECT_EQ (text, expected);

            const auto read = readBoth (text);
            ASSERT_TRUE (read.fast.has_value());
            EXPECT_EQ (read.fast->arrangement.clips, clips);
            ASSERT_TRUE (read.general.ours.has_value());
            EXPECT_EQ (read.general.ours->arrangement.clips, clips);
        }
    }
}

// Values out of their ranges (from a damaged or edited state) are taken into
// them; unknown kinds are skipped; events out of tick order are put in order,
// those of one tick keeping theirs. Both readings agree with the plain reading
// of JUCE's parsed tree.
TEST (ControllerState, ForeignValuesAreTakenIntoTheirRanges)
{
    struct Case
    {
        const char* what;
        std::string controls; // the Control elements of one clip
        std::vector<ControlEvent> expected;
    };
    const Case cases[] = {
        { "a controller number past 119 and a value past 127",
          R"(<Control tick="0" type="cc" number="200" value="300"/>)",
          { { 0, Type::controlChange, 119, 127 } } },
        { "negative numbers and values", R"(<Control tick="5" type="cc" number="-3" value="-1"/>)", { { 5, Type::controlChange, 0, 0 } } },
        { "pitch bend beyond both ends",
          R"(<Control tick="0" type="pitchBend" value="9000"/><Control tick="1" type="pitchBend" value="-9000"/>)",
          { { 0, Type::pitchBend, 0, 8191 }, { 1, Type::pitchBend, 0, -8192 } } },
        { "pressure beyond both ends",
          R"(<Control tick="0" type="pressure" value="128"/><Control tick="0" type="pressure" value="-5"/>)",
          { { 0, Type::channelPressure, 0, 127 }, { 0, Type::channelPressure, 0, 0 } } },
        { "a tick before the clip's start", R"(<Control tick="-40" type="pressure" value="3"/>)", { { 0, Type::channelPressure, 0, 3 } } },
        { "unknown and missing types are skipped",
          R"(<Control tick="0" type="aftertouch" value="5"/><Control tick="1" value="5"/><Control tick="2" type="CC" number="1" value="5"/>)"
          R"(<Control tick="3" type="cc" number="7" value="90"/>)",
          { { 3, Type::controlChange, 7, 90 } } },
        { "a number on a pitch bend means nothing",
          R"(<Control tick="0" type="pitchBend" number="5" value="100"/>)",
          { { 0, Type::pitchBend, 0, 100 } } },
        { "tick order, events of one tick as written",
          R"(<Control tick="960" type="cc" number="64" value="127"/><Control tick="0" type="cc" number="64" value="0"/>)"
          R"(<Control tick="960" type="cc" number="64" value="0"/><Control tick="480" type="pitchBend" value="1"/>)",
          { { 0, Type::controlChange, 64, 0 },
            { 480, Type::pitchBend, 0, 1 },
            { 960, Type::controlChange, 64, 127 },
            { 960, Type::controlChange, 64, 0 } } },
        { "missing attributes take 0", R"(<Control type="cc"/>)", { { 0, Type::controlChange, 0, 0 } } },
        { "events before the notes, and between them",
          R"(<Control tick="1" type="cc" number="1" value="1"/><Note pitch="60"/><Control tick="0" type="cc" number="2" value="2"/>)",
          { { 0, Type::controlChange, 2, 2 }, { 1, Type::controlChange, 1, 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text =
            R"(<?xml version="1.0" encoding="UTF-8"?> <BrevoraVSTState numTracks="4"><Clip track="1" startQ="0" lengthQ="4">)" +
            c.controls + R"(</Clip><Control tick="0" type="cc" number="1" value="1"/></BrevoraVSTState>)";
        const auto read = readBoth (text);
        ASSERT_TRUE (read.general.ours.has_value());
        ASSERT_EQ (read.general.ours->arrangement.clips.size(), 1u);
        EXPECT_EQ (read.general.ours->arrangement.clips[0].controls, c.expected);

        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (test::referenceRead (*xml).clips, read.general.ours->arrangement.clips);
    }

    // The same events written raw by the fast writer: the fast reading
    // takes them into their ranges as the general one does.
    const std::vector<ClipRecord> raw { { 1,
                                          0,
                                          4,
                                          {},
                                          false,
                                          { { 960, Type::controlChange, 200, 300 },
                                            { -40, Type::pitchBend, 0, -9000 },
                                            { 0, Type::channelPressure, 0, 128 },
                                            { 960, Type::pitchBend, 7, 9000 } } } };
    const auto text = textOf (ArrangementState::toBinary (4, {}, viewsOf (raw)));
    const auto read = readBoth (text);
    ASSERT_TRUE (read.fast.has_value());
    const std::vector<ControlEvent> expected { { 0, Type::pitchBend, 0, -8192 },
                                               { 0, Type::channelPressure, 0, 127 },
                                               { 960, Type::controlChange, 119, 127 },
                                               { 960, Type::pitchBend, 0, 8191 } };
    EXPECT_EQ (read.fast->arrangement.clips.at (0).controls, expected);
    ASSERT_TRUE (read.general.ours.has_value());
    EXPECT_EQ (read.general.ours->arrangement, read.fast->arrangement);
}

// The fast writer makes byte for byte the block JUCE makes of the same tree,
// and both readings agree with the plain reading of it, on random songs with
// events of every kind and any values.
TEST (ControllerState, TheWriterMatchesJuceAndTheReadingsAgree)
{
    std::mt19937 rng (314);
    const auto anyInt = [&] { return rng() % 4 == 0 ? (int) rng() : (int) (rng() % 20000) - 100; };
    const juce::String folders[] = { "", "/home/user/MIDI", "/tmp/a&b \"q\" <x>" };
    for (int round = 0; round < 150; ++round)
    {
        std::vector<ClipRecord> clips ((size_t) (rng() % 6));
        for (auto& c : clips)
        {
            c = { (int) (rng() % 16) + 1, anyInt(), anyInt(), {} };
            c.notes.resize (rng() % 4);
            for (auto& n : c.notes)
                n = { (int) (rng() % 128), (int) (rng() % 4000), (int) (rng() % 900) + 1, (int) (rng() % 127) + 1 };
            c.controls.resize (rng() % 3 == 0 ? 0 : rng() % 6);
            for (auto& e : c.controls)
                e = { anyInt(), (Type) (rng() % 3), anyInt(), anyInt() };
        }
        const auto& folder = folders[round % 3];
        const auto block = ArrangementState::toBinary (4 + round % 13, folder, viewsOf (clips));
        ASSERT_EQ (block, referenceBlock (4 + round % 13, folder, clips)) << "round " << round;

        const auto text = textOf (block);
        const auto read = readBoth (text);
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (xml, nullptr);
        const auto reference = test::referenceRead (*xml);
        ASSERT_TRUE (read.general.ours.has_value());
        EXPECT_EQ (read.general.ours->arrangement, reference) << "round " << round;
        if (round % 3 != 2) // a folder without escapes: the fast reading takes it
        {
            ASSERT_TRUE (read.fast.has_value()) << "round " << round;
            EXPECT_EQ (read.fast->arrangement, reference) << "round " << round;
        }
    }
}

// A song without controller events is stored as it was before they existed:
// no element, no attribute, and the same bytes whether a clip has no list of
// events or an empty one.
TEST (ControllerState, ASongWithoutEventsIsStoredAsBefore)
{
    const std::vector<ClipRecord> clips { { 1, 0, 4, { { 60, 0, 960, 100 } } }, { 2, 4, 4, {} } };
    auto views = viewsOf (clips);
    const auto block = ArrangementState::toBinary (4, "/tmp/x", views);
    EXPECT_EQ (textOf (block),
               R"(<?xml version="1.0" encoding="UTF-8"?> <BrevoraVSTState numTracks="4" midiFolderPath="/tmp/x">)"
               R"(<Clip track="1" startQ="0" lengthQ="4"><Note pitch="60" startTick="0" lengthTicks="960" velocity="100"/></Clip>)"
               R"(<Clip track="2" startQ="4" lengthQ="4"/></BrevoraVSTState>)");
    for (auto& v : views)
        v.controls = nullptr;
    EXPECT_EQ (ArrangementState::toBinary (4, "/tmp/x", views), block);
}

// Events past the bound of an arrangement are left out by both readings,
// counting over all clips; the notes are not affected.
TEST (ControllerState, ReadingKeepsToTheBound)
{
    std::vector<ClipRecord> clips (2);
    clips[0] = { 1, 0, 4, { { 60, 0, 10, 100 } } };
    clips[1] = { 2, 0, 4, { { 62, 0, 10, 100 } } };
    clips[0].controls.assign ((size_t) ArrangementState::MaxRestoredControls - 2, { 5, Type::controlChange, 1, 3 });
    clips[1].controls.assign (5, { 7, Type::pitchBend, 0, 3 });
    const auto text = textOf (ArrangementState::toBinary (4, {}, viewsOf (clips)));

    auto expected = clips;
    expected[1].controls.resize (2);
    const auto read = readBoth (text);
    ASSERT_TRUE (read.fast.has_value());
    EXPECT_TRUE (read.fast->arrangement.clips == expected);
    ASSERT_TRUE (read.general.ours.has_value());
    EXPECT_TRUE (read.general.ours->arrangement.clips == expected);
}

// A block with events cut short anywhere is not a state of ours, whichever
// reading takes it.
TEST (ControllerState, ABlockCutShortIsNotOurs)
{
    const std::vector<ClipRecord> clips {
        { 1,
          1,
          4,
          { { 60, 0, 480, 100 } },
          false,
          { { 0, Type::controlChange, 64, 127 }, { 10, Type::pitchBend, 0, -200 }, { 20, Type::channelPressure, 0, 9 } } },
        { 2, 0, 2, {}, false, { { 0, Type::pitchBend, 0, 8191 } } }
    };
    const auto whole = ArrangementState::toBinary (6, "/tmp/f", viewsOf (clips));
    const auto read = ArrangementState::readBlock (whole.getData(), (int) whole.getSize());
    ASSERT_TRUE (read.ours.has_value());
    EXPECT_EQ (read.ours->arrangement.clips, clips);
    for (size_t size = 0; size < whole.getSize() - 1; ++size)
        EXPECT_FALSE (ArrangementState::readBlock (whole.getData(), (int) size).ours.has_value()) << size;
}
