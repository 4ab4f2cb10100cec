/*
 * Checks the MIDI bytes made from a score, and the files they are stored in. Most tests take score
 * text through the parser and the writer, read the bytes back and compare the events as short
 * strings such as "960 off 1 60": tick, kind, channel, pitch. Correctness is checked from several
 * sides: events worked out by hand, a second plain conversion that must agree byte for byte,
 * JUCE's reader, and mido in a Python process. The file tests use a temporary folder and cover
 * naming, replacing and clean-up.
 */
#include "ScoreReference.h"
#include "ScoreTestSupport.h"
#include "score/ScoreMidiWriter.h"
#include "score/ScoreParser.h"

#include <gtest/gtest.h>

namespace brevora
{
namespace
{
    using test::block;
    using test::describeTracks;
    using Events = std::vector<std::string>;

    ParsedScore parse (const std::string& text) { return test::parseScoreText (text); }

    // A failed write is reported here but does not stop the test, since ASSERT cannot be used in a
    // function that returns a value. Scores that are meant to fail therefore call writeToMemory
    // themselves.
    juce::MemoryBlock convert (const ParsedScore& score)
    {
        juce::MemoryBlock bytes;
        const auto result = ScoreMidiWriter::writeToMemory (score, bytes);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return bytes;
    }

    // The whole way in one call: text, parsed score, bytes, and back to one list of event strings
    // for each track.
    std::vector<Events> tracksOf (const std::string& text) { return describeTracks (test::readMidi (convert (parse (text)))); }

    // Builds one line of cells: the first cell, then the given number of "-" cells, then the tail.
    // With 15 dashes the line fills a 4/4 bar of 1/16 cells, and the tail begins at cell 16, the
    // first one past the bar.
    std::string sixteenths (const char* first, int dashes, const char* tail = "")
    {
        std::string s = first;
        for (int i = 0; i < dashes; ++i)
            s += " -";
        return s + " " + tail;
    }

    // The score says tempo 96: the file carries it, and the meter, at its start.
    const Events workedExample = { "0 name Flauto",    "0 tempo 625000", "0 meter 4/4",      "0 on 1 72 100",
                                   "0 on 1 60 100",    "1920 off 1 72",  "1920 on 1 76 100", "3840 off 1 76",
                                   "3840 on 1 79 100", "3840 off 1 60",  "3840 on 1 55 100", "4800 off 1 79",
                                   "5760 on 1 67 100", "6720 off 1 55",  "7680 off 1 67",    "7680 end" };

    TEST (ScoreConversion, WorkedExampleGivesItsEventsInOrder)
    {
        // The expected ticks come from 960 per quarter and so 3840 for a 4/4 bar; tempo 96 is
        // 60000000 / 96 = 625000 microseconds per quarter. At tick 3840 the order is off 76, on
        // 79, off 60, on 55, so events on one tick are not simply sorted with the note-offs first.
        const auto bytes = convert (parse (test::exampleScore));
        const auto* data = static_cast<const uint8_t*> (bytes.getData());
        // MThd, length 6, format 1, one track, 960 ticks per quarter.
        const std::vector<uint8_t> header (data, data + 14);
        EXPECT_EQ (header, (std::vector<uint8_t> { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xc0 }));

        const auto tracks = describeTracks (test::readMidi (bytes));
        ASSERT_EQ (tracks.size(), 1u);
        EXPECT_EQ (tracks[0], workedExample);
    }

    // One instrument as score text and the events it must give. The texts state no tempo, so no
    // tempo or meter event is expected.
    struct ConversionCase
    {
        const char* what;
        std::string text;
        Events events; // the one track's events, track name first
    };

    // Bar n starts at tick n * 3840, a 1/4 cell is 960 ticks and a 1/16 cell 240. A line with too
    // many cells runs on into the next bar, while the next line still starts at its own bar: cell
    // 16 lies at 16 * 240 = 3840, and cell 19 ends D4 at 4560. In the case without length, D4
    // would start at cell 18, tick 4320, but E4 has already ended it at 3840. Bar 69905 starts at
    // 268435200, just within the 268435455 that a delta can hold.
    const std::vector<ConversionCase> conversionCases = {
        { "start bar 4: the first cell at tick 15360",
          block ("A", "1/4", 4, 5, { "|C4| - - -" }),
          { "0 name A", "15360 on 1 60 100", "19200 off 1 60", "19200 end" } },
        { "20 cells of 1/16: cells 16..19 fall on the next bar's first four cells",
          block ("A", "1/16", 0, 2, { sixteenths ("|C4|", 15, "|D4| - - _"), "voice: 2", sixteenths ("-", 15), "|E4| - - _" }, 2),
          { "0 name A",
            "0 on 1 60 100",
            "3840 off 1 60",
            "3840 on 1 62 100",
            "3840 on 1 64 100",
            "4560 off 1 62",
            "4560 off 1 64",
            "4560 end" } },
        { "a voice ending while a note sounds ends it at the end of its last bar",
          block ("A", "1/4", 0, 2, { "|C4| - - -", "- - - -" }),
          { "0 name A", "0 on 1 60 100", "7680 off 1 60", "7680 end" } },
        { "a last cell _ ends the note there",
          block ("A", "1/4", 0, 1, { "|C4| - - _" }),
          { "0 name A", "0 on 1 60 100", "2880 off 1 60", "2880 end" } },
        { "empty cells continue; only a cell's first word counts",
          block ("A", "1/4", 0, 2, { "|C4| _ |D4| ||", "|C4 E4 G4| - _ -" }),
          { "0 name A",
            "0 on 1 60 100",
            "960 off 1 60",
            "1920 on 1 62 100",
            "3840 off 1 62",
            "3840 on 1 60 100",
            "5760 off 1 60",
            "5760 end" } },
        { "two voices on one pitch: the second note-on ends the first note, whose own note-off is left out",
          block ("A", "1/4", 0, 1, { "|C4| - - -", "voice: 2", "- |C4| - -" }, 2),
          { "0 name A", "0 on 1 60 100", "960 off 1 60", "960 on 1 60 100", "3840 off 1 60", "3840 end" } },
        { "the later voice's note-off no longer cuts the note that took over",
          block ("A", "1/4", 0, 1, { "|C4| - _ _", "voice: 2", "- |C4| - -" }, 2),
          { "0 name A", "0 on 1 60 100", "960 off 1 60", "960 on 1 60 100", "3840 off 1 60", "3840 end" } },
        { "a voice that starts a pitch as another ends it keeps its note",
          block ("A", "1/4", 0, 1, { "_ |C4| - -", "voice: 2", "|C4| _ _ _" }, 2),
          { "0 name A", "0 on 1 60 100", "960 off 1 60", "960 on 1 60 100", "3840 off 1 60", "3840 end" } },
        { "a note started past the end of its bar and ended earlier by the next bar has no length and is left out",
          block ("A", "1/16", 0, 2, { sixteenths ("|C4|", 15, "- - |D4| -"), "|E4| - - -" }),
          { "0 name A", "0 on 1 60 100", "3840 on 1 64 100", "4320 off 1 60", "7680 off 1 64", "7680 end" } },
        { "so is a note started past the end of the voice's last bar",
          block ("A", "1/16", 0, 1, { sixteenths ("|C4|", 17, "|D4|") }),
          { "0 name A", "0 on 1 60 100", "4320 off 1 60", "4320 end" } },
        { "a negative start bar writes nothing before tick 0: earlier notes are dropped, a note across 0 starts at 0",
          block ("A", "1/4", -1, 1, { "|C4| - |D4| -", "- |E4| - -" }),
          { "0 name A", "0 on 1 62 100", "960 off 1 62", "960 on 1 64 100", "3840 off 1 64", "3840 end" } },
        { "a note ending exactly at tick 0 is dropped",
          block ("A", "1/4", -1, 1, { "- - |D4| -", "_ |E4| - -" }),
          { "0 name A", "960 on 1 64 100", "3840 off 1 64", "3840 end" } },
        { "the largest start bar whose first delta still fits",
          block ("A", "1/1", 69905, 69906, { "|C4|" }),
          { "0 name A", "268435200 on 1 60 100", "268439040 off 1 60", "268439040 end" } },
    };

    TEST (ScoreConversion, TableOfScores)
    {
        for (const auto& c : conversionCases)
        {
            SCOPED_TRACE (c.what);
            const auto tracks = tracksOf (c.text);
            // Stops before tracks[0] is read, which would be out of bounds if no track came back.
            ASSERT_EQ (tracks.size(), 1u);
            EXPECT_EQ (tracks[0], c.events);
        }
    }

    TEST (ScoreConversion, EveryNoteReadsBackWithItsOwnNoteOffAndNothingPrecedesTickZero)
    {
        // Read as the arrangement reads: JUCE's reader with matching note-offs.
        std::mt19937 rng (7);
        for (int i = 0; i < 300; ++i)
        {
            const auto score = test::randomParsedScore (rng);
            juce::MemoryBlock bytes;
            ASSERT_TRUE (ScoreMidiWriter::writeToMemory (score, bytes).wasOk());

            juce::MidiFile file;
            // The stream reads straight from the block without a copy, so bytes must outlive it.
            juce::MemoryInputStream in (bytes, false);
            ASSERT_TRUE (file.readFrom (in, true));
            // An instrument without notes counts too: each one gives a track.
            ASSERT_EQ (file.getNumTracks(), (int) score.instruments.size());
            for (int t = 0; t < file.getNumTracks(); ++t)
            {
                const auto* seq = file.getTrack (t);
                for (int e = 0; e < seq->getNumEvents(); ++e)
                {
                    const auto& m = seq->getEventPointer (e)->message;
                    ASSERT_GE (m.getTimeStamp(), 0.0);
                    if (!m.isNoteOn())
                        continue;
                    const int off = seq->getIndexOfMatchingKeyUp (e);
                    // JUCE returns -1 for a note-on without a matching note-off. Such a note would
                    // have no end when read into the arrangement.
                    ASSERT_GE (off, 0) << "random score " << i << ", track " << t << ", event " << e;
                    // Equal times pass here; only a note-off before its own note-on is wrong.
                    EXPECT_GE (seq->getEventTime (off), m.getTimeStamp());
                }
            }
        }
    }

    TEST (ScoreConversion, EmptyInstrumentsKeepTheirTracksAndChannelsWrapAfterSixteen)
    {
        std::string text = "total_bars: 1\n";
        // Instrument 2 has only rests. It comes early in the list, so a dropped track would shift
        // all those after it.
        for (int i = 1; i <= 17; ++i)
            text += block ("I" + std::to_string (i), "1/4", 0, 1, { i == 2 ? "_ _ _ _" : "|C4| - - -" });

        const auto tracks = tracksOf (text);
        ASSERT_EQ (tracks.size(), 17u);
        EXPECT_EQ (tracks[1], (Events { "0 name I2", "0 end" }));
        for (int i = 1; i <= 17; ++i)
        {
            if (i == 2)
                continue;
            // Channels go by the instrument's place in the score: 16 gets channel 16 and 17 starts
            // again at (17 - 1) % 16 + 1 = 1. The empty instrument 2 still uses up channel 2, so
            // instrument 3 is on channel 3.
            const auto channel = std::to_string ((i - 1) % 16 + 1);
            EXPECT_EQ (
                tracks[(size_t) i - 1],
                (Events { "0 name I" + std::to_string (i), "0 on " + channel + " 60 100", "3840 off " + channel + " 60", "3840 end" }));
        }
    }

    TEST (ScoreConversion, ScoresBeyondWhatAMidiFileHoldsFailAndSayWhy)
    {
        struct Case
        {
            const char* what;
            ParsedScore score;
            std::string error;
        };

        // One note held over 70000 lines of one whole-bar cell: 70000 * 3840 = 268800000 ticks
        // between its note-on and note-off, more than one delta can hold.
        std::string longNote = "instrument: A\ncell: 1/1\nstart_bar: 0\nend_bar: 70000\nvoices: 1\nvoice: 1\n|C4|\n";
        for (int i = 1; i < 70000; ++i)
            longNote += "-\n";

        // Built directly, without going through the parser. The track count in a MIDI header has
        // 16 bits, and 65536 is the first number that does not fit.
        ParsedScore tooManyTracks;
        tooManyTracks.instruments.resize (65536);

        // Two limits are at work: the tick itself, up to 2147483647, and the gap between two
        // events, up to 268435455, the largest number in four bytes of 7 bits. Bar 69906 starts at
        // 69906 * 3840 = 268439040 and breaks only the second. In the overflow case 2147483646 *
        // 3840 = 8246337200640 has to be worked out in more than 32 bits, or the message would
        // show a wrapped number. Instrument B has no voices, yet it is counted, so the message
        // names instrument 2.
        const std::vector<Case> cases = {
            { "a tick past 32 bits",
              parse (block ("A", "1/4", 600000, 600001, { "|C4|" })),
              "instrument 1 (\"A\") reaches tick 2304000000; a MIDI file holds times up to tick 2147483647" },
            { "a start bar whose ticks overflow 32-bit arithmetic",
              parse ("instrument: B\ncell: 1/4\nstart_bar: 0\nend_bar: 1\nvoices: 0\n" +
                     block ("A", "1/4", std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max(), { "|C4|" })),
              "instrument 2 (\"A\") reaches tick 8246337200640; a MIDI file holds times up to tick 2147483647" },
            { "a first delta past 28 bits",
              parse (block ("A", "1/1", 69906, 69907, { "|C4|" })),
              "instrument 1 (\"A\") has a gap of 268439040 ticks between two events; a MIDI file holds gaps up to 268435455 ticks" },
            { "a note longer than 28 bits of ticks",
              parse (longNote),
              "instrument 1 (\"A\") has a gap of 268800000 ticks between two events; a MIDI file holds gaps up to 268435455 ticks" },
            { "more tracks than the header can count",
              tooManyTracks,
              "the score has 65536 instruments; a MIDI file holds up to 65535 tracks" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            juce::MemoryBlock bytes;
            const auto result = ScoreMidiWriter::writeToMemory (c.score, bytes);
            EXPECT_EQ (result.getErrorMessage().toStdString(), c.error);
            // A refused score leaves the block empty, so no half-written data can be stored by
            // mistake.
            EXPECT_EQ (bytes.getSize(), 0u);
        }
    }

    // Scores come from two sources, since they reach different shapes: parsed scores made
    // directly, and random text that has to pass the parser first. Both loops draw from one
    // generator, so changing the count of the first loop also changes the texts of the second.
    TEST (ScoreConversion, MatchesThePlainConversionByteForByte)
    {
        std::mt19937 rng (1234);
        for (int i = 0; i < 400; ++i)
        {
            const auto score = test::randomParsedScore (rng);
            juce::MemoryBlock ours;
            ASSERT_TRUE (ScoreMidiWriter::writeToMemory (score, ours).wasOk());
            ASSERT_EQ (ours, reference::convertToBytes (score)) << "random score " << i;
        }

        for (int i = 0; i < 1000; ++i)
        {
            const auto text = juce::String (test::randomScoreText (rng));
            ParsedScore score;
            // Random text may be no valid score. Such texts are skipped and do not count as
            // failures.
            if (!ScoreParser().parseScore (text, score))
                continue;
            juce::MemoryBlock ours;
            ASSERT_TRUE (ScoreMidiWriter::writeToMemory (score, ours).wasOk());
            ASSERT_EQ (ours, reference::convertToBytes (score)) << text;
        }
    }

    //==========================================================================
    struct TemporaryFolder
    {
        juce::File folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brevora_score_test", "", false);
        TemporaryFolder() { folder.createDirectory(); }
        ~TemporaryFolder() { folder.deleteRecursively(); }

        // Lists the files directly in the folder. The result is sorted because a directory listing
        // has no fixed order, and a temporary file left behind would show up as an extra name.
        std::vector<std::string> names() const
        {
            std::vector<std::string> result;
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
                result.push_back (f.getFileName().toStdString());
            std::sort (result.begin(), result.end());
            return result;
        }
    };

    TEST (ScoreConversion, CreatesTimeStampedFilesThroughATemporarySibling)
    {
        TemporaryFolder temp;
        const auto score = parse (test::exampleScore);
        // A fixed time makes the file names predictable. Both calls get the same one, so the
        // second finds its name taken and moves on by a millisecond, from 123 to 124.
        const auto now = juce::Time (1765000000123);

        const auto first = ScoreMidiWriter::createScoreMidiFile (score, nullptr, temp.folder, now);
        const auto second = ScoreMidiWriter::createScoreMidiFile (score, nullptr, temp.folder, now);

        EXPECT_EQ (first.getFileName(), "parsed_score_1765000000123.mid");
        EXPECT_EQ (second.getFileName(), "parsed_score_1765000000124.mid"); // same millisecond, still a new file
        // The exact list also shows that no temporary sibling is left once the files are in place.
        EXPECT_EQ (temp.names(), (std::vector<std::string> { "parsed_score_1765000000123.mid", "parsed_score_1765000000124.mid" }));

        juce::MemoryBlock expected, written;
        ScoreMidiWriter::writeToMemory (score, expected);
        first.loadFileAsData (written);
        EXPECT_EQ (written, expected);
    }

    TEST (ScoreConversion, AScoreThatCannotBeStoredLeavesNoFile)
    {
        TemporaryFolder temp;
        juce::String why;
        // The reason comes back through the second argument, which the other tests pass as
        // nullptr.
        const auto file = ScoreMidiWriter::createScoreMidiFile (parse (block ("A", "1/4", 600000, 600001, { "|C4|" })), &why, temp.folder);
        EXPECT_FALSE (file.existsAsFile());
        EXPECT_TRUE (why.contains ("reaches tick 2304000000"));
        EXPECT_TRUE (temp.names().empty());

        // Writing to a chosen file replaces it whole, or not at all.
        const auto target = temp.folder.getChildFile ("out.mid");
        target.replaceWithText ("previous");
        // The target already exists and must keep its old content when the score is refused, so it
        // may not be opened for writing before the bytes are known to be good.
        EXPECT_FALSE (ScoreMidiWriter::writeMidiFile (parse (block ("A", "1/4", 600000, 600001, { "|C4|" })), target));
        EXPECT_EQ (target.loadFileAsString(), "previous");
        EXPECT_TRUE (ScoreMidiWriter::writeMidiFile (parse (test::exampleScore), target));
        EXPECT_EQ (describeTracks (test::readMidi (
                       [&]
                       {
                           juce::MemoryBlock b;
                           target.loadFileAsData (b);
                           return b;
                       }()))[0],
                   workedExample);
        // Neither the failed write nor the successful one leaves another file beside the target.
        EXPECT_EQ (temp.names(), (std::vector<std::string> { "out.mid" }));
    }

    TEST (ScoreConversion, RemovesDayOldScoreFilesButTheNewest)
    {
        TemporaryFolder temp;
        const auto now = juce::Time::getCurrentTime();
        // The time is set after the text is written, because writing would set it to the present
        // again.
        const auto make = [&] (const juce::String& name, double hoursAgo)
        {
            const auto f = temp.folder.getChildFile (name);
            f.replaceWithText ("x");
            f.setLastModificationTime (now - juce::RelativeTime::hours (hoursAgo));
        };
        make ("parsed_score_1.mid", 72);
        make ("parsed_score_2.mid", 48); // the newest of the old ones, but not the newest file
        make ("parsed_score_3.mid", 20);
        make ("parsed_score_4.txt", 72);
        make ("other.mid", 72);

        // Files 1 and 2 are over a day old and go, while 3 is 20 hours old and stays. The other
        // two are old as well but are kept: one has another extension, the other lacks the
        // parsed_score_ prefix.
        ScoreMidiWriter::removeOldScoreFiles (temp.folder, now);
        EXPECT_EQ (temp.names(), (std::vector<std::string> { "other.mid", "parsed_score_3.mid", "parsed_score_4.txt" }));

        // When every score file is old, the newest stays.
        make ("parsed_score_3.mid", 30);
        // Now 3 is 30 hours old and 5 is 40, so both are past a day. File 3 is the newer and
        // stays, and 5 goes.
        make ("parsed_score_5.mid", 40);
        ScoreMidiWriter::removeOldScoreFiles (temp.folder, now);
        EXPECT_EQ (temp.names(), (std::vector<std::string> { "other.mid", "parsed_score_3.mid", "parsed_score_4.txt" }));

        // A conversion cleans up before it writes.
        make ("parsed_score_6.mid", 25);
        // The result depends on the order. Before the write, 6 is the newest at 25 hours and
        // stays, while 3 at 30 hours goes. Cleaning up after the write would make the new file the
        // newest, and 6 would go as well. The new name sorts before parsed_score_4.txt because its
        // millisecond count starts with 1.
        const auto written = ScoreMidiWriter::createScoreMidiFile (parse (test::exampleScore), nullptr, temp.folder, now);
        EXPECT_EQ (
            temp.names(),
            (std::vector<std::string> { "other.mid", written.getFileName().toStdString(), "parsed_score_4.txt", "parsed_score_6.mid" }));
    }

    //==========================================================================
    // An independent reader: Debian's python3-mido, strict about chunk
    // lengths and status bytes. Prints every event in file order.
    const char* const midoDump = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1], charset='utf-8')
assert f.type == 1 and f.ticks_per_beat == 960, (f.type, f.ticks_per_beat)
out = []
for track in f.tracks:
    t = 0
    out.append('track')
    for m in track:
        t += m.time
        if m.type == 'track_name': out.append('%d name %s' % (t, m.name))
        elif m.type == 'note_on' and m.velocity > 0: out.append('%d on %d %d %d' % (t, m.channel + 1, m.note, m.velocity))
        elif m.type in ('note_on', 'note_off'): out.append('%d off %d %d' % (t, m.channel + 1, m.note))
        elif m.type == 'end_of_track': out.append('%d end' % t)
        elif m.type == 'set_tempo': out.append('%d tempo %d' % (t, m.tempo))
        elif m.type == 'time_signature': out.append('%d meter %d/%d' % (t, m.numerator, m.denominator))
        else: out.append('%d other' % t)
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";

    // Runs the script above on a file and turns its output into the same lists that describeTracks
    // gives, so the two can be compared directly. The script adds up the delta times, counts
    // channels from 1 and shows a note-on with velocity 0 as an off. On failure the test is marked
    // as failed and an empty list returned.
    std::vector<Events> readWithMido (const juce::File& file)
    {
        juce::ChildProcess python;
        if (!python.start (juce::StringArray { "/usr/bin/python3", "-c", midoDump, file.getFullPathName() }))
        {
            ADD_FAILURE() << "/usr/bin/python3 does not start";
            return {};
        }
        // Read before waiting: a child whose output pipe is full would block and never finish. The
        // output includes standard error, so a Python traceback ends up in the failure message.
        const auto output = python.readAllProcessOutput();
        python.waitForProcessToFinish (30000);
        // An assert in the script or an exception from mido ends Python with a code other than 0.
        if (python.getExitCode() != 0)
        {
            ADD_FAILURE() << "mido could not read " << file.getFullPathName() << ":\n" << output;
            return {};
        }

        std::vector<Events> tracks;
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            // Each "track" line opens a new list and the lines after it go into that list. Event
            // lines start with a tick, so they cannot be taken for this marker.
            if (line == "track")
                tracks.emplace_back();
            else if (!tracks.empty())
                tracks.back().push_back (line.toStdString());
        }
        return tracks;
    }

    juce::File examplesFolder() { return juce::File (BREVORA_EXAMPLES_DIR); }

    TEST (ScoreConversion, ExamplesConvertAndReadTheSameInMido)
    {
        TemporaryFolder temp;
        const auto examples = examplesFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
        ASSERT_FALSE (examples.isEmpty());

        for (const auto& example : examples)
        {
            SCOPED_TRACE (example.getFileName());
            // Kept as a variable, unlike in the other tests, so that it can be asked for the
            // reason when an example does not parse.
            ScoreParser parser;
            ParsedScore score;
            ASSERT_TRUE (parser.parseScore (example.loadFileAsString(), score)) << parser.getFailure().describe();

            const auto file = temp.folder.getChildFile (example.getFileNameWithoutExtension() + ".mid");
            ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (score, file));

            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            // The file must equal the second conversion byte for byte, so the two readers below
            // work on content that is already confirmed.
            EXPECT_EQ (bytes, reference::convertToBytes (score));

            const auto juceTracks = describeTracks (test::readMidi (bytes));
            EXPECT_EQ (juceTracks.size(), score.instruments.size());
            // Two separate readers have to see the same events in the same order; a slip in one of
            // them would show up as a difference.
            EXPECT_EQ (readWithMido (file), juceTracks);
        }
    }

    TEST (ScoreConversion, MidoReadsTheWorkedExampleAndTheGuardedCases)
    {
        TemporaryFolder temp;
        // One file name for all the cases: each write replaces the file whole, so nothing of a
        // longer earlier one may remain for mido to read.
        const auto file = temp.folder.getChildFile ("example.mid");
        ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (parse (test::exampleScore), file));
        EXPECT_EQ (readWithMido (file), std::vector<Events> { workedExample });

        // Zero-length notes, a note across tick 0, a non-ASCII track name.
        for (const auto& c : conversionCases)
        {
            SCOPED_TRACE (c.what);
            ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (parse (c.text), file));
            EXPECT_EQ (readWithMido (file), std::vector<Events> { c.events });
        }
        // The name holds characters outside ASCII. The script decodes names as UTF-8 and prints
        // UTF-8, so a name stored in another encoding would fail or come back changed.
        ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (parse (block ("Flûte à bec", "1/4", 0, 1, { "|C4|" })), file));
        EXPECT_EQ (readWithMido (file), (std::vector<Events> { { "0 name Flûte à bec", "0 on 1 60 100", "3840 off 1 60", "3840 end" } }));
    }
} // namespace
} // namespace brevora
