/*
 * Holds at most one pending export in a slot that waitingLock guards, and writes it on a pool of
 * one thread. write() queues a job only when it finds the slot empty, and that job empties the
 * slot before it builds the file. An export handed over during a write therefore gets a job of its
 * own.
 */
#include "plugin/ExportWriter.h"

#include "midifiles/ArrangementExport.h"
#include "midifiles/MidiFileWriting.h"

namespace brevora
{
ExportWriter::ExportWriter()
    : pool (juce::ThreadPoolOptions {}.withThreadName ("Brevora export").withNumberOfThreads (1))
{
}

ExportWriter::~ExportWriter() { waitUntilWritten(); }

void ExportWriter::write (std::shared_ptr<const Arrangement> arrangement, const juce::File& target)
{
    if (arrangement == nullptr)
        return;
    {
        // An export still waiting to be written is replaced: only the last
        // one's file would remain.
        const std::scoped_lock lock (waitingLock);
        const bool jobWaiting = waiting.arrangement != nullptr;
        waiting = { std::move (arrangement), target };
        if (jobWaiting)
            return;
    }
    pool.addJob (
        [this]
        {
            Waiting next;
            {
                const std::scoped_lock lock (waitingLock);
                std::swap (next, waiting);
            }
            if (next.arrangement != nullptr)
                MidiFileWriting::writeAtomically (
                    ArrangementExport::build (next.arrangement->numTracks, next.arrangement->views(), next.arrangement->settings.timing),
                    next.target);
        });
}

void ExportWriter::waitUntilWritten()
{
    // A running job still counts here, so zero means that the last file is written, not merely
    // begun.
    while (pool.getNumJobs() > 0)
        juce::Thread::sleep (1);
}
} // namespace brevora
