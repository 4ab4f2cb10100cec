#pragma once

// What the plug-in must hold after any order of host calls, written from the
// rules of the state rather than from the plug-in's code: the song last handed
// in, then every edit the user made after it, in order. Also the steps of a
// host call sequence, their text form, and the seeded generator that makes
// them. It needs JUCE alone, so that the in-process run and the run through
// the built plug-ins share it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace brevora::hostorder
{
// A small, seeded random source whose numbers are the same on every library.
class Random
{
public:
    // The seed is mixed first: splitmix64 only steps its state by a
    // constant, so seeds next to each other would give the same numbers
    // shifted by one.
    explicit Random (uint64_t seed)
        : state (mix (seed ^ 0x632BE59BD9B4E019ull))
    {
    }
    uint32_t next() { return (uint32_t) (mix (state += 0x9E3779B97F4A7C15ull) >> 32); }
    int below (int n) { return n <= 0 ? 0 : (int) (next() % (uint32_t) n); }
    int between (int lo, int hi) { return lo + below (hi - lo + 1); }
    bool chance (int percent) { return below (100) < percent; }

private:
    uint64_t state;

    static uint64_t mix (uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

struct Note
{
    int pitch = 60, start = 0, length = 960, velocity = 100;
    auto key() const { return std::tie (start, pitch, length, velocity); }
    friend bool operator== (const Note& a, const Note& b) { return a.key() == b.key(); }
    friend bool operator<(const Note& a, const Note& b) { return a.key() < b.key(); }
};

// A controller event as the state names it: type "cc" (with a number),
// "pitchBend" or "pressure".
struct Control
{
    int tick = 0;
    std::string type = "cc";
    int number = 0, value = 0;
    auto key() const { return std::tie (tick, type, number, value); }
    friend bool operator== (const Control& a, const Control& b) { return a.key() == b.key(); }
    friend bool operator<(const Control& a, const Control& b) { return a.key() < b.key(); }

    // What a block's <Control> element means: values within their type's
    // range, the tick not before the clip; nothing for a type it does not know.
    static std::optional<Control> read (int tick, const juce::String& type, int number, int value)
    {
        if (type == "cc")
            return Control { std::max (0, tick), "cc", std::clamp (number, 0, 119), std::clamp (value, 0, 127) };
        if (type == "pitchBend")
            return Control { std::max (0, tick), "pitchBend", 0, std::clamp (value, -8192, 8191) };
        if (type == "pressure")
            return Control { std::max (0, tick), "pressure", 0, std::clamp (value, 0, 127) };
        return std::nullopt;
    }
};

// Events at one tick keep their order: the last of a controller wins.
inline void orderByTick (std::vector<Control>& controls)
{
    std::stable_sort (controls.begin(), controls.end(), [] (const Control& a, const Control& b) { return a.tick < b.tick; });
}

struct Clip
{
    int track = 1, startQ = 0, lengthQ = 4;
    bool muted = false;
    std::vector<Note> notes;
    std::vector<Control> controls {}; // in tick order

    int endQ() const { return startQ + lengthQ; }
    auto key() const { return std::tie (track, startQ, lengthQ, muted, notes, controls); }
    friend bool operator== (const Clip& a, const Clip& b) { return a.key() == b.key(); }
    friend bool operator<(const Clip& a, const Clip& b) { return a.key() < b.key(); }
};

struct TrackSetting
{
    bool muted = false, soloed = false;
    friend bool operator== (const TrackSetting&, const TrackSetting&) = default;
};

inline constexpr int MaxTracks = 16;
inline constexpr int LastQuarter = 999 * 4;

// What the user sees: tracks, clips with their notes, track settings, the
// loop, host sync and the MIDI folder.
struct SongModel
{
    int numTracks = 4;
    std::vector<Clip> clips;
    std::array<TrackSetting, MaxTracks> tracks {};
    int loopStart = 0, loopEnd = 0;
    bool loopOn = false;
    bool hostSync = false;
    juce::String folder; // as handed in or chosen; empty for none

    size_t noteCount() const
    {
        size_t n = 0;
        for (const auto& c : clips)
            n += c.notes.size();
        return n;
    }

    // Clips and notes in one order, for comparing songs whatever order a
    // writer keeps them in.
    SongModel sorted() const
    {
        auto s = *this;
        for (auto& c : s.clips)
            std::sort (c.notes.begin(), c.notes.end());
        std::sort (s.clips.begin(), s.clips.end());
        return s;
    }

    std::optional<size_t> clipAt (int track, int startQ) const
    {
        for (size_t i = 0; i < clips.size(); ++i)
            if (clips[i].track == track && clips[i].startQ == startQ)
                return i;
        return std::nullopt;
    }

    bool isFree (int track, int startQ, int lengthQ, std::optional<size_t> ignoring = {}) const
    {
        if (startQ < 0 || startQ + lengthQ > LastQuarter)
            return false;
        for (size_t i = 0; i < clips.size(); ++i)
            if (i != ignoring && clips[i].track == track && clips[i].startQ < startQ + lengthQ && startQ < clips[i].endQ())
                return false;
        return true;
    }

    // The first quarter from `from` on where a clip of that length fits.
    std::optional<int> freeStart (int track, int from, int lengthQ, std::optional<size_t> ignoring = {}) const
    {
        for (int q = from; q + lengthQ <= LastQuarter; ++q)
            if (isFree (track, q, lengthQ, ignoring))
                return q;
        return std::nullopt;
    }

    // The part an undo step takes back: clips, track count and track settings.
    struct Undoable
    {
        int numTracks;
        std::vector<Clip> clips;
        std::array<TrackSetting, MaxTracks> tracks;
    };
    Undoable undoable() const { return { numTracks, clips, tracks }; }
    void restore (const Undoable& u)
    {
        numTracks = u.numTracks;
        clips = u.clips;
        tracks = u.tracks;
    }
};

// The state tree's names.
namespace names
{
    inline constexpr const char* root = "BrevoraVSTState";
}

// The tree of a song, as a host would hand it in. Clips keep no order.
inline std::unique_ptr<juce::XmlElement> toXml (const SongModel& s)
{
    auto root = std::make_unique<juce::XmlElement> (names::root);
    root->setAttribute ("numTracks", s.numTracks);
    if (s.folder.isNotEmpty())
        root->setAttribute ("midiFolderPath", s.folder);
    if (s.hostSync)
        root->setAttribute ("hostSync", 1);
    if (s.loopEnd > s.loopStart)
    {
        root->setAttribute ("loopStartBar", s.loopStart);
        root->setAttribute ("loopEndBar", s.loopEnd);
        if (s.loopOn)
            root->setAttribute ("loop", 1);
    }
    for (int t = 0; t < MaxTracks; ++t)
        if (s.tracks[(size_t) t] != TrackSetting {})
        {
            auto* track = root->createNewChildElement ("Track");
            track->setAttribute ("number", t + 1);
            if (s.tracks[(size_t) t].muted)
                track->setAttribute ("mute", 1);
            if (s.tracks[(size_t) t].soloed)
                track->setAttribute ("solo", 1);
        }
    for (const auto& c : s.clips)
    {
        auto* clip = root->createNewChildElement ("Clip");
        clip->setAttribute ("track", c.track);
        clip->setAttribute ("startQ", c.startQ);
        clip->setAttribute ("lengthQ", c.lengthQ);
        if (c.muted)
            clip->setAttribute ("mute", 1);
        for (const auto& n : c.notes)
        {
            auto* note = clip->createNewChildElement ("Note");
            note->setAttribute ("pitch", n.pitch);
            note->setAttribute ("startTick", n.start);
            note->setAttribute ("lengthTicks", n.length);
            note->setAttribute ("velocity", n.velocity);
        }
        for (const auto& k : c.controls)
        {
            auto* control = clip->createNewChildElement ("Control");
            control->setAttribute ("tick", k.tick);
            control->setAttribute ("type", juce::String (k.type));
            if (k.type == "cc")
                control->setAttribute ("number", k.number);
            control->setAttribute ("value", k.value);
        }
    }
    return root;
}

// The same block written as text straight away: a tree of 100,000 notes
// takes long to build element by element.
inline juce::MemoryBlock toBlock (const SongModel& s)
{
    if (s.noteCount() < 2000)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*toXml (s), block);
        return block;
    }
    // The root with its attributes and track settings, open for the clips.
    auto head = toXml (SongModel { s.numTracks, {}, s.tracks, s.loopStart, s.loopEnd, s.loopOn, s.hostSync, s.folder })
                    ->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                    .trimEnd();
    const juce::String close = "</" + juce::String (names::root) + ">";
    std::string text = (head.endsWith (close) ? head.dropLastCharacters (close.length()) : head.dropLastCharacters (2) + ">").toStdString();
    for (const auto& c : s.clips)
    {
        text += "<Clip track=\"" + std::to_string (c.track) + "\" startQ=\"" + std::to_string (c.startQ) + "\" lengthQ=\"" +
                std::to_string (c.lengthQ) + "\"" + (c.muted ? " mute=\"1\"" : "") + ">";
        for (const auto& n : c.notes)
            text += "<Note pitch=\"" + std::to_string (n.pitch) + "\" startTick=\"" + std::to_string (n.start) + "\" lengthTicks=\"" +
                    std::to_string (n.length) + "\" velocity=\"" + std::to_string (n.velocity) + "\"/>";
        for (const auto& k : c.controls)
            text += "<Control tick=\"" + std::to_string (k.tick) + "\" type=\"" + k.type + "\"" +
                    (k.type == "cc" ? " number=\"" + std::to_string (k.number) + "\"" : std::string()) + " value=\"" +
                    std::to_string (k.value) + "\"/>";
        text += "</Clip>";
    }
    text += "</BrevoraVSTState>";
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// What a state tree of ours says, read as the rules give it: missing
// attributes take their defaults.
inline SongModel fromXml (const juce::XmlElement& root)
{
    SongModel s;
    s.numTracks = root.getIntAttribute ("numTracks", 4);
    s.folder = root.getStringAttribute ("midiFolderPath");
    s.hostSync = root.getIntAttribute ("hostSync") != 0;
    s.loopStart = root.getIntAttribute ("loopStartBar");
    s.loopEnd = root.getIntAttribute ("loopEndBar");
    s.loopOn = root.getIntAttribute ("loop") != 0;
    for (const auto* e : root.getChildIterator())
    {
        if (e->hasTagName ("Track"))
        {
            const int number = e->getIntAttribute ("number");
            if (number >= 1 && number <= MaxTracks)
                s.tracks[(size_t) number - 1] = { e->getIntAttribute ("mute") != 0, e->getIntAttribute ("solo") != 0 };
        }
        else if (e->hasTagName ("Clip"))
        {
            Clip c { e->getIntAttribute ("track"),
                     e->getIntAttribute ("startQ"),
                     e->getIntAttribute ("lengthQ", 4),
                     e->getIntAttribute ("mute") != 0,
                     {} };
            for (const auto* n : e->getChildWithTagNameIterator ("Note"))
                c.notes.push_back ({ n->getIntAttribute ("pitch", 60),
                                     n->getIntAttribute ("startTick"),
                                     n->getIntAttribute ("lengthTicks", 960),
                                     n->getIntAttribute ("velocity", 100) });
            for (const auto* k : e->getChildWithTagNameIterator ("Control"))
                if (const auto control = Control::read (k->getIntAttribute ("tick"),
                                                        k->getStringAttribute ("type"),
                                                        k->getIntAttribute ("number"),
                                                        k->getIntAttribute ("value")))
                    c.controls.push_back (*control);
            orderByTick (c.controls);
            s.clips.push_back (std::move (c));
        }
    }
    return s;
}

inline std::string describe (const SongModel& s)
{
    std::ostringstream os;
    os << s.numTracks << " tracks, " << s.clips.size() << " clips, " << s.noteCount() << " notes, sync " << s.hostSync << ", loop "
       << s.loopStart << ".." << s.loopEnd << (s.loopOn ? " on" : "") << ", folder \"" << s.folder << "\"";
    for (size_t i = 0; i < s.clips.size() && i < 12; ++i)
        os << "\n  clip t" << s.clips[i].track << " @" << s.clips[i].startQ << " +" << s.clips[i].lengthQ
           << (s.clips[i].muted ? " muted" : "") << " " << s.clips[i].notes.size() << " notes, " << s.clips[i].controls.size()
           << " controls";
    for (int t = 0; t < MaxTracks; ++t)
        if (s.tracks[(size_t) t] != TrackSetting {})
            os << "\n  track " << t + 1 << (s.tracks[(size_t) t].muted ? " muted" : "") << (s.tracks[(size_t) t].soloed ? " soloed" : "");
    return os.str();
}

//==============================================================================
// The steps of a sequence. Each carries raw random numbers; what they pick
// (which clip, where) is decided against the song as it is when the step runs,
// so that a sequence with steps taken out still means something.
enum class Op
{
    none,
    setState,    // a = kind and size, b = seed
    getState,    // the host asks
    openEditor,  //
    closeEditor, //
    openClose,   // open and close within one turn of the message loop
    command,     // a user edit made as a command: a picks which
    gesture,     // a user edit made with the mouse in the window: a picks which
    undo,
    redo,
    prepare, // releaseResources and prepareToPlay with the audio thread held: a = block size
    play,    // the host plays from where it is
    stop,    // the host stops: nothing may sound afterwards
    seek,    // the host jumps: a = the quarter
    hostLoop // the host loops: a, b = the range
};

inline constexpr const char* opNames[] = { "none", "setState", "getState", "openEditor", "closeEditor", "openClose", "command", "gesture",
                                           "undo", "redo",     "prepare",  "play",       "stop",        "seek",      "hostLoop" };

struct Step
{
    Op op = Op::none;
    bool onHostThread = false; // run on the second host thread
    Op alongside = Op::none;   // a message-thread step run while the host thread runs this one
    uint32_t a = 0, b = 0, c = 0;

    std::string text() const
    {
        std::ostringstream os;
        os << opNames[(int) op] << (onHostThread ? "@host" : "") << " " << a << " " << b << " " << c;
        if (alongside != Op::none)
            os << " with " << opNames[(int) alongside];
        return os.str();
    }

    static std::optional<Step> parse (const std::string& line)
    {
        std::istringstream is (line);
        std::string name, with, other;
        Step s;
        if (!(is >> name >> s.a >> s.b >> s.c))
            return std::nullopt;
        if (name.size() > 5 && name.substr (name.size() - 5) == "@host")
        {
            s.onHostThread = true;
            name.resize (name.size() - 5);
        }
        auto opNamed = [] (const std::string& n) -> std::optional<Op>
        {
            for (int i = 0; i < (int) std::size (opNames); ++i)
                if (n == opNames[i])
                    return (Op) i;
            return std::nullopt;
        };
        const auto op = opNamed (name);
        if (!op)
            return std::nullopt;
        s.op = *op;
        if (is >> with >> other)
        {
            const auto along = opNamed (other);
            if (with != "with" || !along)
                return std::nullopt;
            s.alongside = *along;
        }
        return s;
    }
};

using Sequence = std::vector<Step>;

// What a run may use: the run through the built plug-ins has no commands and
// drives no gestures.
struct Abilities
{
    bool commands = true;
    bool gestures = true;
};

// A sequence of up to `maxSteps` steps from a seed.
inline Sequence generate (uint64_t seed, int maxSteps, const Abilities& can = {})
{
    Random r (seed);
    Sequence steps;
    const int length = r.between (1, maxSteps);
    int left = length;
    while (left-- > 0)
    {
        Step s;
        s.a = r.next();
        s.b = r.next();
        s.c = r.next();
        const int roll = r.below (100);
        if (roll < 12)
        {
            s.op = Op::setState;
            s.onHostThread = r.chance (50);
            // A large song is costly to check after every step: such a
            // sequence ends soon after it.
            const int size = (int) (s.a % 1000);
            if (size >= 996)
                left = std::min (left, 5);
            if (s.onHostThread && r.chance (40))
            {
                static constexpr Op alongside[] = { Op::openEditor, Op::closeEditor, Op::openClose, Op::command,
                                                    Op::gesture,    Op::undo,        Op::redo };
                s.alongside = alongside[r.below ((int) std::size (alongside))];
            }
        }
        else if (roll < 22)
        {
            s.op = Op::getState;
            s.onHostThread = r.chance (60);
            if (s.onHostThread && r.chance (50))
            {
                static constexpr Op alongside[] = { Op::openEditor, Op::closeEditor, Op::openClose, Op::command,
                                                    Op::gesture,    Op::undo,        Op::redo };
                s.alongside = alongside[r.below ((int) std::size (alongside))];
            }
        }
        else if (roll < 28)
            s.op = Op::openEditor;
        else if (roll < 34)
            s.op = Op::closeEditor;
        else if (roll < 37)
            s.op = Op::openClose;
        else if (roll < 55)
            s.op = Op::command;
        else if (roll < 67)
            s.op = Op::gesture;
        else if (roll < 73)
            s.op = Op::undo;
        else if (roll < 77)
            s.op = Op::redo;
        else if (roll < 80)
            s.op = Op::prepare;
        else if (roll < 87)
            s.op = Op::play;
        else if (roll < 92)
            s.op = Op::stop;
        else if (roll < 96)
            s.op = Op::seek;
        else
            s.op = Op::hostLoop;

        // What a run cannot do becomes something it can.
        auto replace = [&s] (bool (*cannot) (Op), Op instead)
        {
            if (cannot (s.op))
                s.op = instead;
            if (cannot (s.alongside))
                s.alongside = Op::none;
        };
        if (!can.commands)
            replace ([] (Op op) { return op == Op::command; }, Op::getState);
        if (!can.gestures)
            replace ([] (Op op) { return op == Op::gesture || op == Op::undo || op == Op::redo; }, Op::closeEditor);
        steps.push_back (s);
    }
    return steps;
}

//==============================================================================
// A song handed in: ours (from 0 to 100,000 notes), another plug-in's, or
// damaged bytes.
struct HandedIn
{
    juce::MemoryBlock block;
    std::optional<SongModel> ours; // what the block says when it is ours
};

inline std::vector<Control> randomControls (Random& r, int lengthQ, int count)
{
    std::vector<Control> controls;
    for (int i = 0; i < count; ++i)
    {
        const int tick = r.chance (20) ? 0 : r.below (lengthQ * 960);
        const int kind = r.below (4);
        if (kind == 0)
            controls.push_back ({ tick, "pitchBend", 0, r.between (-8192, 8191) });
        else if (kind == 1)
            controls.push_back ({ tick, "pressure", 0, r.below (128) });
        else
            controls.push_back ({ tick, "cc", r.chance (50) ? 64 : r.below (120), r.below (128) });
    }
    orderByTick (controls);
    return controls;
}

inline SongModel randomSong (Random& r, int notes, const juce::String& folder)
{
    SongModel s;
    s.numTracks = r.chance (10) ? r.between (1, 20) : r.between (4, MaxTracks);
    const int tracks = std::min (s.numTracks, MaxTracks);
    s.folder = folder;
    s.hostSync = r.chance (50);
    if (r.chance (30))
    {
        s.loopStart = r.below (40);
        s.loopEnd = s.loopStart + r.between (1, 8);
        s.loopOn = r.chance (50);
    }
    for (int t = 0; t < tracks; ++t)
        if (r.chance (10))
            s.tracks[(size_t) t] = { r.chance (60), r.chance (40) };
    const int clipCount = notes == 0 ? r.below (4) : std::clamp (notes / 40, 1, 5000);
    int next[MaxTracks] {};
    for (int i = 0; i < clipCount; ++i)
    {
        const int t = r.below (tracks);
        Clip c { t + 1, next[t] + r.below (3), r.between (1, 8), r.chance (10), {} };
        if (c.endQ() > LastQuarter)
            break;
        next[t] = c.endQ();
        s.clips.push_back (std::move (c));
    }
    for (int i = 0; i < notes && !s.clips.empty(); ++i)
    {
        auto& c = s.clips[(size_t) (i % (int) s.clips.size())];
        const int start = r.below (c.lengthQ * 960);
        c.notes.push_back ({ r.below (128), start, r.between (1, c.lengthQ * 960 - start), r.between (1, 127) });
    }
    // Controller events from a generator of their own, so that every other
    // draw (and so every kept sequence) stays as it was before clips had them.
    Random rc (s.clips.size() * 7919u + (uint64_t) notes);
    for (auto& c : s.clips)
        if (rc.chance (25))
            c.controls = randomControls (rc, c.lengthQ, rc.below (12));
    return s;
}

inline HandedIn handIn (uint32_t a, uint32_t b, const juce::String& folder)
{
    Random r (b);
    const int kind = (int) (a % 1000);
    if (kind < 60)
    {
        // Another plug-in's state: well-formed, another root.
        juce::XmlElement other ("SomeOtherPluginState");
        other.setAttribute ("value", r.between (0, 1000));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (other, block);
        return { block, std::nullopt };
    }
    if (kind < 110)
    {
        // Damaged: random bytes, a cut block of ours, or nothing at all.
        juce::MemoryBlock block;
        if (kind < 75)
            for (int i = r.below (64); i > 0; --i)
                block.append ("\x5a\x00\x21\x56" + r.below (4), 1);
        else if (kind < 100)
        {
            block = toBlock (randomSong (r, r.below (20), folder));
            // Cut inside the text: without only its closing zero byte the
            // block still holds the whole state.
            block.setSize ((size_t) r.below ((int) block.getSize() - 1));
        }
        return { block, std::nullopt };
    }
    // Mostly small songs, some of a few hundred notes, and now and then a
    // large one: 10,000 or 100,000 notes.
    int notes = r.below (30);
    if (kind >= 999)
        notes = 100000;
    else if (kind >= 996)
        notes = 10000;
    else if (kind >= 988)
        notes = 2000;
    else if (kind >= 850)
        notes = r.below (300);
    auto song = randomSong (r, notes, r.chance (70) ? folder : juce::String());
    return { toBlock (song), song };
}

//==============================================================================
// A user edit, decided against the song as it is.
struct Edit
{
    enum class Kind
    {
        none,
        addClip,
        removeClip,
        moveClip,
        muteClip,
        setNotes,
        addTrack,
        removeTrack,
        trackMute,
        trackSolo,
        loop,
        hostSync,
        drawClip, // with the mouse: a one-quarter clip
        drawNote, // with the mouse, in the piano roll of clip `target`
        setControls
    } kind = Kind::none;

    Clip target; // the clip edited (its track and start find it)
    Clip result; // the clip as the edit leaves it
    int track = 0;
    int loopStart = 0, loopEnd = 0;
    bool loopOn = false, sync = false;
    bool settingOnly = false; // outside the undo history

    std::string text() const
    {
        static constexpr const char* kinds[] = { "none",     "addClip",  "removeClip",  "moveClip",  "muteClip",
                                                 "setNotes", "addTrack", "removeTrack", "trackMute", "trackSolo",
                                                 "loop",     "hostSync", "drawClip",    "drawNote",  "setControls" };
        std::ostringstream os;
        os << kinds[(int) kind] << " t" << target.track << "@" << target.startQ << " -> t" << result.track << "@" << result.startQ << "+"
           << result.lengthQ << " track " << track;
        return os.str();
    }
};

inline std::vector<Note> randomNotes (Random& r, int lengthQ, int count)
{
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i)
    {
        const int start = r.below (lengthQ * 960);
        notes.push_back ({ r.below (128), start, r.between (1, lengthQ * 960 - start), r.between (1, 127) });
    }
    return notes;
}

// A command edit picked by `a`, placed by `b` and `c`.
inline Edit planCommand (const SongModel& s, uint32_t a, uint32_t b, uint32_t c)
{
    Random r (((uint64_t) b << 32) | c);
    Edit e;
    const int which = (int) (a % 12);
    const bool anyClip = !s.clips.empty();
    const Clip* target = anyClip ? &s.clips[(size_t) (b % s.clips.size())] : nullptr;
    if (target != nullptr)
        e.target = e.result = *target;
    switch (which)
    {
        case 0:
        case 1:
        {
            const int track = 1 + r.below (s.numTracks);
            const int length = r.between (1, 8);
            if (const auto start = s.freeStart (track, r.below (64), length))
            {
                e.kind = Edit::Kind::addClip;
                e.result = { track, *start, length, false, randomNotes (r, length, r.below (6)) };
            }
            break;
        }
        case 2:
            if (target != nullptr)
                e.kind = Edit::Kind::removeClip;
            break;
        case 3:
            if (target != nullptr)
            {
                const auto index = s.clipAt (target->track, target->startQ);
                const int track = 1 + r.below (s.numTracks);
                if (const auto start = s.freeStart (track, r.below (64), target->lengthQ, index))
                    if (track != target->track || *start != target->startQ)
                    {
                        e.kind = Edit::Kind::moveClip;
                        e.result.track = track;
                        e.result.startQ = *start;
                    }
            }
            break;
        case 4:
            if (target != nullptr)
            {
                e.kind = Edit::Kind::muteClip;
                e.result.muted = !target->muted;
            }
            break;
        case 5:
        case 6:
            if (target != nullptr)
            {
                // One in four of these edits sets the clip's controller
                // events (its notes staying) instead of its notes.
                if ((a / 12) % 4 == 3)
                {
                    e.kind = Edit::Kind::setControls;
                    e.result.controls = randomControls (r, target->lengthQ, r.below (6));
                    if (e.result.controls == target->controls)
                        e.kind = Edit::Kind::none;
                    break;
                }
                e.kind = Edit::Kind::setNotes;
                e.result.notes = randomNotes (r, target->lengthQ, r.below (8));
                auto before = target->notes, after = e.result.notes;
                std::sort (before.begin(), before.end());
                std::sort (after.begin(), after.end());
                if (before == after)
                    e.kind = Edit::Kind::none;
            }
            break;
        case 7:
            if (s.numTracks < MaxTracks)
                e.kind = Edit::Kind::addTrack;
            break;
        case 8:
            if (s.numTracks > 1)
                e.kind = Edit::Kind::removeTrack;
            break;
        case 9:
            e.kind = r.chance (50) ? Edit::Kind::trackMute : Edit::Kind::trackSolo;
            e.track = 1 + r.below (s.numTracks);
            break;
        case 10:
            e.kind = Edit::Kind::loop;
            e.settingOnly = true;
            if (r.chance (75))
            {
                e.loopStart = r.below (40);
                e.loopEnd = e.loopStart + r.between (1, 8);
                e.loopOn = r.chance (60);
            }
            break;
        default:
            e.kind = Edit::Kind::hostSync;
            e.settingOnly = true;
            e.sync = !s.hostSync;
            break;
    }
    return e;
}

//==============================================================================
// The reference model: the song the plug-in must hold, the undo history, and
// what the host must get back.
class Model
{
public:
    explicit Model (juce::String defaultFolderIn)
        : defaultFolder (std::move (defaultFolderIn))
    {
    }

    const SongModel& song() const { return current; }

    // Changes with every change of what the model expects, and differs
    // between copies that changed apart: a check may be skipped when neither
    // the block nor this has changed since it passed.
    uint64_t generation() const { return generationNumber; }

    // The host hands in a block.
    void handIn (const HandedIn& in)
    {
        if (in.ours)
        {
            current = *in.ours;
            // The window shows at least 4 tracks, at most 16.
            current.numTracks = std::clamp (current.numTracks, 4, MaxTracks);
        }
        else
        {
            // Not ours: an empty song that keeps the folder and host sync.
            current = SongModel { 4, {}, {}, 0, 0, false, current.hostSync, current.folder };
        }
        undoSteps.clear();
        redoSteps.clear();
        held = std::make_shared<const juce::MemoryBlock> (in.block);
        heldExact = true;
        heldForeign = !in.ours.has_value();
        anything = true;
        generationNumber = nextGeneration();
    }

    // An edit the user made. False when it changes nothing (then nothing happens).
    bool apply (const Edit& e)
    {
        auto next = current;
        switch (e.kind)
        {
            case Edit::Kind::none:
                return false;
            case Edit::Kind::addClip:
            case Edit::Kind::drawClip:
                next.clips.push_back (e.result);
                break;
            case Edit::Kind::removeClip:
            case Edit::Kind::moveClip:
            case Edit::Kind::muteClip:
            case Edit::Kind::setNotes:
            case Edit::Kind::setControls:
            case Edit::Kind::drawNote:
            {
                const auto index = next.clipAt (e.target.track, e.target.startQ);
                if (!index)
                    return false;
                if (e.kind == Edit::Kind::removeClip)
                    next.clips.erase (next.clips.begin() + (long) *index);
                else
                    next.clips[*index] = e.result;
                break;
            }
            case Edit::Kind::addTrack:
                if (next.numTracks >= MaxTracks)
                    return false;
                ++next.numTracks;
                break;
            case Edit::Kind::removeTrack:
            {
                if (next.numTracks <= 1)
                    return false;
                // The last track goes with its clips and its settings.
                const int last = next.numTracks--;
                next.clips.erase (std::remove_if (next.clips.begin(), next.clips.end(), [last] (const Clip& c) { return c.track == last; }),
                                  next.clips.end());
                next.tracks[(size_t) last - 1] = {};
                break;
            }
            case Edit::Kind::trackMute:
                next.tracks[(size_t) e.track - 1].muted = !next.tracks[(size_t) e.track - 1].muted;
                break;
            case Edit::Kind::trackSolo:
                next.tracks[(size_t) e.track - 1].soloed = !next.tracks[(size_t) e.track - 1].soloed;
                break;
            case Edit::Kind::loop:
                next.loopStart = e.loopStart;
                next.loopEnd = e.loopEnd;
                next.loopOn = e.loopOn;
                break;
            case Edit::Kind::hostSync:
                next.hostSync = e.sync;
                break;
        }
        if (sameSong (next, current))
            return false;
        if (!e.settingOnly)
        {
            undoSteps.push_back (current.undoable());
            if (undoSteps.size() > HistorySteps)
                undoSteps.erase (undoSteps.begin());
            redoSteps.clear();
        }
        current = std::move (next);
        changed();
        return true;
    }

    bool undo() { return travel (undoSteps, redoSteps); }
    bool redo() { return travel (redoSteps, undoSteps); }
    bool canUndo() const { return !undoSteps.empty(); }
    bool canRedo() const { return !redoSteps.empty(); }

    // A window closed. One that showed the song as it is writes it from then
    // on: a block of ours may come back as it was or written anew (the same
    // song, maybe other bytes), an empty block is nothing to keep, and
    // another plug-in's block stays until the user edits. One that had not
    // shown it yet (a state came in meanwhile) changes nothing.
    void editorClosed (bool showedLatest)
    {
        if (!showedLatest)
            return;
        generationNumber = nextGeneration();
        anything = true;
        if (held && held->isEmpty())
            changed();
        else if (!heldForeign)
            heldExact = false;
    }

    // The plug-in adopts the folder it used when a window closes: the state
    // names the folder the song names when it exists, else the default.
    juce::String folderWritten() const
    {
        if (juce::File::isAbsolutePath (current.folder) && juce::File (current.folder).isDirectory())
            return current.folder;
        return juce::File (defaultFolder).isDirectory() ? defaultFolder : juce::String();
    }

    // What a block says when it is a state of ours.
    static std::optional<SongModel> read (const juce::MemoryBlock& block)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        if (xml == nullptr || !xml->hasTagName (names::root))
            return std::nullopt;
        return fromXml (*xml);
    }

    // Why the block the host got is wrong, or nothing when it is right.
    // `parsed` is what read() makes of it, when the caller has it already.
    std::optional<std::string> check (const juce::MemoryBlock& got, const std::optional<SongModel>* parsed = nullptr) const
    {
        if (!anything)
        {
            if (got.getSize() == 0)
                return std::nullopt;
            return "a new plug-in with nothing handed in or made gave " + std::to_string (got.getSize()) + " bytes";
        }
        // The block handed in, as it came, is always right while it is held
        // (empty blocks are compared by size: comparing them would hand
        // memcmp null pointers). Until the user edits, another plug-in's
        // block must come back so, and so must one of ours until a window
        // that showed it closes; after that it may be written anew.
        if (held && got.getSize() == held->getSize() && (got.isEmpty() || got == *held))
            return std::nullopt;
        if (held && (heldExact || heldForeign))
            return std::string (heldForeign ? "a block not ours" : "a block of ours") + " was not handed back byte for byte (" +
                   std::to_string (got.getSize()) + " bytes for " + std::to_string (held->getSize()) + ")";
        const auto stored = parsed != nullptr ? *parsed : read (got);
        if (!stored)
            return std::string ("the state is not ours (") + std::to_string (got.getSize()) + " bytes)";
        auto expected = current;
        expected.folder = folderWritten();
        if (sameSong (*stored, expected) && stored->folder == expected.folder)
            return std::nullopt;
        return "the state holds\n  " + describe (stored->sorted()) + "\nwhere the song is\n  " + describe (expected.sorted());
    }

    static constexpr size_t HistorySteps = 200;

private:
    juce::String defaultFolder;
    SongModel current;
    std::vector<SongModel::Undoable> undoSteps, redoSteps;
    // Shared, not copied: copying an empty MemoryBlock into another hands
    // memcpy a null pointer.
    std::shared_ptr<const juce::MemoryBlock> held;
    bool heldExact = false, heldForeign = false;
    bool anything = false; // whether the host gets a state at all
    uint64_t generationNumber = nextGeneration();

    static uint64_t nextGeneration()
    {
        static std::atomic<uint64_t> counter { 0 };
        return ++counter;
    }

    static bool sameSong (const SongModel& a, const SongModel& b)
    {
        const auto x = a.sorted(), y = b.sorted();
        return x.numTracks == y.numTracks && x.clips == y.clips && x.tracks == y.tracks && x.hostSync == y.hostSync &&
               x.loopStart == y.loopStart && x.loopEnd == y.loopEnd && x.loopOn == y.loopOn;
    }

    // The song changed: what the host handed in is no longer what it gets.
    void changed()
    {
        generationNumber = nextGeneration();
        anything = true;
        held.reset();
        heldForeign = false;
    }

    bool travel (std::vector<SongModel::Undoable>& from, std::vector<SongModel::Undoable>& to)
    {
        if (from.empty())
            return false;
        to.push_back (current.undoable());
        current.restore (from.back());
        from.pop_back();
        changed();
        return true;
    }
};
} // namespace brevora::hostorder
