#include "AtomicOutputFile.h"
#include "PrintableName.h"
#include "ProgressLine.h"
#include "RenderCommand.h"
#include "StopSignals.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    // A signal stops the work at its next step; should a step not come back soon (one huge
    // sample file being decoded), the output's temporary file is removed and the program ends
    // all the same.
    const StopSignals signals ([]
                               {
        AtomicOutputFile::removeTemporaryFiles();
        static const char message[] = "vorlune-render: interrupted; nothing was written\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
        ::_exit (RenderCommand::renderFailed); });

    // A file size limit must become a write error that is reported and cleaned up, not a kill.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::StringArray args;
    if (juce::String error; !PrintableName::readArguments (argc, argv, args, error))
    {
        std::cerr << "vorlune-render: " << error << "\n";
        return RenderCommand::usageError;
    }

    return RenderCommand::run (args, std::cout, std::cerr, ProgressLine::isTerminal (STDERR_FILENO),
                               &StopSignals::isStopRequested);
}
