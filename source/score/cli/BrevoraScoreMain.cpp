// brevora-score: the score converter without a window.
#include "score/ScoreCommand.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return brevora::ScoreCommand::run (args, std::cout, std::cerr);
}
