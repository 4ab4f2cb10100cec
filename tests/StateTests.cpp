#include "EditorTestSupport.h"
#include "StateReference.h"
#include "engine/ArrangementState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

using namespace brevora;
using namespace brevora::test;

namespace
{
// The state tree built the plain way, with JUCE's XmlElement.
std::unique_ptr<juce::XmlElement> referenceTree (int numTracks, const juce::String& midiFolderPath, const std::vector<ClipView>& clips)
{
    auto root = std::make_unique<juce::XmlElement> (ArrangementState::RootName);
    root->setAttribute ("numTracks", numTracks);
    if (midiFolderPath.isNotEmpty())
        root->setAttribute ("midiFolderPath", midiFolderPath);

    // Children are prepended in reverse: appending to an XmlElement walks its
    // whole child list each time.
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip)
    {
        auto* c = new juce::XmlElement ("Clip");
        c->setAttribute ("track", clip->track);
        c->setAttribute ("startQ", clip->startQ);
        c->setAttribute ("lengthQ", clip->lengthQ);

        for (auto n = clip->notes->rbegin(); n != clip->notes->rend(); ++n)
        {
            auto* e = new juce::XmlElement ("Note");
            e->setAttribute ("pitch", n->pitch);
            e->setAttribute ("startTick", n->startTick);
            e->setAttribute ("lengthTicks", n->lengthTicks);
            e->setAttribute ("velocity", n->velocity);
            c->prependChildElement (e);
        }
        // Controller events after the notes, only where a clip has any.
        if (clip->controls != nullptr)
            for (const auto& ev : *clip->controls)
                appendReferenceControl (*c, ev);
        root->prependChildElement (c);
    }
    return root;
}

juce::MemoryBlock blockOf (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

// A block with the given text exactly as written (the wrapper's layout).
juce::MemoryBlock rawBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The same for bytes that need not be valid text.
juce::MemoryBlock rawBytesBlock (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> treeOf (juce::AudioProcessor& p)
{
    const auto block = stateOf (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void setState (juce::AudioProcessor& p, const juce::MemoryBlock& b) { p.setStateInformation (b.getData(), (int) b.getSize()); }

struct Restored
{
    int tracks;
    std::vector<EditorHarness::Clip> clips;
    std::vector<std::vector<MidiNote>> notes;
};

Restored openWith (const juce::String& xml)
{
    EditorHarness h;
    h.editor.reset();
    setState (h.processor, blockOf (xml));
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    Restored r { (int) parts (*h.editor).tracks.size(), h.arrangement(), {} };
    for (const auto& c : parts (*h.editor).clips)
        r.notes.push_back (c->notes());
    return r;
}
} // namespace

TEST (PluginState, NewProcessorAndFirstEditor)
{
    BrevoraVSTProcessor processor;
    EXPECT_EQ (stateOf (processor).getSize(), 0u);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    }
    const auto tree = treeOf (processor);
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<BrevoraVSTState numTracks=\"4\" midiFolderPath=\"" +
                   juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getFullPathName() + "\"/>");
    EXPECT_EQ (processor.getMidiFolderPath(), tree->getStringAttribute ("midiFolderPath"));
}

TEST (PluginState, DefaultsAndLimitsOnRestore)
{
    struct Case
    {
        const char* xml;
        int tracks;
        std::vector<EditorHarness::Clip> clips;
        std::vector<std::vector<MidiNote>> notes;
    };
    const Case cases[] = {
        { "<BrevoraVSTState/>", 4, {}, {} },
        { "<BrevoraVSTState numTracks='2'/>", 4, {}, {} },
        { "<BrevoraVSTState numTracks='9'/>", 9, {}, {} },
        { "<BrevoraVSTState numTracks='40'/>", 16, {}, {} },
        { "<BrevoraVSTState><Clip/></BrevoraVSTState>", 4, { { 0, 0, 4 } }, { {} } },
        { "<BrevoraVSTState><Clip track='2' startQ='8' lengthQ='3'><Note/></Clip></BrevoraVSTState>",
          4,
          { { 2, 8, 3 } },
          { { { 60, 0, 960, 100 } } } },
        // Values are taken into their ranges: a clip is at least a quarter
        // long, a velocity at most 127.
        { "<BrevoraVSTState><Clip track='12abc' startQ='-3' lengthQ='x'><Note pitch='64' "
          "velocity='300'/><Other/></Clip><Other/></BrevoraVSTState>",
          4,
          { { 12, -3, 1 } },
          { { { 64, 0, 960, 127 } } } },
        { "<OtherPlugin numTracks='9'><Clip track='1'/></OtherPlugin>", 4, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto r = openWith (c.xml);
        EXPECT_EQ (r.tracks, c.tracks) << c.xml;
        EXPECT_EQ (r.clips, c.clips) << c.xml;
        EXPECT_EQ (r.notes, c.notes) << c.xml;
    }

    // A hostile state cannot make the editor hold without bound.
    juce::String many = "<BrevoraVSTState>";
    for (int i = 0; i < ArrangementState::MaxRestoredClips + 5; ++i)
        many << "<Clip/>";
    many << "</BrevoraVSTState>";
    const auto bounded = ArrangementState::parseText (many.toRawUTF8(), many.getNumBytesAsUTF8());
    ASSERT_TRUE (bounded.ours.has_value());
    EXPECT_EQ (bounded.ours->arrangement.clips.size(), (size_t) ArrangementState::MaxRestoredClips);
    EXPECT_EQ (referenceRead (*juce::parseXML (many)).clips.size(), (size_t) ArrangementState::MaxRestoredClips);
}

TEST (PluginState, RoundTripsThroughTheEditor)
{
    EditorHarness h;
    const std::vector<MidiNote> notes { { 72, 960, 480, 90 }, { 60, 0, 960, 100 }, { 67, 480, 240, 1 } };
    arrangementOf (*h.editor).addClip (3, 8, 4, notes);
    arrangementOf (*h.editor).addClip (1, 0, 2);
    headersOf (*h.editor).addTrack();
    h.editor.reset();

    const auto first = treeOf (h.processor)->toString();

    // Close, open again and close without edits: the same tree.
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    EXPECT_EQ (h.arrangement(), (std::vector<EditorHarness::Clip> { { 3, 8, 4 }, { 1, 0, 2 } }));
    EXPECT_EQ (parts (*h.editor).clips[0]->notes(), notes);
    EXPECT_EQ (parts (*h.editor).tracks.size(), 5u);
    h.editor.reset();
    EXPECT_EQ (treeOf (h.processor)->toString(), first);
}

TEST (PluginState, HostAlwaysGetsWhatTheUserSees)
{
    EditorHarness h;
    auto& e = *h.editor;

    // Saved with the window open: every edit since the editor opened is in.
    arrangementOf (e).addClip (2, 4, 4, { { 60, 0, 960, 100 } });
    headersOf (e).addTrack();
    auto tree = treeOf (h.processor);
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getIntAttribute ("numTracks"), 5);
    ASSERT_EQ (tree->getNumChildElements(), 1);
    EXPECT_EQ (tree->getChildElement (0)->getIntAttribute ("startQ"), 4);
    EXPECT_EQ (tree->getChildElement (0)->getChildElement (0)->getIntAttribute ("lengthTicks"), 960);

    // Undo is an edit like any other.
    arrangementOf (e).undo();
    arrangementOf (e).undo();
    tree = treeOf (h.processor);
    EXPECT_EQ (tree->getIntAttribute ("numTracks"), 4);
    EXPECT_EQ (tree->getNumChildElements(), 0);

    // A state handed in while the window is open is shown by it, and is what
    // the host gets back, byte for byte.
    const auto incoming = rawBlock ("<BrevoraVSTState numTracks=\"6\">  <Clip track=\"5\" startQ=\"12\" lengthQ=\"2\"/></BrevoraVSTState>");
    setState (h.processor, incoming);
    EXPECT_EQ (stateOf (h.processor), incoming);
    pumpMessages (50);
    EXPECT_EQ (parts (e).tracks.size(), 6u);
    EXPECT_EQ (h.arrangement(), (std::vector<EditorHarness::Clip> { { 5, 12, 2 } }));
    EXPECT_FALSE (arrangementOf (e).getSong().canUndo());
    EXPECT_EQ (stateOf (h.processor), incoming);

    // ...and the audio thread plays it.
    EXPECT_EQ (h.published().size(), 1u);

    // Closing the window keeps it.
    h.editor.reset();
    EXPECT_EQ (treeOf (h.processor)->getIntAttribute ("numTracks"), 6);
}

TEST (PluginState, BlocksTheHostHandsIn)
{
    BrevoraVSTProcessor p;
    setState (p, blockOf ("<BrevoraVSTState numTracks='5' midiFolderPath='/somewhere'/>"));
    ASSERT_EQ (p.getMidiFolderPath(), "/somewhere");

    // Set then get gives back the very bytes, whatever their layout.
    const auto spaced = rawBlock ("<?xml version=\"1.0\"?>\n<BrevoraVSTState   numTracks=\"7\" />\n");
    setState (p, spaced);
    EXPECT_EQ (stateOf (p), spaced);
    EXPECT_EQ (p.getMidiFolderPath(), ""); // attribute missing: empty

    setState (p, blockOf ("<BrevoraVSTState midiFolderPath='/kept'/>"));

    juce::MemoryBlock wrongMagic = blockOf ("<BrevoraVSTState/>");
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroCount = blockOf ("<BrevoraVSTState/>");
    static_cast<char*> (zeroCount.getData())[4] = 0;
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case unreadable[] = {
        { "too short", juce::MemoryBlock ("VC2!\x05", 5) },
        { "wrong magic", wrongMagic },
        { "byte count 0", zeroCount },
        { "not XML", rawBlock ("this is not XML") },
        { "nested beyond reason", rawBlock (deep) },
        { "truncated UTF-8", rawBytesBlock ("<1\xca") },
        { "a processing instruction between text, which JUCE's parser never finishes",
          rawBlock ("<BrevoraVSTState>x<?p?>y</BrevoraVSTState>") },
        { "a document type with entities", rawBlock ("<!DOCTYPE a [<!ENTITY e \"x\">]><BrevoraVSTState n=\"&e;\"/>") },
        { "malformed XML that JUCE's parser never finishes",
          rawBlock ("<BrevoraVSTState numTracks=\"x9\">\n Clip track=\"<?xml version=\"1.0\" encoding=\"-3UTF-8\"?>\">ZZZZZ <Brev") },
    };
    // What cannot be read is no arrangement, but it is the host's: it gets
    // the very bytes back (it may be another version's state, or another
    // plug-in's), and the folder stays.
    for (const auto& c : unreadable)
    {
        setState (p, c.block);
        EXPECT_EQ (stateOf (p), c.block) << c.name;
        EXPECT_TRUE (p.holdsForeignState()) << c.name;
        EXPECT_EQ (p.getMidiFolderPath(), "/kept") << c.name;
        EXPECT_TRUE (songOf (p) == ArrangementState::Restored {}) << c.name;
    }

    // Another plug-in's tree is kept and handed back unchanged.
    const auto foreign = blockOf ("<OtherPlugin numTracks='9' midiFolderPath='/x'/>");
    for (const auto& block : { foreign, rawBytesBlock (std::string ("\x01\x02binary\xff", 9)) })
    {
        setState (p, block);
        EXPECT_EQ (stateOf (p), block);
        EXPECT_EQ (p.getMidiFolderPath(), "/kept");

        // A window opened and closed on it without an edit leaves it so; the
        // window says the block is not ours.
        {
            std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (p.createEditorIfNeeded()));
            EXPECT_TRUE (parts (*editor).scorePanel->logEditor.getText().contains ("not a Brevora Generator arrangement"));
            EXPECT_EQ (stateOf (p), block);
        }
        EXPECT_EQ (stateOf (p), block);
    }

    // An editor opened on it shows 4 empty tracks; until the first edit the
    // host still gets the block back unchanged, then what the editor shows.
    setState (p, foreign);
    std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (p.createEditorIfNeeded()));
    EXPECT_EQ (stateOf (p), foreign);
    arrangementOf (*editor).addClip (1, 0, 4);
    ASSERT_NE (treeOf (p), nullptr);
    EXPECT_EQ (treeOf (p)->getNumChildElements(), 1);
    editor.reset();
    ASSERT_NE (treeOf (p), nullptr);
    EXPECT_EQ (treeOf (p)->getNumChildElements(), 1);

    // Handed in while a window is open, it is shown (an empty arrangement)
    // and handed back until the user edits.
    editor.reset (dynamic_cast<BrevoraVSTEditor*> (p.createEditorIfNeeded()));
    setState (p, foreign);
    pumpMessages (50);
    EXPECT_TRUE (parts (*editor).clips.empty());
    EXPECT_EQ (stateOf (p), foreign);
    editor.reset();
    EXPECT_EQ (stateOf (p), foreign);
}

TEST (PluginState, MidiFolder)
{
    const auto folder = juce::File::createTempFile ("folder");
    folder.createDirectory();

    // A stored folder that exists is used and written back.
    EditorHarness h;
    h.editor.reset();
    setState (h.processor, blockOf ("<BrevoraVSTState midiFolderPath='" + folder.getFullPathName() + "'/>"));
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    EXPECT_EQ (parts (*h.editor).midiManager->getMidiFolder(), folder);

    // Once it is gone, the next save holds the program's own folder instead.
    h.editor.reset();
    folder.deleteRecursively();
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    h.editor.reset();
    EXPECT_EQ (treeOf (h.processor)->getStringAttribute ("midiFolderPath"),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getFullPathName());

    // A save without a valid folder writes no attribute; setting that block
    // empties the stored path.
    const auto block = ArrangementState::toBinary (4, {}, {});
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->hasAttribute ("midiFolderPath"));
    setState (h.processor, block);
    EXPECT_EQ (h.processor.getMidiFolderPath(), "");
}

// The direct writer and reader of the state block agree with JUCE's XML
// writer and parser on every arrangement, and the reader gives up, rather than
// disagree, on any text it was not written for.
TEST (PluginState, DirectWriterAndReaderMatchJuce)
{
    std::mt19937 rng (99);
    const juce::String folders[] = {
        "", "/home/user/MIDI", "/tmp/a&b \"quoted\" <x>", juce::CharPointer_UTF8 ("/home/m\xc3\xbcsik"), "C:\\Music\tTab"
    };
    const auto anyInt = [&] { return rng() % 4 == 0 ? (int) rng() : (int) (rng() % 2000) - 100; };

    for (int round = 0; round < 200; ++round)
    {
        std::vector<ClipSnapshot> clips ((size_t) (rng() % 6));
        for (auto& c : clips)
        {
            c = { anyInt(), anyInt(), anyInt(), {} };
            c.notes.resize (rng() % 5);
            for (auto& n : c.notes)
                n = { anyInt(), anyInt(), anyInt(), anyInt() };
            c.controls.resize (rng() % 4);
            for (auto& e : c.controls)
                e = { anyInt(), (ControlType) (rng() % 3), anyInt(), anyInt() };
        }
        const auto& folder = folders[round % 5];
        const int numTracks = anyInt();

        juce::MemoryBlock expected;
        juce::AudioProcessor::copyXmlToBinary (*referenceTree (numTracks, folder, clipViewsOf (clips)), expected);
        auto block = ArrangementState::toBinary (numTracks, folder, clipViewsOf (clips));
        ASSERT_EQ (block, expected) << "round " << round;

        // Damage the text now and then: the direct reader either declines or
        // reads exactly what JUCE reads.
        if (round % 2 == 1 && block.getSize() > 10)
            static_cast<char*> (block.getData())[8 + rng() % (block.getSize() - 9)] = "\"<>/= 0-9aZ&"[rng() % 12];

        const auto* text = static_cast<const char*> (block.getData()) + 8;
        const auto size = block.getSize() - 9;
        const auto direct = ArrangementState::parseWrittenForm (text, size);
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
        if (round % 2 == 0 && round % 5 < 2) // undamaged, and a folder without escapes
        {
            ASSERT_TRUE (direct.has_value()) << "round " << round;
        }
        if (!direct)
            continue;
        ASSERT_NE (xml, nullptr) << "round " << round;
        ASSERT_TRUE (xml->hasTagName (ArrangementState::RootName));
        EXPECT_TRUE (direct->arrangement == referenceRead (*xml)) << "round " << round;
        EXPECT_EQ (direct->hasFolder, xml->hasAttribute ("midiFolderPath"));
        EXPECT_EQ (direct->midiFolderPath, xml->getStringAttribute ("midiFolderPath"));
    }
}

namespace
{
ArrangementState::Restored restoredOf (int numTracks, const std::vector<ClipSnapshot>& clips)
{
    ArrangementState::Restored r;
    r.numTracks = numTracks;
    for (const auto& c : clips)
        r.clips.push_back ({ c.track, c.startQ, c.lengthQ, c.notes });
    return r;
}

// A random arrangement of about `notes` notes over clips of up to 200 notes.
std::vector<ClipSnapshot> randomArrangement (std::mt19937& rng, int notes)
{
    std::vector<ClipSnapshot> clips;
    while (notes > 0 || clips.empty())
    {
        ClipSnapshot clip { (int) (rng() % 16) + 1, (int) (rng() % 500), (int) (rng() % 16) + 1, {} };
        const int count = std::min (notes, (int) (rng() % 200));
        for (int i = 0; i < count; ++i)
            clip.notes.push_back ({ (int) (rng() % 128), (int) (rng() % 20000), (int) (rng() % 4000) + 1, (int) (rng() % 127) + 1 });
        notes -= std::max (count, 1);
        clips.push_back (std::move (clip));
    }
    return clips;
}

// A real folder with this name (or these nested names) under `root`.
juce::File makeFolder (const juce::File& root, const juce::StringArray& names)
{
    auto folder = root;
    for (const auto& name : names)
        folder = folder.getChildFile (name);
    EXPECT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();
    return folder;
}
} // namespace

// A state the plug-in wrote always reads back whole, whatever its folder path
// holds: through the fast reading and the general one, with no editor, and
// with an editor opened and closed on it.
TEST (PluginState, EveryStateWeWriteReadsBackWhole)
{
    const juce::TemporaryFile tempRoot;
    const auto root = tempRoot.getFile();
    root.createDirectory();

    juce::StringArray longPath;
    for (int i = 0; i < 14; ++i)
        longPath.add (juce::String::repeatedString ("long folder name ", 12) + juce::String (i));

    struct Case
    {
        const char* what;
        juce::StringArray folder;
        int notes;
    };
    const Case cases[] = {
        { "non-ASCII letters", { juce::CharPointer_UTF8 ("home"), juce::CharPointer_UTF8 ("j\xc3\xbcrgen") }, 400 },
        { "an ampersand", { "Rock & Roll" }, 300 },
        { "markup characters", { "<live> a>b" }, 1000 },
        { "quotes", { "say \"hi\" it's" }, 500 },
        { "spaces", { "My MIDI Files" }, 2000 },
        { "a very long path", longPath, 700 },
        { "an emoji", { juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5 Songs") }, 300 },
        { "a tab", { "tab\there" }, 50 },
        { "everything at once",
          { juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf"
                                    "c\xc3\xb6"
                                    "d\xc3\xa9 & <all> \"of\" 'it' \xf0\x9f\x8e\xb9") },
          100000 },
        { "a plain path", { "plain" }, 100000 },
    };

    std::mt19937 rng (2026);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = makeFolder (root, c.folder).getFullPathName();
        const int numTracks = 4 + (int) (rng() % 13);
        const auto clips = randomArrangement (rng, c.notes);
        const auto expected = restoredOf (numTracks, clips);
        const auto block = ArrangementState::toBinary (numTracks, folder, clipViewsOf (clips));

        // Both readings of the text give the arrangement and the folder.
        const auto* text = static_cast<const char*> (block.getData()) + 8;
        const auto size = block.getSize() - 9;
        const auto fast = ArrangementState::parseWrittenForm (text, size);
        ASSERT_TRUE (fast.has_value());
        EXPECT_TRUE (fast->arrangement == expected);
        EXPECT_EQ (fast->midiFolderPath, folder);
        const auto general = ArrangementState::parseText (text, size);
        ASSERT_TRUE (general.ours.has_value());
        EXPECT_TRUE (general.ours->arrangement == expected);
        EXPECT_EQ (general.ours->midiFolderPath, folder);

        // Set, then get: the very bytes, and the arrangement kept.
        BrevoraVSTProcessor p;
        setState (p, block);
        EXPECT_TRUE (stateOf (p) == block);
        EXPECT_TRUE (songOf (p) == expected);
        EXPECT_EQ (p.getMidiFolderPath(), folder);

        // An editor shows it, and closing the editor writes the same bytes.
        {
            std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (p.createEditorIfNeeded()));
            ASSERT_EQ (parts (*editor).clips.size(), clips.size());
            EXPECT_EQ ((int) parts (*editor).tracks.size(), numTracks);
            EXPECT_EQ (parts (*editor).clips.back()->notes(), clips.back().notes);
            EXPECT_EQ (parts (*editor).midiManager->getMidiFolderPath(), folder);
        }
        EXPECT_TRUE (stateOf (p) == block);
    }
}

// The general reading agrees with JUCE's parser on texts that only it takes:
// other layouts, attribute orders and values the writer never makes.
TEST (PluginState, GeneralReadingMatchesJuce)
{
    const char* texts[] = {
        "<BrevoraVSTState/>",
        "<?xml version=\"1.0\"?>\n<BrevoraVSTState numTracks=' 7'>\n  <Clip lengthQ=\"3\" track=\"2\">\n    <Note velocity=\"5\" "
        "pitch=\"-12x\"/>\n  </Clip>\n</BrevoraVSTState>",
        "<BrevoraVSTState midiFolderPath='/a/&#252;&amp;&lt;&#x41;'><Other><Clip/></Other><Clip track='+3' startQ='99999999999'>"
        "<Note/><!-- a comment --><Note pitch='64'>text</Note><Clip/></Clip>tail</BrevoraVSTState>",
        "<OtherPlugin numTracks='9'><Clip track='1'/></OtherPlugin>",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text));
        ASSERT_NE (xml, nullptr);
        const auto read = ArrangementState::parseText (text, std::strlen (text));
        ASSERT_TRUE (read.readable);
        ASSERT_EQ (read.ours.has_value(), xml->hasTagName (ArrangementState::RootName));
        if (!read.ours)
            continue;
        const auto reference = referenceRead (*xml);
        EXPECT_EQ (read.ours->arrangement.numTracks, reference.numTracks);
        ASSERT_EQ (read.ours->arrangement.clips.size(), reference.clips.size());
        for (size_t i = 0; i < reference.clips.size(); ++i)
        {
            const auto& a = read.ours->arrangement.clips[i];
            const auto& b = reference.clips[i];
            EXPECT_EQ ((std::vector<int> { a.track, a.startQ, a.lengthQ }), (std::vector<int> { b.track, b.startQ, b.lengthQ })) << i;
            EXPECT_EQ (a.notes, b.notes) << i;
        }
        EXPECT_EQ (read.ours->hasFolder, xml->hasAttribute ("midiFolderPath"));
        EXPECT_EQ (read.ours->midiFolderPath, xml->getStringAttribute ("midiFolderPath"));
    }
}

// A block beyond the limit is refused before anything of it is parsed or
// kept; one at the limit is still read.
TEST (PluginState, OversizedBlocksAreRefused)
{
    BrevoraVSTProcessor p;
    setState (p, blockOf ("<BrevoraVSTState midiFolderPath='/kept'/>"));

    const std::string head = "<BrevoraVSTState numTracks=\"9\"/>";
    const auto padded = [&] (size_t total) { return rawBytesBlock (head + std::string (total - head.size(), ' ')); };

    setState (p, padded (ArrangementState::MaxBlockBytes + 1));
    EXPECT_EQ (stateOf (p).getSize(), 0u);
    EXPECT_TRUE (songOf (p) == ArrangementState::Restored {});
    EXPECT_EQ (p.getMidiFolderPath(), "/kept");

    setState (p, padded (ArrangementState::MaxBlockBytes));
    EXPECT_EQ (songOf (p).numTracks, 9);
}

// A state the host hands in just before the editor closes wins over the
// arrangement the closing editor still shows; so do its edits made before it
// has shown the new state.
TEST (PluginState, AStateHandedInJustBeforeTheEditorClosesWins)
{
    EditorHarness h;
    arrangementOf (*h.editor).addClip (1, 0, 4, { { 60, 0, 960, 100 } });

    const auto incoming =
        ArrangementState::toBinary (7, {}, clipViewsOf (std::vector<ClipSnapshot> { { 3, 8, 2, { { 64, 0, 480, 90 } } } }));
    // From the host's own thread: the window shows it at its next message.
    std::thread ([&] { setState (h.processor, incoming); }).join();
    EXPECT_EQ (arrangementOf (*h.editor).addClip (2, 0, 4), nullptr); // before the editor has shown the new state
    EXPECT_TRUE (stateOf (h.processor) == incoming);

    h.editor.reset(); // the reload never ran
    EXPECT_TRUE (stateOf (h.processor) == incoming);

    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    EXPECT_EQ (h.arrangement(), (std::vector<EditorHarness::Clip> { { 3, 8, 2 } }));
    EXPECT_EQ (parts (*h.editor).tracks.size(), 7u);
}

// The same with the host on a thread of its own, its state arriving before,
// while or after the editor closes: it is what remains.
TEST (PluginState, AStateHandedInWhileTheEditorClosesWins)
{
    BrevoraVSTProcessor p;
    const auto incoming =
        ArrangementState::toBinary (5, {}, clipViewsOf (std::vector<ClipSnapshot> { { 2, 4, 4, { { 62, 0, 240, 80 } } } }));
    std::mt19937 rng (7);
    const auto spin = [] (int microseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (microseconds);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };

    for (int round = 0; round < 60; ++round)
    {
        std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (p.createEditorIfNeeded()));
        arrangementOf (*editor).addClip (1, round % 8, 1, { { 60, 0, 960, 100 } });

        const int hostDelay = (int) (rng() % 400), closeDelay = (int) (rng() % 400);
        std::atomic<bool> go { false };
        std::thread host (
            [&]
            {
                while (!go.load())
                    std::this_thread::yield();
                spin (hostDelay);
                p.setStateInformation (incoming.getData(), (int) incoming.getSize());
            });
        go = true;
        spin (closeDelay);
        editor.reset();
        host.join();
        pumpMessages (1);
        ASSERT_TRUE (stateOf (p) == incoming) << "round " << round << ", host after " << hostDelay << " us, close after " << closeDelay
                                              << " us";
    }
}

// A host thread saving while the editor opens, edits and closes always gets
// the whole arrangement: which state it gets and its content are read as one.
TEST (PluginState, HostSavesWhileTheEditorOpensAndCloses)
{
    BrevoraVSTProcessor p;
    std::vector<ClipSnapshot> clips { { 1, 0, 4, { { 60, 0, 960, 100 } } }, { 2, 4, 4, { { 62, 0, 480, 90 } } }, { 3, 8, 4, {} } };
    setState (p, ArrangementState::toBinary (4, {}, clipViewsOf (clips)));

    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, wrong { 0 };
    std::thread host (
        [&]
        {
            while (!done.load())
            {
                juce::MemoryBlock block;
                p.getStateInformation (block);
                const auto read = ArrangementState::readBlock (block.getData(), (int) block.getSize());
                // Three clips, or four while the added one exists.
                if (!read.ours || read.ours->arrangement.clips.size() < 3)
                    ++wrong;
                ++saves;
            }
        });

    for (int round = 0; round < 300; ++round)
    {
        std::unique_ptr<BrevoraVSTEditor> editor (dynamic_cast<BrevoraVSTEditor*> (p.createEditorIfNeeded()));
        // An edit and its undo: what the editor shows is the same three clips,
        // and the host reads them from the editor's side.
        arrangementOf (*editor).addClip (4, round % 16, 1);
        arrangementOf (*editor).undo();
    }
    done = true;
    host.join();
    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (wrong.load(), 0) << "of " << saves.load() << " saves";
}

namespace
{
struct StateChangeCounter : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged ? 1 : 0;
    }
};
} // namespace

// The host learns of every edit, once per gesture, so that it marks the
// project modified; opening, restoring and the host's own states are no edits.
TEST (PluginState, HostsLearnThatTheProjectChanged)
{
    StateChangeCounter changes;
    EditorHarness h;
    h.editor.reset();
    setState (h.processor, ArrangementState::toBinary (4, {}, clipViewsOf (std::vector<ClipSnapshot> { { 1, 0, 4, {} } })));
    h.processor.addListener (&changes);
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    auto& e = *h.editor;
    EXPECT_EQ (changes.count, 0);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int notifications;
    };
    const Step steps[] = {
        { "add a clip", [&] { arrangementOf (e).addClip (2, 8, 4); }, 1 },
        { "move it with many mouse moves",
          [&]
          {
              h.gesture ({ h.xOf (9), h.yOfLane (1) },
                         { { h.xOf (10), h.yOfLane (1) }, { h.xOf (11), h.yOfLane (1) }, { h.xOf (13), h.yOfLane (2) } });
          },
          1 },
        { "undo", [&] { arrangementOf (e).undo(); }, 1 },
        { "redo", [&] { arrangementOf (e).redo(); }, 1 },
        { "nothing left to redo", [&] { arrangementOf (e).redo(); }, 0 },
        { "add a track", [&] { headersOf (e).addTrack(); }, 1 },
        { "open the piano roll", [&] { rollsOf (e).open (parts (e).clips[0].get()); }, 0 },
        { "draw a note in it",
          [&]
          {
              parts (e).pianoRoll->mouseDown (mouseEventFor (*parts (e).pianoRoll, { 300, 300 }));
              parts (e).pianoRoll->mouseUp (mouseEventFor (*parts (e).pianoRoll, { 300, 300 }));
          },
          1 },
        { "a state from the host",
          [&]
          {
              setState (h.processor, ArrangementState::toBinary (4, {}, {}));
              pumpMessages (30);
          },
          0 },
    };
    for (const auto& step : steps)
    {
        const int before = changes.count;
        step.act();
        EXPECT_EQ (changes.count - before, step.notifications) << step.what;
    }
    h.processor.removeListener (&changes);
}

// Both readings take what they read into its range: a velocity into 1..127;
// a note with no MIDI pitch, or a negative start or length, is left out (and
// counted). Left as read, pitch 200 played as 72, velocity 256 as a note-on
// of velocity 0, and a pitch of INT_MIN overflowed the clip's drawing.
TEST (PluginState, RestoredValuesAreTakenIntoTheirRanges)
{
    const std::vector<MidiNote> stored = {
        { 60, 0, 480, 256 },   { 200, 0, 480, 100 }, { -5, 0, 480, 100 }, { INT_MIN, 0, 480, 100 }, { 62, 480, 480, 0 },
        { 64, -10, 480, 100 }, { 65, 0, -480, 100 }, { 127, 960, 0, -3 }, { 0, 960, 480, 127 },     { INT_MAX, 960, 480, 100 },
    };
    const std::vector<MidiNote> kept = { { 60, 0, 480, 127 }, { 62, 480, 480, 1 }, { 127, 960, 0, 1 }, { 0, 960, 480, 127 } };

    // The written form (the fast reading) and the same text laid out otherwise
    // (the general one).
    const std::vector<ClipSnapshot> clips = { { 2, 0, 0, stored } };
    const auto written = ArrangementState::toBinary (4, {}, clipViewsOf (clips));
    const auto text = juce::String::fromUTF8 ((const char*) written.getData() + 8, (int) written.getSize() - 9);
    for (const auto& block : { written, rawBlock (text.replace ("<Note ", "<Note  ")) })
    {
        const auto read = ArrangementState::readBlock (block.getData(), (int) block.getSize());
        ASSERT_TRUE (read.ours.has_value());
        ASSERT_EQ (read.ours->arrangement.clips.size(), 1u);
        EXPECT_EQ (read.ours->arrangement.clips[0].notes, kept);
        EXPECT_EQ (read.ours->arrangement.clips[0].lengthQ, 1); // a clip is at least a quarter long
        EXPECT_EQ (read.ours->droppedNotes, 6);
    }

    // What plays: the kept notes on the clip's channel, nothing else.
    EditorHarness h;
    h.editor.reset();
    setState (h.processor, written);
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    juce::Image image (juce::Image::RGB, h.editor->getWidth(), h.editor->getHeight(), true);
    juce::Graphics g (image);
    h.editor->paintEntireComponent (g, false); // draws the clip's notes
    parts (*h.editor).player->play();
    juce::AudioBuffer<float> audio (2, 512);
    std::vector<Event> ons;
    for (int b = 0; b < 120; ++b)
    {
        juce::MidiBuffer midi;
        h.processor.processBlock (audio, midi);
        for (const auto& e : eventsOf (midi))
            if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
                ons.push_back (e);
    }
    ASSERT_EQ (ons.size(), 4u);
    EXPECT_EQ (ons[0].bytes, (std::array<uint8_t, 3> { 0x91, 60, 127 }));
    EXPECT_EQ (ons[1].bytes, (std::array<uint8_t, 3> { 0x91, 62, 1 }));
}

// A state handed in while the window is open without a MIDI folder means the
// default folder, as when a window opens on it: the folder the window had
// before is not carried into what the host saves next.
TEST (PluginState, AStateWithoutAFolderHandedInWhileOpenForgetsTheOldFolder)
{
    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    folder.createDirectory();

    EditorHarness h;
    h.editor.reset();
    setState (h.processor, blockOf ("<BrevoraVSTState midiFolderPath='" + folder.getFullPathName() + "'/>"));
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    ASSERT_EQ (parts (*h.editor).midiManager->getMidiFolder(), folder);

    setState (h.processor, blockOf ("<BrevoraVSTState numTracks='5'/>"));
    pumpMessages (50);
    arrangementOf (*h.editor).addClip (1, 0, 4); // an edit: the host now gets what the window shows
    const auto saved = treeOf (h.processor);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("numTracks"), 5);
    EXPECT_EQ (saved->getStringAttribute ("midiFolderPath"),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getFullPathName());
    h.editor.reset();
    folder.deleteRecursively();
}
