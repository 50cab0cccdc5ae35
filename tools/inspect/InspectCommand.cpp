/*
 * Parses the arguments, has FolderInspector load and explain the one folder named, then prints the
 * result to out as text or JSON. Usage errors and progress go to err, so out can be piped into a
 * script. The number returned is one of the ExitCode values.
 */
#include "InspectCommand.h"

#include "FolderInspector.h"
#include "InspectionPrinter.h"
#include "ProgressLine.h"
#include "engine/ProjectInfo.h"

juce::String InspectCommand::usage()
{
    return "Usage: vorlune-inspect FOLDER [--json]\n"
           "\n"
           "Loads a Vorlune scale folder exactly as the instrument does and reports what it will\n"
           "play: every note with its folder name, MIDI number, the label the drum shows, and the\n"
           "velocity layers and takes found; every file or folder skipped and why; which scales the\n"
           "folder covers fully and which notes the others lack (the built-in scales, the folder's own\n"
           "layout.scale and the scale files in ~/.local/share/vorlune/scales), and every scale file\n"
           "that gives no scale, with its reason; and warnings for the naming rules that surprise a\n"
           "player (silent velocity ranges, takes that never play, scale notes without samples, two\n"
           "files for one key, a tag inside another word).\n"
           "\n"
           "  --json      print the report as JSON, for scripts\n"
           "  -h, --help  print this help\n"
           "  --version   print the version\n"
           "\n"
           "Exit status: 0 when the folder loads, 1 when it does not (the instrument's own error\n"
           "text is printed), 2 for a usage error.\n";
}

int InspectCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    bool json = false;
    // Set by "--": whatever follows is taken as a folder, so "-- --json" names a folder called
    // --json.
    bool optionsEnded = false;
    juce::StringArray positional;

    for (const auto& arg : args)
    {
        // Arguments are handled from left to right, so help wins over an unknown option only when
        // it comes first.
        if (!optionsEnded && (arg == "-h" || arg == "--help"))
        {
            out << usage();
            return loaded;
        }
        if (!optionsEnded && arg == "--version")
        {
            out << "vorlune-inspect " << ProjectInfo::versionString << "\n";
            return loaded;
        }

        // A lone "-" passes the length test below as a folder name, not as an option.
        if (!optionsEnded && arg == "--json")
            json = true;
        else if (!optionsEnded && arg == "--")
            optionsEnded = true;
        else if (!optionsEnded && arg.startsWithChar ('-') && arg.length() > 1)
        {
            err << "vorlune-inspect: unknown option " << arg << "\n\n"
                << usage();
            return usageError;
        }
        else
            positional.add (arg);
    }

    // An empty argument is refused because getChildFile would turn it into the working directory
    // itself.
    if (positional.size() != 1 || positional[0].isEmpty())
    {
        err << "vorlune-inspect: " << (positional.isEmpty() ? "no folder given" : "give exactly one folder") << "\n\n"
            << usage();
        return usageError;
    }

    // An absolute path is kept as it is; a relative one is resolved against the working directory.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);

    // Declared outside the block because it must outlive progress, which is destroyed before the
    // report is printed.
    FolderInspector::Result result;
    {
        ProgressLine progress (err, showProgress);
        result = FolderInspector::inspect (folder, [&progress] (int done, int total)
                                           { progress.show ("Loading samples: " + juce::String (done) + " of " + juce::String (total) + " files"); });
    }

    // A failed load is reported too, so a script still gets JSON, with "loaded" false.
    if (json)
        out << InspectionPrinter::toJson (result) << "\n";
    else
        InspectionPrinter::printText (result, out);

    if (!result.loaded)
    {
        err << "vorlune-inspect: " << result.error << "\n";
        return loadFailed;
    }
    return loaded;
}
