#include "engine/ArrangementState.h"

#include "engine/Utf8.h"

#include <expat.h>

#include <charconv>
#include <cstring>

namespace brevora::ArrangementState
{
namespace
{
    void appendInt (std::string& out, int value)
    {
        char buf[16];
        const auto r = std::to_chars (buf, buf + sizeof (buf), value);
        out.append (buf, r.ptr);
    }

    // A cursor over the written form; every expectation either matches
    // exactly or makes the whole parse give up.
    struct Cursor
    {
        const char* p;
        const char* end;

        bool literal (const char* text)
        {
            const auto n = std::strlen (text);
            if ((size_t) (end - p) < n || std::memcmp (p, text, n) != 0)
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
            if (count == 0 || count > 10 || (count > 1 && *digits == '0') || p >= end || *p != '"')
                return false;
            const auto r = std::from_chars (start, p, value);
            if (r.ec != std::errc() || r.ptr != p || (value == 0 && *start == '-'))
                return false;
            ++p;
            return true;
        }
    };
} // namespace

juce::MemoryBlock toBinary (int numTracks, const juce::String& midiFolderPath, const std::vector<ClipView>& clips)
{
    // The header and the root's attributes through JUCE, which escapes the
    // folder path; the clips and notes, all numbers, directly.
    juce::XmlElement root (RootName);
    root.setAttribute ("numTracks", numTracks);
    if (midiFolderPath.isNotEmpty())
        root.setAttribute ("midiFolderPath", midiFolderPath);
    const auto head = root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    std::string text;
    if (clips.empty())
    {
        text = head;
    }
    else
    {
        size_t notes = 0;
        for (const auto& clip : clips)
            notes += clip.notes->size();
        text.reserve (head.size() + clips.size() * 60 + notes * 70 + 32);

        text.append (head, 0, head.size() - 2); // without "/>"
        text += '>';
        for (const auto& clip : clips)
        {
            text += "<Clip track=\"";
            appendInt (text, clip.track);
            text += "\" startQ=\"";
            appendInt (text, clip.startQ);
            text += "\" lengthQ=\"";
            appendInt (text, clip.lengthQ);
            if (clip.notes->empty())
            {
                text += "\"/>";
                continue;
            }
            text += "\">";
            for (const auto& n : *clip.notes)
            {
                text += "<Note pitch=\"";
                appendInt (text, n.pitch);
                text += "\" startTick=\"";
                appendInt (text, n.startTick);
                text += "\" lengthTicks=\"";
                appendInt (text, n.lengthTicks);
                text += "\" velocity=\"";
                appendInt (text, n.velocity);
                text += "\"/>";
            }
            text += "</Clip>";
        }
        text += "</BrevoraVSTState>";
    }

    juce::MemoryBlock block (8 + text.size() + 1, true);
    auto* bytes = static_cast<char*> (block.getData());
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &length, 4);
    std::memcpy (bytes + 8, text.data(), text.size());
    return block;
}

std::optional<Parsed> parseWrittenForm (const char* text, size_t size)
{
    Cursor c { text, text + size };
    Parsed result;
    auto& a = result.arrangement;

    if (!c.literal ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <BrevoraVSTState numTracks=\"") || !c.quotedInt (a.numTracks))
        return std::nullopt;

    if (c.literal (" midiFolderPath=\""))
    {
        const char* start = c.p;
        while (c.p < c.end && *c.p != '"')
        {
            // Escaped or control characters: leave them to the XML parser.
            if (*c.p == '&' || *c.p == '<' || *c.p == '>' || (unsigned char) *c.p < 0x20)
                return std::nullopt;
            ++c.p;
        }
        if (c.p >= c.end)
            return std::nullopt;
        if (!isWellFormedUtf8 ({ start, (size_t) (c.p - start) }))
            return std::nullopt;
        result.hasFolder = true;
        result.midiFolderPath = juce::String::fromUTF8 (start, (int) (c.p - start));
        ++c.p;
    }

    if (c.literal ("/>"))
        return c.p == c.end ? std::optional<Parsed> (std::move (result)) : std::nullopt;
    if (!c.literal (">"))
        return std::nullopt;

    int totalNotes = 0;
    while (c.literal ("<Clip track=\""))
    {
        RestoredClip clip;
        if (!c.quotedInt (clip.track) || !c.literal (" startQ=\"") || !c.quotedInt (clip.startQ) || !c.literal (" lengthQ=\"") ||
            !c.quotedInt (clip.lengthQ))
            return std::nullopt;

        if (!c.literal ("/>"))
        {
            if (!c.literal (">"))
                return std::nullopt;
            while (c.literal ("<Note pitch=\""))
            {
                MidiNote n;
                if (!c.quotedInt (n.pitch) || !c.literal (" startTick=\"") || !c.quotedInt (n.startTick) ||
                    !c.literal (" lengthTicks=\"") || !c.quotedInt (n.lengthTicks) || !c.literal (" velocity=\"") ||
                    !c.quotedInt (n.velocity) || !c.literal ("/>"))
                    return std::nullopt;
                if (totalNotes < MaxRestoredNotes && (int) a.clips.size() < MaxRestoredClips)
                {
                    clip.notes.push_back (n);
                    ++totalNotes;
                }
            }
            if (!c.literal ("</Clip>"))
                return std::nullopt;
        }
        if ((int) a.clips.size() < MaxRestoredClips)
            a.clips.push_back (std::move (clip));
    }

    if (!c.literal ("</BrevoraVSTState>") || c.p != c.end)
        return std::nullopt;
    return result;
}

namespace
{
    // JUCE's XML reader recurses per nesting level; a hostile block nested
    // deeply enough would overflow the stack. Our tree is three levels deep.
    bool nestsTooDeeply (const char* text, size_t size, int maxDepth = 256)
    {
        int depth = 0;
        for (size_t i = 0; i + 1 < size; ++i)
        {
            if (text[i] != '<')
                continue;
            const char next = text[i + 1];
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!' && ++depth > maxDepth)
                return true;
        }
        return false;
    }
} // namespace

namespace
{
    // JUCE's XML parser is made for trusted text: malformed input, or a
    // processing instruction between pieces of text, makes it loop for ever,
    // and it expands entities that a document type declares without limit.
    // Expat, built for hostile input, decides first: the text must be
    // well-formed, with neither processing instructions nor a document type.
    bool isPlainWellFormedXml (const char* text, size_t size)
    {
        auto* parser = XML_ParserCreate ("UTF-8");
        if (parser == nullptr)
            return false;

        bool plain = true;
        XML_SetUserData (parser, &plain);
        XML_SetProcessingInstructionHandler (
            parser, [] (void* userData, const XML_Char*, const XML_Char*) { *static_cast<bool*> (userData) = false; });
        XML_SetStartDoctypeDeclHandler (parser,
                                        [] (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
                                        { *static_cast<bool*> (userData) = false; });

        const auto status = XML_Parse (parser, text, (int) size, XML_TRUE);
        XML_ParserFree (parser);
        return status == XML_STATUS_OK && plain;
    }
} // namespace

Block readBlock (const void* data, int sizeInBytes)
{
    Block result;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return result;
    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (count <= 0)
        return result;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto size = (size_t) std::min (sizeInBytes - 8, count);

    if (auto parsed = parseWrittenForm (text, size))
    {
        result.readable = true;
        result.ours = std::move (parsed);
        return result;
    }

    // JUCE's UTF-8 decoding trusts its input; the host's bytes are checked
    // first, up to the first NUL, where a string ends anyway.
    const auto length = (size_t) (std::find (text, text + size, '\0') - text);
    if (!isWellFormedUtf8 ({ text, length }) || nestsTooDeeply (text, length) || !isPlainWellFormedXml (text, length))
        return result;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    if (xml == nullptr)
        return result;

    result.readable = true;
    if (xml->hasTagName (RootName))
        result.ours = Parsed { read (*xml), xml->hasAttribute ("midiFolderPath"), xml->getStringAttribute ("midiFolderPath") };
    return result;
}

Restored read (const juce::XmlElement& root)
{
    Restored result;
    result.numTracks = root.getIntAttribute ("numTracks", 4);

    int totalNotes = 0;
    for (auto* c : root.getChildWithTagNameIterator ("Clip"))
    {
        if ((int) result.clips.size() >= MaxRestoredClips)
            break;

        RestoredClip clip;
        clip.track = c->getIntAttribute ("track", 0);
        clip.startQ = c->getIntAttribute ("startQ", 0);
        clip.lengthQ = c->getIntAttribute ("lengthQ", 4);

        for (auto* n : c->getChildWithTagNameIterator ("Note"))
        {
            if (totalNotes >= MaxRestoredNotes)
                break;
            clip.notes.push_back ({ n->getIntAttribute ("pitch", 60),
                                    n->getIntAttribute ("startTick", 0),
                                    n->getIntAttribute ("lengthTicks", 960),
                                    n->getIntAttribute ("velocity", 100) });
            ++totalNotes;
        }
        result.clips.push_back (std::move (clip));
    }
    return result;
}
} // namespace brevora::ArrangementState
