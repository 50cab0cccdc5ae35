#include "InspectCommand.h"
#include "ProgressLine.h"

#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return InspectCommand::run (args, std::cout, std::cerr, ProgressLine::isTerminal (STDERR_FILENO));
}
