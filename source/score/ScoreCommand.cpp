/*
 * Runs the command line in both directions: score text to a MIDI file, or a MIDI file to score
 * text. run() reads the arguments, then either passes the file to writeScore() or decodes, parses
 * and writes the score itself. A step that fails prints its error and returns at once, so later
 * steps rely on the earlier ones having succeeded. Results go to out, while errors, warnings and
 * notes go to err; warnings and notes alone leave the exit code at ExitOk.
 */
#include "score/ScoreCommand.h"

#include "engine/Instruments.h"

#include "engine/AtomicFile.h"
#include "midifiles/ArrangementFit.h"
#include "midifiles/MidiClipReader.h"
#include "score/ScoreClips.h"
#include "score/ScoreTextWriter.h"

#include "score/ScoreMidiWriter.h"
#include "score/ScoreParser.h"
#include "score/ScoreReport.h"

namespace brevora::ScoreCommand
{
namespace
{
    // Streams a juce::String as its UTF-8 bytes, for the messages below.
    std::ostream& operator<< (std::ostream& os, const juce::String& s) { return os << s.toStdString(); }
} // namespace

const char* usage()
{
    return "Usage: brevora-score <score.txt> [-o out.mid] [--clips]\n"
           "       brevora-score --to-score <file.mid> [-o out.txt]\n"
           "  Converts a score text to a Standard MIDI File, by default <score>.mid next to it.\n"
           "  -o out.mid  write the MIDI file here instead\n"
           "  --clips     also print the clips the arrangement would receive\n"
           "  --to-score  the other way: write a MIDI file as score text, to standard output\n"
           "              or to the file -o names\n";
}

namespace
{
    // The file's track names (its first name meta event per track; for a file
    // read one clip a channel, the instrument each channel selects, or the
    // track's name when it gave `clips` one clip) and its
    // first tempo and meter, as the song would take them, for the score's
    // instruments and header. What the header cannot say (later tempos and
    // meters) goes to `lost`.
    void readNamesAndTiming (const juce::MidiFile& midi,
                             int format,
                             const std::vector<ClipData>& clips,
                             juce::StringArray& names,
                             SongTiming& timing,
                             juce::StringArray& lost)
    {
        struct Change
        {
            double tick;
            juce::MidiMessage message;
        };
        std::vector<Change> changes;
        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            juce::String name;
            for (const auto* holder : *midi.getTrack (t))
            {
                const auto& m = holder->message;
                // A name that is blank after trimming leaves the place open for a later name event
                // of the same track.
                if (name.isEmpty() && m.isTrackNameEvent())
                    name = m.getTextFromTextMetaEvent().trim();
                // A tempo of zero seconds a quarter is left out, because 60 is divided by this
                // length further down.
                if ((m.isTempoMetaEvent() && m.getTempoSecondsPerQuarterNote() > 0.0) || m.isTimeSignatureMetaEvent())
                    changes.push_back ({ m.getTimeStamp(), m });
            }
            // One entry is added for every track, even an empty one, so that the index of a name
            // stays the index of its track.
            names.add (name.upToFirstOccurrenceOf ("\n", false, false));
        }
        // With the clips split by channel, the names per file track no longer match the clips'
        // tracks, so the list is built anew. The track's own name is saved first, since clearing
        // the list would lose it.
        if (const int split = MidiClipReader::channelSplitTrack (midi, format); split >= 0)
        {
            const auto trackName = names[split];
            names.clear();
            for (const int id : MidiClipReader::instrumentsOf (midi, format))
                names.add (id > 0 ? Instruments::nameOf (id) : "");
            // A track that gave one clip (a file of one instrument, or Save
            // MIDI's of one track) names it, as every track names its own.
            if (clips.size() == 1 && trackName.isNotEmpty())
                names.set (clips.front().track - 1, trackName);
        }

        // Set before the changes are looked at: both the header texts they are compared with and
        // the bar numbers in the messages come from it.
        timing = MidiClipReader::timingOf (midi).songTiming();
        const auto tempo = SongTiming::tempoText (timing.firstTempo());
        const auto meter = timing.firstMeter().toString();

        // The changes were gathered track by track, so they need sorting into time order before
        // repeats can be told from real changes. Those on the same tick stay in track order.
        std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.tick < b.tick; });
        // JUCE gives a negative time format for files timed in SMPTE frames, which have no ticks
        // per quarter; 480 then stands in and keeps the division below valid.
        const int tpq = midi.getTimeFormat() > 0 ? midi.getTimeFormat() : 480;
        // With 480 ticks a quarter, tick 1920 reads "quarter 4 (bar 2)" in 4/4, and tick 720 reads
        // "quarter 1.50 (bar 1)". Whole quarters are written without decimals.
        const auto where = [tpq, &timing] (double tick)
        {
            const auto quarter = tick / tpq;
            return " at quarter " + juce::String (quarter, juce::exactlyEqual (quarter, std::floor (quarter)) ? 0 : 2) + " (bar " +
                   juce::String (timing.barAtQuarter (quarter) + 1) + ")";
        };
        bool tempoFound = false, meterFound = false;
        juce::String lastTempo, lastMeter;
        // The first change equal to the header's value is the one the score keeps, so it is not
        // reported. After that a change is reported only when it differs from the one before: with
        // a header tempo of 120, the changes 120, 90, 90, 120 report the first 90 and the last
        // 120.
        for (const auto& [tick, m] : changes)
        {
            if (m.isTempoMetaEvent())
            {
                // As the song holds it: in range, to a hundredth.
                const auto bpm =
                    SongTiming::tempoText (SongTiming (timing.firstMeter(), 60.0 / m.getTempoSecondsPerQuarterNote()).firstTempo());
                // Both sides are texts rounded in the same way. A file stores whole microseconds,
                // so 130 may come back as 130.0001 and must still count as equal.
                if (!tempoFound && bpm == tempo)
                    tempoFound = true;
                else if (bpm != lastTempo)
                    lost.add ("tempo " + bpm + where (tick) + " not kept: a score has one tempo, " + tempo);
                lastTempo = bpm;
                continue;
            }
            int numerator = 4, denominator = 4;
            m.getTimeSignatureInfo (numerator, denominator);
            const auto text = juce::String (numerator) + "/" + juce::String (denominator);
            if (!meterFound && text == meter)
                meterFound = true;
            else if (text != lastMeter)
                lost.add ("time signature " + text + where (tick) + " not kept: the score is written in " + meter);
            lastMeter = text;
        }
    }
} // namespace

// Reads the clips first, because the track names and the number of tracks depend on them, then has
// the whole text written in memory before any output is touched. An empty `output` means standard
// output.
int writeScore (const juce::File& midiFile, const juce::File& output, std::ostream& out, std::ostream& err)
{
    std::vector<ClipData> clips;
    int format = MidiClipReader::FormatTracks;
    const auto midi = MidiClipReader::loadFile (midiFile, &format);
    // The file is only dereferenced when it loaded; otherwise the result is set to notMidi, so one
    // check below handles both failures.
    const auto read = midi.has_value() ? MidiClipReader::readClips (*midi, clips, nullptr, format) : MidiClipReader::Result::notMidi;
    if (read != MidiClipReader::Result::clips)
    {
        err << "ERROR: Failed to read " << midiFile.getFullPathName()
            << (read == MidiClipReader::Result::noNotes ? ": it holds no notes\n" : ": not a MIDI file this program can read\n");
        return ExitFailed;
    }

    juce::StringArray names, lost;
    SongTiming timing;
    readNamesAndTiming (*midi, format, clips, names, timing, lost);
    // Every track of the file, however many; a score has no limit of tracks.
    int lastTrack = 1;
    for (const auto& clip : clips)
        lastTrack = std::max (lastTrack, clip.track);
    const auto written = ScoreTextWriter::write (clips, names, timing, lastTrack);
    if (written.text.isEmpty())
    {
        // Controller events alone: a score has nothing to hold them.
        err << "ERROR: Failed to read " << midiFile.getFullPathName() << ": it holds no notes\n";
        return ExitFailed;
    }

    // Converted once to UTF-8, so that the size handed to the file writer counts bytes and not
    // characters.
    const auto text = written.text.toStdString();
    if (output == juce::File())
    {
        // Nothing but the score goes to `out` here, with no closing message, so that the output
        // can be redirected into a file.
        out << text;
    }
    else
    {
        // Checked before anything is written, so the source file is still intact when this
        // refuses.
        if (output == midiFile)
        {
            err << "ERROR: The score would replace the MIDI file; name another with -o\n";
            return ExitFailed;
        }
        if (!writeFileAtomically (text.data(), text.size(), output))
        {
            err << "ERROR: Failed to write " << output.getFullPathName() << "\n";
            return ExitFailed;
        }
        out << "Score written: " << output.getFullPathName() << " (" << written.instruments << " instruments, " << written.bars
            << " bars)\n";
    }
    for (const auto& change : written.changes)
        err << "NOTE: " << change << "\n";
    for (const auto& line : lost)
        err << "NOTE: " << line << "\n";
    return ExitOk;
}

// False stands for a file that cannot be read as well as for one without notes; a caller cannot
// tell them apart.
bool readArrangementClips (const juce::File& file, std::vector<ClipData>& out)
{
    return MidiClipReader::readFile (file, out) == MidiClipReader::Result::clips;
}

// The first argument that is not an option becomes the input, so `args` must come without the
// program's own name. Relative paths are resolved against `workingDirectory`.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& workingDirectory)
{
    juce::String inputPath, outputPath;
    bool printClips = false, toScore = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Acts as soon as it is met, so later arguments are not checked, but a mistake before it
        // is reported first.
        if (arg == "-h" || arg == "--help")
        {
            out << usage();
            return ExitOk;
        }
        if (arg == "--clips")
        {
            printClips = true;
        }
        else if (arg == "--to-score")
        {
            toScore = true;
        }
        else if (arg == "-o")
        {
            // The next argument is taken whatever it looks like: "-o --clips" names a file called
            // "--clips". When -o is given twice, the last name counts.
            if (++i >= args.size())
            {
                err << "ERROR: -o needs a file name\n" << usage();
                return ExitUsage;
            }
            outputPath = args[i];
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            // A lone "-" does not come here; it is treated as a file name.
            err << "ERROR: Unknown option " << arg << "\n" << usage();
            return ExitUsage;
        }
        else if (inputPath.isEmpty())
        {
            inputPath = arg;
        }
        else
        {
            err << "ERROR: Only one score at a time (" << inputPath << ", " << arg << ")\n" << usage();
            return ExitUsage;
        }
    }

    if (inputPath.isEmpty())
    {
        err << usage();
        return ExitUsage;
    }

    // An absolute path replaces the working directory, as getChildFile does with such paths.
    const auto input = workingDirectory.getChildFile (inputPath);
    if (!input.existsAsFile())
    {
        err << "ERROR: Cannot read " << input.getFullPathName() << "\n";
        return ExitFailed;
    }
    // The other direction ends here, before the bytes are taken for text; --clips has no effect on
    // it.
    if (toScore)
        return writeScore (input, outputPath.isNotEmpty() ? workingDirectory.getChildFile (outputPath) : juce::File(), out, err);

    juce::MemoryBlock bytes;
    if (!input.loadFileAsData (bytes))
    {
        err << "ERROR: Cannot read " << input.getFullPathName() << "\n";
        return ExitFailed;
    }
    // A byte order mark is allowed; other encodings are not guessed at.
    auto data = std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (data.starts_with ("\xef\xbb\xbf"))
        data.remove_prefix (3);
    // Tested on the raw bytes, before they become a juce::String, so that a wrong encoding gets
    // its own message and not a parse error.
    if (!ScoreParser::isWellFormedText (data))
    {
        err << "ERROR: " << input.getFullPathName() << " is not UTF-8 text\n";
        return ExitFailed;
    }
    // The length is passed along because the loaded bytes have no terminating zero.
    const auto text = juce::String::fromUTF8 (data.data(), (int) data.size());
    // An empty file ends here, and so does one that holds only a byte order mark.
    if (text.isEmpty())
    {
        err << "ERROR: No text to parse\n";
        return ExitFailed;
    }

    ScoreParser parser;
    ParsedScore score;
    if (!parser.parseScore (text, score))
    {
        err << "ERROR: Failed to parse score. Check format.\n  " << parser.getFailure().describe() << "\n";
        return ExitFailed;
    }

    for (const auto& line : ScoreReport::summaryLines (score))
        out << line << "\n";

    const auto output = outputPath.isNotEmpty() ? workingDirectory.getChildFile (outputPath) : input.withFileExtension ("mid");
    // The default name can also lead here: an input called "song.mid" gives "song.mid" again.
    if (output == input)
    {
        err << "ERROR: The MIDI file would replace the score; name another with -o\n";
        return ExitFailed;
    }

    // Tells two failures apart: a text in it means that the score itself exceeds a limit, while an
    // empty one is reported as a file that could not be created.
    juce::String limitError;
    if (!ScoreMidiWriter::writeMidiFile (score, output, &limitError))
    {
        if (limitError.isNotEmpty())
            err << "ERROR: The score cannot be written as MIDI: " << limitError << "\n";
        else
            err << "ERROR: Failed to create MIDI file " << output.getFullPathName() << "\n";
        return ExitFailed;
    }
    out << "MIDI file created: " << output.getFullPathName() << "\n";

    if (printClips)
    {
        // What the score panel loads: the score's own clips, fitted to the editor.
        std::vector<ClipData> clips;
        // The MIDI file is already written at this point and stays in place when this step fails.
        // A score without notes counts as a failure here too.
        if (ScoreClips::clipsOf (score, clips) != ScoreClips::Result::clips)
        {
            err << "ERROR: Failed to import MIDI\n";
            return ExitFailed;
        }
        // In the song's bars once it takes the score's meter.
        const auto timing = score.timing();
        const auto endQuarter = timing.maxTimelineQuarters();
        for (const auto& line : ArrangementFit::fit (clips, MaxTracks, endQuarter).describe (MaxTracks, endQuarter, timing))
            err << "WARNING: " << line << "\n";
        for (const auto& clip : clips)
            out << ScoreReport::clipLine (clip) << "\n";
    }

    return ExitOk;
}
} // namespace brevora::ScoreCommand
