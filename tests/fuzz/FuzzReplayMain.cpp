// Runs the fuzz targets' checks on kept inputs, without libFuzzer, so that the
// plain test suite (and its sanitizer builds) replays every input that once
// failed a target, and its seeds.
//     brevora_fuzz_replay <target> <file or folder>...
// A failing input aborts the program after one line naming the target and
// the input.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int brevoraStateFuzzerOne (const uint8_t*, size_t);
extern "C" int brevoraMidiReaderFuzzerOne (const uint8_t*, size_t);
extern "C" int brevoraScoreFuzzerOne (const uint8_t*, size_t);

namespace
{
using Target = int (*) (const uint8_t*, size_t);

struct NamedTarget
{
    const char* name;
    Target run;
};

constexpr NamedTarget targets[] = { { "StateFuzzer", brevoraStateFuzzerOne },
                                    { "MidiReaderFuzzer", brevoraMidiReaderFuzzerOne },
                                    { "ScoreFuzzer", brevoraScoreFuzzerOne } };

// The line a failure prints, made before each input so that the signal
// handler only writes it.
char failureLine[4096];

void onFailure (int signal)
{
    (void) !write (STDERR_FILENO, failureLine, std::strlen (failureLine));
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

std::vector<std::filesystem::path> inputsIn (const std::filesystem::path& place)
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory (place))
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator (place))
            if (entry.is_regular_file())
                files.push_back (entry.path());
        std::sort (files.begin(), files.end());
    }
    else
    {
        files.push_back (place);
    }
    return files;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <target> <file or folder>...\n", argv[0]);
        return 2;
    }
    const auto* target =
        std::find_if (std::begin (targets), std::end (targets), [&] (auto& t) { return std::strcmp (t.name, argv[1]) == 0; });
    if (target == std::end (targets))
    {
        std::fprintf (stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }

    for (int sig : { SIGABRT, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGTRAP })
        std::signal (sig, onFailure);

    int count = 0;
    for (int i = 2; i < argc; ++i)
    {
        if (!std::filesystem::exists (argv[i]))
        {
            std::fprintf (stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
        for (const auto& file : inputsIn (argv[i]))
        {
            std::ifstream in (file, std::ios::binary);
            const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            std::snprintf (failureLine, sizeof (failureLine), "FUZZ REGRESSION FAILED: %s on %s\n", target->name, file.c_str());
            target->run (bytes.data(), bytes.size());
            ++count;
        }
    }
    if (count == 0)
    {
        std::fprintf (stderr, "%s: no inputs found to replay\n", target->name);
        return 1;
    }
    std::printf ("%s: %d kept inputs replayed, none failed\n", target->name, count);
    return 0;
}
