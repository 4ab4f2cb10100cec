// The song's settings in the state: written only when set, read back by both
// readings, and a song that never set them stored byte for byte as before.
#include "engine/ArrangementState.h"

#include <gtest/gtest.h>

using namespace brevora;

namespace
{
const std::vector<MidiNote> notes { { 60, 0, 960, 100 }, { 64, 480, 240, 90 } };

std::vector<ClipView> viewsOf (const std::vector<ClipRecord>& clips) { return clipViewsOf (clips); }

juce::String textOf (const juce::MemoryBlock& block)
{
    // The text lies between 8 leading bytes and one trailing byte, so a block of 109 bytes gives
    // 100 bytes of text. Pass whole blocks only: with fewer than 9 bytes the length would come out
    // negative.
    return juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9);
}

SongSettings aSong()
{
    // Instrument, mute and solo each appear alone on one track and all together on track 16, so a
    // setting that is lost or swapped with another shows up. The array counts from 0: index 1 is
    // track 2, and track 1 keeps its defaults.
    SongSettings song;
    song.tracks[1].instrument = Instruments::idForName ("Violino");
    song.tracks[2].muted = true;
    song.tracks[3].soloed = true;
    song.tracks[15] = { Instruments::idForName ("Tamburi"), true, true };
    song.loop = { 2, 6, true };
    return song;
}
} // namespace

TEST (SongState, ASongThatSetNothingIsStoredAsBefore)
{
    const std::vector<ClipRecord> clips { { 1, 0, 4, notes }, { 2, 4, 4, {} } };
    const auto plain = ArrangementState::toBinary (4, "/tmp/x", viewsOf (clips), false);
    // Whole blocks are compared, not just their text, so passing default settings must give the
    // same bytes as leaving the argument out.
    EXPECT_EQ (ArrangementState::toBinary (4, "/tmp/x", viewsOf (clips), false, SongSettings {}), plain);
    EXPECT_FALSE (textOf (plain).contains ("Track "));
    EXPECT_FALSE (textOf (plain).contains ("loop"));
    EXPECT_FALSE (textOf (plain).contains ("mute"));

    // A loop range that is not set, and a loop that is off, leave no trace / only the range.
    SongSettings unset;
    // Start and end are both 3, so the range is empty and counts as not set, even though its flag
    // is on.
    unset.loop = { 3, 3, true };
    EXPECT_EQ (ArrangementState::toBinary (4, "/tmp/x", viewsOf (clips), false, unset), plain);
}

TEST (SongState, SettingsRoundTripThroughBothReadings)
{
    std::vector<ClipRecord> clips { { 1, 0, 4, notes }, { 3, 4, 4, notes, true }, { 4, 8, 2, {}, true } };
    const auto song = aSong();
    // The folder name holds an ampersand, so the text parses below only if it was escaped when
    // written.
    const auto block = ArrangementState::toBinary (6, "/tmp/Rock & Roll", viewsOf (clips), true, song);

    // JUCE's own XML reader sees the attributes where they belong.
    const auto xml = juce::XmlDocument::parse (textOf (block));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("loopStartBar"), 2);
    EXPECT_EQ (xml->getIntAttribute ("loopEndBar"), 6);
    EXPECT_EQ (xml->getIntAttribute ("loop"), 1);
    juce::StringArray tracks;
    for (auto* t : xml->getChildWithTagNameIterator ("Track"))
        tracks.add (t->getStringAttribute ("number") + ":" + t->getStringAttribute ("instrument") + ":" + t->getStringAttribute ("mute") +
                    ":" + t->getStringAttribute ("solo"));
    // An absent attribute reads as an empty string, which leaves the gaps between colons: "3::1:"
    // is track 3 with mute alone. Tracks left at their defaults, such as track 1, have no element
    // at all.
    EXPECT_EQ (tracks, (juce::StringArray { "2:Violino::", "3::1:", "4:::1", "16:Tamburi:1:1" }));
    juce::StringArray mutes;
    // The "-" default tells a missing attribute from an empty one, so the unmuted clip is seen to
    // carry no mute attribute.
    for (auto* c : xml->getChildWithTagNameIterator ("Clip"))
        mutes.add (c->getStringAttribute ("mute", "-"));
    EXPECT_EQ (mutes, (juce::StringArray { "-", "1", "1" }));

    // The fast reading and the general one agree, and give back what was written.
    const auto read = ArrangementState::readBlock (block.getData(), (int) block.getSize());
    ASSERT_TRUE (read.ours.has_value());
    EXPECT_EQ (read.ours->arrangement.song, song);
    EXPECT_EQ (read.ours->arrangement.clips, clips);
    EXPECT_TRUE (read.ours->hostSync);
    const auto text = textOf (block).toStdString();
    // parseText takes the bare text, without the bytes around it that readBlock is given.
    const auto general = ArrangementState::parseText (text.data(), text.size());
    ASSERT_TRUE (general.ours.has_value());
    EXPECT_EQ (general.ours->arrangement, read.ours->arrangement);

    // Clips muted in a block with no other setting take the fast reading.
    const auto onlyMutes = ArrangementState::toBinary (4, {}, viewsOf (clips), false);
    const auto onlyMutesText = textOf (onlyMutes).toStdString();
    // The written form is parsed directly here, so if it refused the clips' mute attribute the
    // empty result would show instead of being hidden by another reading.
    const auto fast = ArrangementState::parseWrittenForm (onlyMutesText.data(), onlyMutesText.size());
    ASSERT_TRUE (fast.has_value());
    EXPECT_EQ (fast->arrangement.clips, clips);
}

TEST (SongState, SettingsFromElsewhereAreReadWithinBounds)
{
    struct Case
    {
        const char* name;
        const char* xml;
        SongSettings expected;
    };
    SongSettings violaOn16;
    violaOn16.tracks[15].instrument = Instruments::idForName ("Viola");
    SongSettings loopTo999;
    // The flag stays off because that case's text has a range but no loop attribute; only the end
    // is cut, from 5000 to 999.
    loopTo999.loop = { 0, 999, false };
    SongSettings pianoOnTrack1;
    // Only the mute is set. The instrument keeps its default, so the unknown name must neither
    // select another instrument nor cost the track its other settings.
    pianoOnTrack1.tracks[0].muted = true;

    const Case cases[] = {
        { "letter case of the instrument is ignored",
          R"(<BrevoraVSTState numTracks="4"><Track number="16" instrument="VIOLA"/></BrevoraVSTState>)",
          violaOn16 },
        { "tracks outside 1..16 are ignored",
          R"(<BrevoraVSTState numTracks="4"><Track number="0" mute="1"/><Track number="17" solo="1"/></BrevoraVSTState>)",
          {} },
        { "an unknown instrument plays Piano",
          R"(<BrevoraVSTState numTracks="4"><Track number="1" instrument="Theremin" mute="1"/></BrevoraVSTState>)",
          pianoOnTrack1 },
        { "a loop past 999 bars ends there", R"(<BrevoraVSTState numTracks="4" loopStartBar="0" loopEndBar="5000"/>)", loopTo999 },
        { "a loop ending before it starts is no loop", R"(<BrevoraVSTState numTracks="4" loopStartBar="9" loopEndBar="3" loop="1"/>)", {} },
    };
    for (const auto& c : cases)
    {
        const std::string text (c.xml);
        const auto read = ArrangementState::parseText (text.data(), text.size());
        ASSERT_TRUE (read.ours.has_value()) << c.name;
        EXPECT_EQ (read.ours->arrangement.song, c.expected) << c.name;
    }
}

// A block cut short anywhere (a host that stored part of it, a damaged file)
// is not a state of ours, whichever reading takes it.
TEST (SongState, ABlockCutShortAnywhereIsNotOurs)
{
    SongSettings settings;
    settings.tracks[4].muted = true;
    std::vector<ClipRecord> clips { { 1, 1, 7, { { 60, 0, 480, 100 }, { 64, 960, 480, 90 } } }, { 2, 0, 2, {} } };
    const auto whole = ArrangementState::toBinary (6, "/tmp/some folder", viewsOf (clips), true, settings);
    // The whole block must read first; otherwise a reading that refused everything would pass the
    // loop below.
    ASSERT_TRUE (ArrangementState::readBlock (whole.getData(), (int) whole.getSize()).ours.has_value());
    std::vector<size_t> readAsOurs;
    // The longest cut tried is two bytes short of the whole. Losing just the final byte is left
    // out, because that byte comes after the text and the text would still be complete.
    for (size_t size = 0; size < whole.getSize() - 1; ++size)
        if (ArrangementState::readBlock (whole.getData(), (int) size).ours.has_value())
            readAsOurs.push_back (size);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE (readAsOurs.empty()) << readAsOurs.size() << " cut lengths of " << whole.getSize() << " read as ours, the first "
                                     << readAsOurs.front();
}
