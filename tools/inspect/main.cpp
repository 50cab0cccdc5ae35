/*
 * Turns argv into a StringArray and passes it to InspectCommand::run, whose result is the exit
 * status; arguments that cannot be read end with usageError.
 */
#include "InspectCommand.h"
#include "PrintableName.h"
#include "ProgressLine.h"

#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    if (juce::String error; !PrintableName::readArguments (argc, argv, args, error))
    {
        std::cerr << "vorlune-inspect: " << error << "\n";
        return InspectCommand::usageError;
    }

    return InspectCommand::run (args, std::cout, std::cerr, ProgressLine::isTerminal (STDERR_FILENO));
}
