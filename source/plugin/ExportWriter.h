#pragma once

#include "engine/Arrangement.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace brevora
{
// Writes the arrangement export on a thread of its own, so that a window
// closing hands over the arrangement it showed and goes at once. Exports are
// written one after another, each atomically; the last one handed over is
// the file that remains.
class ExportWriter
{
public:
    ExportWriter();
    ~ExportWriter(); // writes what is still waiting first

    void write (std::shared_ptr<const Arrangement> arrangement, const juce::File& target);

    // Returns once every export handed over is written.
    void waitUntilWritten();

private:
    struct Waiting
    {
        std::shared_ptr<const Arrangement> arrangement;
        juce::File target;
    };
    std::mutex waitingLock;
    Waiting waiting;       // the export the next job writes
    juce::ThreadPool pool; // last: its thread ends before what it uses goes
};
} // namespace brevora
