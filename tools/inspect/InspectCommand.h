#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** vorlune-inspect: the command line around FolderInspector. Exit status 0 when the folder
    loads, 1 when the instrument would refuse it, 2 for a usage error. */
class InspectCommand
{
public:
    enum ExitCode
    {
        loaded = 0,
        loadFailed = 1,
        usageError = 2,
    };

    /** args excludes the program name. Progress goes to err, and only when showProgress is set
        (main sets it when standard error is a terminal). */
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress);

    static juce::String usage();
};
