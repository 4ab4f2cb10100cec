/*
 * Writes a song as XML text in a small binary block and reads such blocks back. toBinary is the
 * writer. readBlock checks the block's header, then tries parseWrittenForm, which follows the
 * writer's plainest output byte for byte; at the first difference it gives up and parseText reads
 * the same text from the start with Expat. Writer and fast reader share the pieces in Markup, and
 * both readers pass notes, clips and controllers through takeNote, takeClip and takeControls.
 */
#include "engine/ArrangementState.h"

#include "engine/DecimalText.h"
#include "engine/Utf8.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace brevora::ArrangementState
{
namespace
{
    void appendInt (std::string& out, int value)
    {
        // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of
        // room. to_chars writes no terminator; r.ptr marks the end.
        char buf[16];
        const auto r = std::to_chars (buf, buf + sizeof (buf), value);
        out.append (buf, r.ptr);
    }

    // A cursor over the written form; every expectation either matches
    // exactly or makes the whole parse give up.
    struct Cursor
    {
        // The next unread character. It moves forward only and stops at end, so the text needs no
        // terminator.
        const char* p;
        const char* end;

        bool literal (std::string_view text)
        {
            const auto n = text.size();
            // The length is compared first, so memcmp stays inside the text. On a mismatch p stays
            // where it was, which lets callers try one piece after another.
            if ((size_t) (end - p) < n || std::memcmp (p, text.data(), n) != 0)
                return false;
            p += n;
            return true;
        }

        // A quoted decimal as String (int) writes it.
        bool quotedInt (int& value)
        {
            const char* start = p;
            if (p < end && *p == '-')
                ++p;
            const char* digits = p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            const auto count = p - digits;
            // Takes only the spelling the writer uses: no plus sign, no leading zeros, at most ten
            // digits, and the closing quote right after. A value such as "007" fails here and is
            // read as 7 by the general reading.
            if (count == 0 || count > 10 || (count > 1 && *digits == '0') || p >= end || *p != '"')
                return false;
            const auto r = std::from_chars (start, p, value);
            // Ten digits can still be too many for an int: 2147483648 is caught here as out of
            // range, and "-0" by the last test.
            if (r.ec != std::errc() || r.ptr != p || (value == 0 && *start == '-'))
                return false;
            // The closing quote is consumed with the number, so what follows is matched through
            // afterQuote.
            ++p;
            return true;
        }

        // The text of a quoted attribute up to its closing quote, with the
        // escapes JUCE's XML writer makes: &amp; &quot; &lt; &gt; and &#N; for
        // every other character it does not write as it is. Raw control
        // characters (which XML normalises) and anything else unusual are
        // left to the general reading.
        bool escapedText (std::string& out)
        {
            while (p < end && *p != '"')
            {
                const char ch = *p;
                if (ch == '<' || (unsigned char) ch < 0x20)
                    return false;
                // U+FFFE and U+FFFF are no characters XML allows.
                if ((unsigned char) ch == 0xef && end - p >= 3 && (unsigned char) p[1] == 0xbf && ((unsigned char) p[2] & 0xfe) == 0xbe)
                    return false;
                if (ch != '&')
                {
                    out += ch;
                    ++p;
                    continue;
                }
                // Past the ampersand, each failed literal leaves the cursor in place for the next
                // one. Text after it that is none of the four names must be a numeric reference.
                ++p;
                if (literal ("amp;"))
                    out += '&';
                else if (literal ("quot;"))
                    out += '"';
                else if (literal ("lt;"))
                    out += '<';
                else if (literal ("gt;"))
                    out += '>';
                else if (!characterReference (out))
                    return false;
            }
            // The loop also ends when the text runs out, and then the closing quote is missing.
            if (p >= end)
                return false;
            ++p;
            return true;
        }

        // "#N;" with N decimal and a character XML allows, appended as UTF-8.
        bool characterReference (std::string& out)
        {
            if (!literal ("#"))
                return false;
            uint32_t code = 0;
            const char* digits = p;
            // Eight digits at most keep the code at or below 99999999, so it cannot wrap in 32
            // bits. With a ninth digit the semicolon is not found and the reference is refused.
            while (p < end && *p >= '0' && *p <= '9' && p - digits < 8)
                code = code * 10 + (uint32_t) (*p++ - '0');
            if (p == digits || !literal (";"))
                return false;
            // The characters of XML 1.0: tab, line feed and carriage return are the only controls,
            // and the surrogates from 0xd800 to 0xdfff are left out.
            const bool allowed = code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff) ||
                                 (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
            if (!allowed)
                return false;
            appendUtf8 (out, code);
            return true;
        }
    };
} // namespace

namespace
{
    // The written form's fixed pieces, made once from the names. Between two
    // numbers the writer puts `" name="`; a reader, past the first number's
    // closing quote, expects the same without its first character.
    // A fixed piece of the written form, joined at compile time from the
    // names, so that the writer and the fast reader copy and compare pieces of
    // known length.
    struct Piece
    {
        // Room for the longest piece. A piece that does not fit fails to compile, since writing
        // past the array is no constant expression.
        char chars[96] {};
        size_t size = 0;

        constexpr Piece (std::initializer_list<std::string_view> parts)
        {
            for (auto part : parts)
                for (char c : part)
                    chars[size++] = c;
        }
        // The view points into the piece itself and is good only while the piece exists; those in
        // Markup last for the whole program.
        constexpr operator std::string_view() const { return { chars, size }; }
    };

    // Opening an element at its first attribute, going on to the next
    // attribute, and closing an element.
    constexpr Piece opening (std::string_view element, std::string_view attribute) { return { "<", element, " ", attribute, "=\"" }; }
    // Begins with the closing quote of the value before it, so a writer can append number, piece,
    // number without handling quotes.
    constexpr Piece between (std::string_view attribute) { return { "\" ", attribute, "=\"" }; }
    constexpr Piece closing (std::string_view element) { return { "</", element, ">" }; }

    namespace Markup
    {
        // Must match how JUCE writes the root on a single line: the declaration, one space, and
        // the track count as the first attribute. If the writer's root began otherwise, the fast
        // reader would give up on it at once.
        constexpr Piece head { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <", RootName, " ", NumTracksAttribute, "=\"" };
        constexpr Piece folder { " ", FolderAttribute, "=\"" };
        // Holds its value too, because the attribute is written only when host sync is on; where
        // it is missing, host sync is off. clipMuted works the same way.
        constexpr Piece hostSyncOn { " ", HostSyncAttribute, "=\"1\"" };
        constexpr Piece clip = opening (ClipName, TrackAttribute), startQ = between (StartQAttribute), lengthQ = between (LengthQAttribute);
        constexpr Piece note = opening (NoteName, PitchAttribute), startTick = between (StartTickAttribute),
                        lengthTicks = between (LengthTicksAttribute), velocity = between (VelocityAttribute);
        constexpr Piece clipEnd = closing (ClipName), rootEnd = closing (RootName);
        constexpr Piece clipMuted { " ", MuteAttribute, "=\"1\"" };
        // A controller event: its type's name is text, so the piece after it
        // starts with the closing quote; `number` only on control changes.
        constexpr Piece control = opening (ControlName, TickAttribute), type = between (TypeAttribute), number = between (NumberAttribute),
                        value = between (ValueAttribute);
    } // namespace Markup

    // A piece between two numbers, as a reader meets it after the first one.
    constexpr std::string_view afterQuote (std::string_view between) { return between.substr (1); }
} // namespace

juce::MemoryBlock
toBinary (int numTracks, const juce::String& midiFolderPath, const std::vector<ClipView>& clips, bool hostSync, const SongSettings& song)
{
    // The header, the root's attributes and the tracks through JUCE, which
    // escapes the folder path; the clips and notes, all numbers, directly.
    juce::XmlElement root (RootName);
    // The track count, the folder and host sync are set in the order parseWrittenForm looks for
    // them. Another order would still be read, but only by the general reading.
    root.setAttribute (NumTracksAttribute, numTracks);
    if (midiFolderPath.isNotEmpty())
        root.setAttribute (FolderAttribute, midiFolderPath);
    if (hostSync)
        root.setAttribute (HostSyncAttribute, 1);
    // The loop, a meter or tempo other than the default, and track settings have no place in the
    // fast reader's form. A song with one of them is read by parseText.
    if (song.loop.isSet())
    {
        root.setAttribute (LoopStartAttribute, song.loop.startBar);
        root.setAttribute (LoopEndAttribute, song.loop.endBar);
        if (song.loop.on)
            root.setAttribute (LoopOnAttribute, 1);
    }
    if (const auto meter = song.timing.firstMeter(); meter != TimeSignature {})
        root.setAttribute (TimeSignatureAttribute, meter.toString());
    if (!song.timing.hasDefaultTempo())
        root.setAttribute (TempoAttribute, SongTiming::tempoText (song.timing.firstTempo()));
    for (size_t t = 0; t < song.tracks.size(); ++t)
    {
        const auto& settings = song.tracks[t];
        // A track left at its defaults writes no element, which keeps a plain song in the form the
        // fast reader knows.
        if (settings.isDefault())
            continue;
        auto* track = root.createNewChildElement (TrackName);
        // Tracks are numbered from 1 in the text: index 2 is written as 3, and the reader
        // subtracts the 1 again.
        track->setAttribute (NumberAttribute, (int) t + 1);
        // Piano goes unwritten as the default, and so does an instrument that has no name to
        // write.
        if (settings.instrument != Instruments::Piano && Instruments::nameOf (settings.instrument) != nullptr)
            track->setAttribute (InstrumentAttribute, Instruments::nameOf (settings.instrument));
        if (settings.muted)
            track->setAttribute (MuteAttribute, 1);
        if (settings.soloed)
            track->setAttribute (SoloAttribute, 1);
        if (settings.armed)
            track->setAttribute (ArmAttribute, 1);
    }
    const auto head = root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    std::string text;
    if (clips.empty())
    {
        // Without clips, JUCE's text is already the whole document.
        text = head;
    }
    else
    {
        size_t notes = 0, controls = 0;
        for (const auto& clip : clips)
        {
            // Every view must point to its notes, even when there are none; only the controllers
            // may be null.
            notes += clip.notes->size();
            controls += clip.controls != nullptr ? clip.controls->size() : 0;
        }
        // An estimate that spares the string repeated growth. A low guess costs time, not
        // correctness.
        text.reserve (head.size() + clips.size() * 60 + notes * 70 + controls * 60 + 32);

        const std::string_view rootEnd (Markup::rootEnd);
        // The root must be left open so that the clips can follow. With track elements inside, it
        // ends in a closing tag, which is cut off; without children it closes itself, and its last
        // two characters are replaced by a plain bracket.
        if (root.getNumChildElements() > 0)
        {
            text.append (head, 0, head.size() - rootEnd.size()); // without the root's end
        }
        else
        {
            text.append (head, 0, head.size() - 2); // without "/>"
            text += '>';
        }
        for (const auto& clip : clips)
        {
            text.append (std::string_view (Markup::clip));
            appendInt (text, clip.track);
            text.append (std::string_view (Markup::startQ));
            appendInt (text, clip.startQ);
            text.append (std::string_view (Markup::lengthQ));
            appendInt (text, clip.lengthQ);
            if (clip.muted)
            {
                // The number's closing quote, then the attribute up to its own,
                // which the clip's ending below writes.
                text += '"';
                text.append (std::string_view (Markup::clipMuted).substr (0, Markup::clipMuted.size - 1));
            }
            const bool hasControls = clip.controls != nullptr && !clip.controls->empty();
            if (clip.notes->empty() && !hasControls)
            {
                // The quote ends the clip's last value, be it the length or the mute, and the
                // element closes itself. The fast reader accepts this short ending as well.
                text += "\"/>";
                continue;
            }
            text += "\">";
            for (const auto& n : *clip.notes)
            {
                text.append (std::string_view (Markup::note));
                appendInt (text, n.pitch);
                text.append (std::string_view (Markup::startTick));
                appendInt (text, n.startTick);
                text.append (std::string_view (Markup::lengthTicks));
                appendInt (text, n.lengthTicks);
                text.append (std::string_view (Markup::velocity));
                appendInt (text, n.velocity);
                text += "\"/>";
            }
            // Controllers come after all the notes of the clip. parseWrittenForm reads them in two
            // loops in that order and would give up on a mixture.
            if (hasControls)
                for (const auto& e : *clip.controls)
                {
                    text.append (std::string_view (Markup::control));
                    appendInt (text, e.tick);
                    text.append (std::string_view (Markup::type));
                    text.append (ControlEvent::typeName (e.type));
                    if (e.type == ControlType::controlChange)
                    {
                        text.append (std::string_view (Markup::number));
                        appendInt (text, e.number);
                    }
                    text.append (std::string_view (Markup::value));
                    appendInt (text, e.value);
                    text += "\"/>";
                }
            text.append (std::string_view (Markup::clipEnd));
        }
        text.append (std::string_view (Markup::rootEnd));
    }

    // Four bytes of magic, four of length, the text, and one zero byte that comes from clearing
    // the block. A text of 100 characters makes 109 bytes, with 100 as the stored length.
    juce::MemoryBlock block (8 + text.size() + 1, true);
    auto* bytes = static_cast<char*> (block.getData());
    // Both header numbers are stored little-endian on every machine, which is how readBlock takes
    // them apart.
    const auto magic = juce::ByteOrder::swapIfBigEndian (BlockMagic);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &length, 4);
    std::memcpy (bytes + 8, text.data(), text.size());
    return block;
}

// Returns false for a note to be dropped: a pitch outside 0 to 127 or a negative time. A bad
// velocity is corrected instead, with 0 raised to 1 because MIDI takes a note-on of velocity 0 as
// a note-off.
bool takeNote (MidiNote& note) noexcept
{
    if (note.pitch < 0 || note.pitch > 127 || note.startTick < 0 || note.lengthTicks < 0)
        return false;
    note.velocity = std::clamp (note.velocity, 1, 127);
    return true;
}

// A length of 0 or less becomes 1 quarter, so a restored clip covers some time. Track and start
// are left as they were read.
void takeClip (RestoredClip& clip) noexcept { clip.lengthQ = std::max (1, clip.lengthQ); }

void takeControls (RestoredClip& clip)
{
    auto& events = clip.controls;
    const auto byTick = [] (const ControlEvent& a, const ControlEvent& b) { return a.tick < b.tick; };
    // The sort is stable, so events on the same tick keep their written order and the last one
    // still has the final say. Events already in order, the usual case, cost one pass.
    if (!std::is_sorted (events.begin(), events.end(), byTick))
        std::stable_sort (events.begin(), events.end(), byTick);
}

// No result means only that the text is not in this exact form, not that it is damaged; the caller
// then reads it in full. Nothing gathered up to that point is handed on.
std::optional<Parsed> parseWrittenForm (const char* text, size_t size)
{
    Cursor c { text, text + size };
    Parsed result;
    auto& a = result.arrangement;

    if (!c.literal (Markup::head) || !c.quotedInt (a.numTracks))
        return std::nullopt;

    if (c.literal (Markup::folder))
    {
        std::string folder;
        // The folder is the one free text in this form, so it is the one part whose UTF-8 needs
        // checking before JUCE decodes it.
        if (!c.escapedText (folder) || !isWellFormedUtf8 (folder))
            return std::nullopt;
        result.hasFolder = true;
        result.midiFolderPath = juce::String::fromUTF8 (folder.data(), (int) folder.size());
    }
    result.hostSync = c.literal (Markup::hostSyncOn);

    // A root that closes itself has no clips. The text must end right there, since anything after
    // it is for the general reading to judge.
    if (c.literal ("/>"))
        return c.p == c.end ? std::optional<Parsed> (std::move (result)) : std::nullopt;
    if (!c.literal (">"))
        return std::nullopt;

    int totalNotes = 0, totalControls = 0;
    // Matching the opening piece also consumes it, so each pass begins at the clip's track number.
    while (c.literal (Markup::clip))
    {
        RestoredClip clip;
        if (!c.quotedInt (clip.track) || !c.literal (afterQuote (Markup::startQ)) || !c.quotedInt (clip.startQ) ||
            !c.literal (afterQuote (Markup::lengthQ)) || !c.quotedInt (clip.lengthQ))
            return std::nullopt;
        // Optional, and without effect on the cursor when it is missing.
        clip.muted = c.literal (Markup::clipMuted);

        if (!c.literal ("/>"))
        {
            if (!c.literal (">"))
                return std::nullopt;
            while (c.literal (Markup::note))
            {
                MidiNote n;
                if (!c.quotedInt (n.pitch) || !c.literal (afterQuote (Markup::startTick)) || !c.quotedInt (n.startTick) ||
                    !c.literal (afterQuote (Markup::lengthTicks)) || !c.quotedInt (n.lengthTicks) ||
                    !c.literal (afterQuote (Markup::velocity)) || !c.quotedInt (n.velocity) || !c.literal ("/>"))
                    return std::nullopt;
                // Each note is parsed in full even when it is not kept, so that the cursor stays
                // in step. Only notes refused by takeNote count as dropped; those beyond the
                // limits are passed over without counting.
                if (!takeNote (n))
                    ++result.droppedNotes;
                else if (totalNotes < MaxRestoredNotes && (int) a.clips.size() < MaxRestoredClips)
                {
                    clip.notes.push_back (n);
                    ++totalNotes;
                }
            }
            while (c.literal (Markup::control))
            {
                ControlEvent e;
                if (!c.quotedInt (e.tick) || !c.literal (afterQuote (Markup::type)))
                    return std::nullopt;
                // An unknown type is left to the general reading, which skips it.
                if (c.literal ("cc"))
                {
                    if (!c.literal (Markup::number) || !c.quotedInt (e.number))
                        return std::nullopt;
                }
                else if (c.literal ("pitchBend"))
                    e.type = ControlType::pitchBend;
                else if (c.literal ("pressure"))
                    e.type = ControlType::channelPressure;
                else
                    return std::nullopt;
                // A control change has just read its number together with the closing quote, so
                // the quote is left off the piece. After a type name such as pitchBend the quote
                // is still unread, and the whole piece must match.
                if (!c.literal (e.type == ControlType::controlChange ? afterQuote (Markup::value) : std::string_view (Markup::value)) ||
                    !c.quotedInt (e.value) || !c.literal ("/>"))
                    return std::nullopt;
                // The same limits as for notes: past them the event is read but not stored.
                if (totalControls < MaxRestoredControls && (int) a.clips.size() < MaxRestoredClips)
                {
                    clip.controls.push_back (e.clamped());
                    ++totalControls;
                }
            }
            if (!c.literal (Markup::clipEnd))
                return std::nullopt;
        }
        takeClip (clip);
        takeControls (clip);
        // Tested after the clip has been read, so surplus clips are still checked for form and
        // then let go.
        if ((int) a.clips.size() < MaxRestoredClips)
            a.clips.push_back (std::move (clip));
    }

    // Reached when no further clip opens. Track elements end up here too and send the text to the
    // general reading.
    if (!c.literal (Markup::rootEnd) || c.p != c.end)
        return std::nullopt;
    return result;
}

namespace
{
    // A number as XmlElement::getIntAttribute reads UTF-8 text: with atoi,
    // that is strtol cut to int (leading white space, a sign, the leading
    // digits; 0 when there are none).
    int intValueOf (const char* text) { return (int) std::strtol (text, nullptr, 10); }

    // Expat hands attributes over as names and values in turn, ended by a null name. The result
    // points into Expat's memory and is good only during the handler's call.
    const char* attributeOf (const char** attributes, const char* name)
    {
        for (; *attributes != nullptr; attributes += 2)
            if (std::strcmp (*attributes, name) == 0)
                return attributes[1];
        return nullptr;
    }

    // The fallback stands for a missing attribute only. One that is there but holds no number,
    // such as "x", gives 0.
    int intAttribute (const char** attributes, const char* name, int fallback)
    {
        const auto* value = attributeOf (attributes, name);
        return value != nullptr ? intValueOf (value) : fallback;
    }

    // Expat, made for hostile input, reads the text in one pass without
    // recursion; only the bounded arrangement is kept. Nesting is bounded too,
    // since Expat keeps every open element.
    class StreamingReader
    {
    public:
        // Good for one text per object, since depth, totals and the gathered song are not reset;
        // parseText makes a new reader each time.
        Block read (const char* text, size_t size)
        {
            auto* parser = XML_ParserCreate ("UTF-8");
            if (parser == nullptr)
                return {};
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetProcessingInstructionHandler (parser, processingInstruction);
            XML_SetStartDoctypeDeclHandler (parser, doctype);
            // Kept so that refuse can stop the parser from inside a handler. It is valid only
            // until XML_ParserFree below.
            current = parser;

            const auto status = XML_Parse (parser, text, (int) size, XML_TRUE);
            XML_ParserFree (parser);
            // Malformed XML and a refusal end alike: the block counts as unreadable and what was
            // gathered before is discarded.
            if (status != XML_STATUS_OK || refused)
                return {};

            Block block;
            block.readable = true;
            // Sound XML with another root is reported as readable, but without a song.
            if (isOurs)
                block.ours = std::move (parsed);
            return block;
        }

    private:
        static constexpr int MaxDepth = 256;

        XML_Parser current = nullptr;
        bool refused = false;
        // Open elements, counting the current one: the root is at 1, tracks and clips at 2, notes
        // and controllers at 3.
        int depth = 0;
        bool isOurs = false;
        // True while inside a clip that was stored, which is then the last of the clips. Children
        // of a clip past the limit find it false and are skipped.
        bool inKeptClip = false;
        int totalNotes = 0;
        int totalControls = 0;
        Parsed parsed;

        void refuse()
        {
            refused = true;
            // XML_FALSE makes the stop final, so XML_Parse returns an error and cannot be resumed.
            XML_StopParser (current, XML_FALSE);
        }

        void start (const char* name, const char** attributes)
        {
            // Counted before anything else, for unknown elements as well, since end takes one off
            // for each element closed.
            if (++depth > MaxDepth)
                return refuse();

            auto& a = parsed.arrangement;
            if (depth == 1)
            {
                isOurs = std::strcmp (name, RootName) == 0;
                if (!isOurs)
                    return;
                a.numTracks = intAttribute (attributes, NumTracksAttribute, 4);
                if (const auto* folder = attributeOf (attributes, FolderAttribute))
                {
                    parsed.hasFolder = true;
                    parsed.midiFolderPath = juce::String::fromUTF8 (folder);
                }
                parsed.hostSync = intAttribute (attributes, HostSyncAttribute, 0) != 0;
                auto& loop = a.song.loop;
                // The ends are brought into the timeline first and judged afterwards: a start of
                // -2 and an end of 1200 become 0 and 999. If the result is no loop, all of it is
                // reset, so no half of a loop stays behind.
                loop.startBar = std::max (0, intAttribute (attributes, LoopStartAttribute, 0));
                loop.endBar = std::min (MaxTimelineBars, intAttribute (attributes, LoopEndAttribute, 0));
                loop.on = loop.isSet() && intAttribute (attributes, LoopOnAttribute, 0) != 0;
                if (!loop.isSet())
                    loop = {};
                // A meter or tempo that cannot be read leaves the default.
                auto& timing = a.song.timing;
                if (const auto* meter = attributeOf (attributes, TimeSignatureAttribute))
                    if (const auto parsedMeter = TimeSignature::parse (juce::String::fromUTF8 (meter)))
                        timing.setMeter (*parsedMeter);
                if (const auto* tempo = attributeOf (attributes, TempoAttribute))
                    if (const auto bpm = readDecimal (tempo); bpm > 0.0)
                        timing.setTempo (bpm);
            }
            else if (depth == 2 && isOurs && std::strcmp (name, TrackName) == 0)
            {
                const int number = intAttribute (attributes, NumberAttribute, 0);
                // Keeps the index below inside the track table; elements with other numbers are
                // ignored.
                if (number >= 1 && number <= MaxTracks)
                {
                    auto& track = a.song.tracks[(size_t) number - 1];
                    // A missing name leaves the track's instrument as it is, and an id below Piano
                    // is raised to Piano.
                    if (const auto* instrument = attributeOf (attributes, InstrumentAttribute))
                        track.instrument = std::max (Instruments::Piano, Instruments::idForName (instrument));
                    track.muted = intAttribute (attributes, MuteAttribute, 0) != 0;
                    track.soloed = intAttribute (attributes, SoloAttribute, 0) != 0;
                    track.armed = intAttribute (attributes, ArmAttribute, 0) != 0;
                }
            }
            else if (depth == 2 && isOurs && std::strcmp (name, ClipName) == 0 && (int) a.clips.size() < MaxRestoredClips)
            {
                // Missing attributes give track 0, start 0 and a length of 4 quarters. The empty
                // braces are the notes, which arrive later as elements of their own.
                a.clips.push_back ({ intAttribute (attributes, TrackAttribute, 0),
                                     intAttribute (attributes, StartQAttribute, 0),
                                     intAttribute (attributes, LengthQAttribute, 4),
                                     {},
                                     intAttribute (attributes, MuteAttribute, 0) != 0 });
                takeClip (a.clips.back());
                inKeptClip = true;
            }
            else if (depth == 3 && inKeptClip && std::strcmp (name, NoteName) == 0)
            {
                // Missing values make a note of pitch 60, one quarter long, at velocity 100. A
                // value that is present but out of range is not replaced by these; takeNote
                // decides on it.
                MidiNote n { intAttribute (attributes, PitchAttribute, 60),
                             intAttribute (attributes, StartTickAttribute, 0),
                             intAttribute (attributes, LengthTicksAttribute, TicksPerQuarter),
                             intAttribute (attributes, VelocityAttribute, 100) };
                if (!takeNote (n))
                {
                    ++parsed.droppedNotes;
                }
                else if (totalNotes < MaxRestoredNotes)
                {
                    a.clips.back().notes.push_back (n);
                    ++totalNotes;
                }
            }
            else if (depth == 3 && inKeptClip && std::strcmp (name, ControlName) == 0 && totalControls < MaxRestoredControls)
            {
                const auto* typeName = attributeOf (attributes, TypeAttribute);
                const auto type = typeName != nullptr ? ControlEvent::typeNamed (typeName) : std::nullopt;
                if (!type)
                    return; // a kind this program does not know
                const ControlEvent e { intAttribute (attributes, TickAttribute, 0),
                                       *type,
                                       *type == ControlType::controlChange ? intAttribute (attributes, NumberAttribute, 0) : 0,
                                       intAttribute (attributes, ValueAttribute, 0) };
                // Values are clamped here as in the fast reader; the order by tick is settled when
                // the clip closes.
                a.clips.back().controls.push_back (e.clamped());
                ++totalControls;
            }
        }

        void end()
        {
            // Compares the depth before taking one off, so 2 is the clip itself closing and not a
            // note inside it. By then all its controllers are in and can be sorted once.
            if (depth-- == 2 && inKeptClip)
            {
                takeControls (parsed.arrangement.clips.back());
                inKeptClip = false;
            }
        }

        // Expat calls plain functions, so these static ones turn the user data set in read back
        // into the object.
        static void startElement (void* self, const XML_Char* name, const XML_Char** attributes)
        {
            static_cast<StreamingReader*> (self)->start (name, attributes);
        }
        static void endElement (void* self, const XML_Char*) { static_cast<StreamingReader*> (self)->end(); }

        // JUCE's own XML parser never finishes some texts with processing
        // instructions, and document types can declare entities that expand
        // without limit: a state holds neither.
        static void processingInstruction (void* self, const XML_Char*, const XML_Char*) { static_cast<StreamingReader*> (self)->refuse(); }
        static void doctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            static_cast<StreamingReader*> (self)->refuse();
        }
    };
} // namespace

Block parseText (const char* text, size_t size)
{
    // Text ends at its first NUL, as JUCE's reading of a block ends it.
    // JUCE decodes the folder path as it is; the bytes must be sound first.
    const auto length = (size_t) (std::find (text, text + size, '\0') - text);
    // Checks the whole text, names and unknown attributes included, so any ill-formed byte makes
    // the block unreadable.
    if (!isWellFormedUtf8 ({ text, length }))
        return {};
    return StreamingReader().read (text, length);
}

Block readBlock (const void* data, int sizeInBytes)
{
    // The size is tested before the magic is read, so a short block is not read past its end. The
    // 9 allows for the 8 header bytes and the closing zero byte.
    if (data == nullptr || sizeInBytes <= 8 || (size_t) sizeInBytes > MaxBlockBytes + 9 ||
        juce::ByteOrder::littleEndianInt (data) != BlockMagic)
        return {};
    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // A stored length above the int range turns negative in the cast and is refused here along
    // with 0.
    if (count <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    // The smaller of what is there and what is claimed. A block of 109 bytes claiming 100 gives
    // 100 and leaves out the zero byte; one of 58 claiming 100 gives the 50 that exist.
    const auto size = (size_t) std::min (sizeInBytes - 8, count);

    if (auto parsed = parseWrittenForm (text, size))
        return { true, std::move (parsed) };
    return parseText (text, size);
}
} // namespace brevora::ArrangementState
