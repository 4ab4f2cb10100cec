/*
 * Turns queued input into notes and controller events and writes them into clips of the song.
 * take() sorts the items by kind: notes wait in `held` until something ends them, then join the
 * controllers in the pending lists, while step input goes to the chord gatherer instead. commit()
 * reads the current arrangement, lets a Placement find or make a clip for each pending event on
 * copies of the clip records, and performs the result as one edit. Pending events are cleared only
 * once that has succeeded. Apart from a stop, take() leaves committing to its caller.
 */
#include "engine/TakeRecorder.h"

#include <algorithm>
#include <cmath>

namespace brevora
{
namespace
{
    // Where recorded events go in one arrangement: the clips of each track as
    // spans, grown and added to as events are placed.
    class Placement
    {
    public:
        // Holds references only, so the arrangement and the set of take clips must outlive it. It
        // works for one attempt at a commit.
        Placement (Song& s, const Arrangement& a, const std::set<uint64_t>& own)
            : song (s)
            , arrangement (a)
            , takeClips (own)
        {
        }

        // The clip an event at `tick` (ending at endTick) goes into, or none.
        ClipRecord* place (int track, int64_t tick, int64_t endTick)
        {
            // Ticks count from the song's start and the end is exclusive: an event exactly at the
            // timeline's end has no place.
            if (tick < 0 || tick >= (int64_t) maxQuarters * TicksPerQuarter || track < 1 || track > arrangement.numTracks)
                return nullptr;
            auto& spans = spansOf (track);
            const auto covering =
                std::find_if (spans.begin(),
                              spans.end(),
                              [tick] (const Span& s)
                              { return (int64_t) s.startQ * TicksPerQuarter <= tick && tick < (int64_t) s.endQ * TicksPerQuarter; });
            Span* span = covering != spans.end() ? &*covering : nullptr;
            if (span == nullptr)
                span = makeRoom (track, spans, tick);
            if (span == nullptr)
                return nullptr;
            // Only the take's own clips change their length. A note that starts in another clip
            // and ends past it leaves that clip's bounds as they are.
            if (span->own)
                grow (spans, *span, endTick);
            return &record (*span);
        }

        bool isEmpty() const noexcept { return touched.empty(); }
        const std::vector<uint64_t>& newClips() const noexcept { return created; }
        void putInto (SongEdit& edit) const
        {
            for (const auto id : touched)
                edit.put (id, changed.at (id));
        }
        size_t clipsAdded() const noexcept { return created.size(); }

    private:
        // A clip's bounds in whole quarters, with the end exclusive. They are the working values
        // while placing; record() copies them into the clip's record.
        struct Span
        {
            int startQ = 0, endQ = 0;
            uint64_t id = 0;
            bool own = false;
        };

        Song& song;
        const Arrangement& arrangement;
        const std::set<uint64_t>& takeClips;
        // Clips lie within the whole quarters of the song's 999 bars.
        const int maxQuarters = arrangement.settings.timing.maxTimelineQuarters();

        const SongTiming& timing() const noexcept { return arrangement.settings.timing; }
        std::map<int, std::vector<Span>> tracks;
        // Edited copies by clip id; the arrangement itself stays untouched. A map's elements do
        // not move when others are added, so the references record() hands out stay valid.
        std::map<uint64_t, ClipRecord> changed;
        std::vector<uint64_t> touched, created;

        std::vector<Span>& spansOf (int track)
        {
            // Built once per track and then kept, because the spans grown and added here are not
            // in the arrangement yet.
            if (const auto it = tracks.find (track); it != tracks.end())
                return it->second;
            auto& spans = tracks[track];
            for (const auto& c : arrangement.clips)
                if (c->record.track == track)
                    spans.push_back ({ c->record.startQ, c->record.startQ + c->record.lengthQ, c->id, takeClips.count (c->id) != 0 });
            std::sort (spans.begin(), spans.end(), [] (const Span& a, const Span& b) { return a.startQ < b.startQ; });
            return spans;
        }

        ClipRecord& record (const Span& span)
        {
            auto it = changed.find (span.id);
            // A clip made by makeRoom is in `changed` already, so the arrangement is searched only
            // for clips it really holds.
            if (it == changed.end())
            {
                it = changed.emplace (span.id, arrangement.find (span.id)->record).first;
                touched.push_back (span.id);
            }
            // Written on each call, since the span may have grown since the last one.
            it->second.startQ = span.startQ;
            it->second.lengthQ = span.endQ - span.startQ;
            return it->second;
        }

        // Where the next clip on the track starts after `tick`, or the timeline's end.
        int limitAfter (const std::vector<Span>& spans, int64_t tick) const
        {
            int limit = maxQuarters;
            for (const auto& s : spans)
                if ((int64_t) s.startQ * TicksPerQuarter > tick)
                    limit = std::min (limit, s.startQ);
            return limit;
        }

        // The first whole quarter at or after the end of tick's bar (clips lie
        // on whole quarters; in 7/8 every other bar ends inside one).
        int barEndAfter (int64_t tick) const { return timing().firstQuarterOfBar (timing().barAtTick (tick) + 1); }

        // No clip covers `tick`: the take's clip just before it grows to the
        // end of tick's bar, or a new one starts at that bar (after the clip
        // before it) and ends there, never reaching into the next clip.
        Span* makeRoom (int track, std::vector<Span>& spans, int64_t tick)
        {
            // The clip with the latest end at or before the tick. New spans are added at the back,
            // so the list may be out of order and is searched whole.
            Span* before = nullptr;
            for (auto& s : spans)
                if ((int64_t) s.endQ * TicksPerQuarter <= tick && (before == nullptr || s.endQ > before->endQ))
                    before = &s;
            const int end = std::min (barEndAfter (tick), limitAfter (spans, tick));
            if (before != nullptr && before->own)
            {
                // The gap is taken in as well: in 4/4, a clip ending at quarter 8 and an event at
                // quarter 17 give a clip that ends at 20, if no other clip starts before that.
                before->endQ = end;
                return before;
            }
            // Clips made in this attempt are not in the arrangement yet and have to be counted
            // too.
            if (arrangement.clips.size() + created.size() >= (size_t) MaxArrangementClips)
                return nullptr;
            // The division rounds down to a whole quarter: a bar of 7/8 starting at quarter 3.5
            // gives 3. The clip before may reach past that, so the later of the two is the start.
            const int barStart = (int) (timing().barStartTick (timing().barAtTick (tick)) / TicksPerQuarter);
            const int start = std::max (barStart, before != nullptr ? before->endQ : 0);
            const auto id = song.newClipId();
            ClipRecord clip;
            clip.track = track;
            clip.startQ = start;
            clip.lengthQ = end - start;
            changed.emplace (id, clip);
            touched.push_back (id);
            created.push_back (id);
            spans.push_back ({ start, end, id, true });
            // Points into the vector, so it holds only until the next span is added to this track.
            return &spans.back();
        }

        // The take's own clip reaches, bar by bar, past the end of what it holds.
        void grow (const std::vector<Span>& spans, Span& span, int64_t endTick) const
        {
            if (endTick <= (int64_t) span.endQ * TicksPerQuarter)
                return;
            // The last tick inside the note decides the bar, so that a note ending exactly on a
            // bar line does not open the next bar.
            const int wanted = barEndAfter (endTick - 1);
            // One tick before the span's end, so that a clip starting right at that end counts as
            // the next one and stops the growth.
            span.endQ = std::max (span.endQ, std::min (wanted, limitAfter (spans, (int64_t) span.endQ * TicksPerQuarter - 1)));
        }
    };
} // namespace

TakeRecorder::TakeRecorder (Song& s)
    : song (s)
{
}

int64_t TakeRecorder::tickOf (double positionQ) noexcept { return (int64_t) std::llround (positionQ * TicksPerQuarter); }

// Does nothing while a take is open. Otherwise the new key sets this take's commits apart from
// those of the take before, and no earlier clip counts as its own.
void TakeRecorder::open()
{
    if (takeOpen)
        return;
    takeOpen = true;
    takeKey = nextTakeKey++;
    takeClips.clear();
}

void TakeRecorder::endHeld (int64_t tick, int track)
{
    for (auto& channel : held)
        for (size_t pitch = 0; pitch < channel.size() && numHeld > 0; ++pitch)
            if (auto& h = channel[pitch]; h.down && (track == 0 || h.track == track))
            {
                // The tick may lie before the note's start, as after a jump back: a note begun at
                // tick 960 and ended at 480 gets the end 960. commit() then makes it one tick
                // long.
                notes.push_back ({ h.track, h.startTick, std::max (tick, h.startTick), (int) pitch, h.velocity });
                h.down = false;
                --numHeld;
            }
}

void TakeRecorder::take (const std::vector<RecordedInput>& items, double nowSeconds)
{
    for (const auto& item : items)
    {
        switch (item.kind)
        {
            case RecordedInput::Kind::start:
                open();
                break;
            case RecordedInput::Kind::jump:
                // The take stays open across a jump; only the held notes end.
                endHeld (tickOf (item.positionQ));
                break;
            case RecordedInput::Kind::disarm:
                // A track no longer armed records nothing more: what it holds ends here.
                endHeld (tickOf (item.positionQ), item.track);
                break;
            case RecordedInput::Kind::stop:
                // The take is in the song at once, and ends.
                endHeld (tickOf (item.positionQ));
                // Held notes must have ended before this, as commit() sees finished notes only,
                // and the take's clips may be forgotten only afterwards, as it needs them to know
                // which may grow.
                commit (nowSeconds, true);
                takeOpen = false;
                takeClips.clear();
                break;
            case RecordedInput::Kind::event:
                // An event that comes without a start opens a take by itself.
                open();
                event (item);
                break;
            case RecordedInput::Kind::step:
                if (auto chord = chords.add (item, nowSeconds))
                    readyChords.push_back (std::move (*chord));
                break;
        }
    }
    // Asked after all items are in, so that notes already queued can still join their chord.
    if (auto chord = chords.due (nowSeconds))
        readyChords.push_back (std::move (*chord));
}

void TakeRecorder::event (const RecordedInput& item)
{
    const int channel = item.bytes[0] & 0x0f;
    const int type = item.bytes[0] & 0xf0;
    const auto tick = tickOf (item.positionQ);
    const int track = item.track;
    const int pitch = item.bytes[1] & 0x7f;
    // In MIDI a note-on with velocity 0 is a note-off.
    const bool noteOn = type == 0x90 && item.bytes[2] > 0;
    if (type == 0x80 || type == 0x90)
    {
        // A key struck again while held ends the earlier note there.
        auto& h = held[(size_t) channel][(size_t) pitch];
        // Note-offs and repeated note-ons both end the held note, on the track it began on. A
        // note-off for a key no longer held, for example after a jump, records nothing.
        if (h.down)
        {
            notes.push_back ({ h.track, h.startTick, std::max (tick, h.startTick), pitch, h.velocity });
            h.down = false;
            --numHeld;
        }
        if (noteOn)
        {
            h = { true, track, tick, item.bytes[2] & 0x7f };
            ++numHeld;
        }
        return;
    }
    // The tick stays 0 here; commit() sets it once the clip is known. Pitch bend comes low seven
    // bits first and is stored around zero: bytes 0 and 64 give 8192 - 8192 = 0. Other message
    // types are not recorded.
    ControlEvent e;
    if (type == 0xb0)
        e = { 0, ControlType::controlChange, item.bytes[1] & 0x7f, item.bytes[2] & 0x7f };
    else if (type == 0xe0)
        e = { 0, ControlType::pitchBend, 0, ((item.bytes[1] & 0x7f) | ((item.bytes[2] & 0x7f) << 7)) - 8192 };
    else if (type == 0xd0)
        e = { 0, ControlType::channelPressure, 0, item.bytes[1] & 0x7f };
    else
        return;
    controls.push_back ({ track, tick, e });
}

void TakeRecorder::commit (double nowSeconds, bool force)
{
    // A take that has grown large costs more to commit: commits then come
    // less often, so that they never take more than a small part of the
    // thread's time.
    const bool due = force || nowSeconds - lastCommit >= std::max (CommitSeconds, 10.0 * lastCommitCost);
    // The pending events simply wait. After a commit that took 0.05 seconds the next is due after
    // 0.5; after one of 0.01 the least time of 0.2 applies.
    if (!due)
        return;
    const auto began = juce::Time::getMillisecondCounterHiRes();
    if (!notes.empty() || !controls.empty())
    {
        // Notes are listed in the order they ended, so a long one can follow others that started
        // after it. By start, a new clip begins at the bar of the earliest note. Equal starts keep
        // their order.
        std::stable_sort (
            notes.begin(), notes.end(), [] (const RecordedNote& a, const RecordedNote& b) { return a.startTick < b.startTick; });
        // Tried again only when the song moved on between reading and writing.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            // Read afresh for each attempt, with a new Placement, so that nothing worked out on an
            // outdated arrangement is carried over.
            const auto a = song.get();
            Placement placement (song, *a, takeClips);
            auto noteRoom = (int64_t) MaxArrangementNotes - (int64_t) a->noteCount();
            auto controlRoom = (int64_t) MaxArrangementControls - (int64_t) a->controlCount();
            // Counted per attempt and added to `dropped` only on success, so that a retry does not
            // count an event twice.
            uint32_t lost = 0;
            for (const auto& n : notes)
            {
                auto* clip = noteRoom > 0 ? placement.place (n.track, n.startTick, n.endTick) : nullptr;
                if (clip == nullptr)
                {
                    ++lost;
                    continue;
                }
                // Notes in a clip are timed from the clip's start: one at quarter 17.5 in a clip
                // starting at 16 is stored at 1.5 quarters, in ticks.
                const auto start = n.startTick - (int64_t) clip->startQ * TicksPerQuarter;
                clip->notes.push_back ({ n.pitch, (int32_t) start, (int32_t) std::max<int64_t> (1, n.endTick - n.startTick), n.velocity });
                --noteRoom;
            }
            for (const auto& c : controls)
            {
                // With its end equal to its start, a controller event never makes the clip that
                // covers it grow.
                auto* clip = controlRoom > 0 ? placement.place (c.track, c.tick, c.tick) : nullptr;
                if (clip == nullptr)
                {
                    ++lost;
                    continue;
                }
                auto e = c.event;
                e.tick = (int32_t) (c.tick - (int64_t) clip->startQ * TicksPerQuarter);
                // Goes in after events at the same tick, which keeps them in the order they were
                // played.
                const auto at = std::upper_bound (clip->controls.begin(),
                                                  clip->controls.end(),
                                                  e,
                                                  [] (const ControlEvent& x, const ControlEvent& y) { return x.tick < y.tick; });
                clip->controls.insert (at, e);
                --controlRoom;
            }

            SongEdit edit;
            edit.name = UndoName;
            // The version the placement was worked out on, and the key that is the same for all of
            // the take's commits.
            edit.baseVersion = a->version;
            edit.amendKey = takeKey;
            placement.putInto (edit);
            // When no event found a place there is nothing to perform, but the events still count
            // as dropped and are cleared. If all three attempts fail, they stay for the next
            // commit.
            if (placement.isEmpty() || song.perform (edit))
            {
                // Only clips that made it into the song become the take's own.
                takeClips.insert (placement.newClips().begin(), placement.newClips().end());
                dropped += lost;
                notes.clear();
                controls.clear();
                break;
            }
        }
    }
    lastCommit = nowSeconds;
    lastCommitCost = (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
}

// Unlike a stop, this throws pending and held notes away without a commit, gathered step chords
// included. The count of dropped events stays.
void TakeRecorder::abandon()
{
    held = {};
    numHeld = 0;
    notes.clear();
    controls.clear();
    chords.clear();
    readyChords.clear();
    takeOpen = false;
    takeClips.clear();
}
} // namespace brevora
