/*
 * Gathers each run's time while the benchmarks report, then divides reference by ours once all are
 * done, since a pair's two halves may be reported in separate calls.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>

namespace brevora::bench
{
// Prints Google Benchmark's usual table, then, for every pair of runs named
// "<prefix>/Reference/<arg>" and "<prefix>/Ours/<arg>", how many times faster
// ours was on the same input.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Aggregates (mean, median) are skipped below; with repetitions, the last one's time
        // stays.
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::cout << "\nRatios (reference time / our time, same input):\n";
        for (const auto& [name, ourTime] : times)
        {
            const auto pos = name.find ("/Ours");
            if (pos == std::string::npos)
                continue;

            auto referenceName = name;
            // Only the 5 characters of "/Ours" change, so "PianoRollPaint/Ours/1000" looks up
            // "PianoRollPaint/Reference/1000"; "/OursWithTiming" becomes "/ReferenceWithTiming",
            // finds no partner and prints nothing.
            referenceName.replace (pos, 5, "/Reference");
            if (const auto it = times.find (referenceName); it != times.end() && ourTime > 0)
                std::cout << "  " << name << ": " << it->second / ourTime << "x\n";
        }
    }

private:
    // Per-iteration real time in each run's own unit, so both halves of a pair must be registered
    // with the same Unit.
    std::map<std::string, double> times;
};

inline int runWithRatios (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace brevora::bench
