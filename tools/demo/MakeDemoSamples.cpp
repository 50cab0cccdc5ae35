// vorlune-make-demo-samples OUTPUT_FOLDER
//
// Writes the demo sample set: every note of the four scale presets, three velocity layers and
// four takes each, as stereo 24-bit 48 kHz WAV files, in the folder layout "Load Samples" reads.

#include "DemoSampleSet.h"
#include "engine/ProjectInfo.h"

#include <iostream>

namespace
{
// Distinct from the 1 returned when the set cannot be written, so a script can tell a wrong
// command line from a disk problem.
constexpr int usageError = 2;

const char* const usage = "Usage: vorlune-make-demo-samples OUTPUT_FOLDER\n"
                          "\n"
                          "Writes the Vorlune demo sample set into OUTPUT_FOLDER (made if missing): every note\n"
                          "of the four scales, three velocity layers and four takes each, as stereo 24-bit\n"
                          "48 kHz WAV files in the folder layout the instrument's \"Load Samples\" reads.\n"
                          "\n"
                          "  -h, --help  print this help\n"
                          "  --version   print the version\n"
                          "  --          end of the options: a following argument is the folder even if it\n"
                          "              begins with -\n"
                          "\n"
                          "Exit status: 0 when the set was written, 1 when it could not be, 2 for a usage error.\n";
} // namespace

int main (int argc, char** argv)
{
    // Every argument is looked at before anything is written: "--help" is never a folder.
    juce::StringArray folders;
    // Once "--" has been seen, later arguments are taken as folders, even "--help" or a second
    // "--".
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        if (!optionsEnded && (arg == "-h" || arg == "--help"))
        {
            std::cout << usage;
            return 0;
        }
        if (!optionsEnded && arg == "--version")
        {
            std::cout << "vorlune-make-demo-samples " << ProjectInfo::versionString << "\n";
            return 0;
        }
        // Arguments are judged from left to right and the first decisive one ends the run: "out
        // --help" prints the help, while "--bogus --help" is a usage error. A lone "-" has length
        // 1, so it counts as a folder name.
        if (!optionsEnded && arg == "--")
            optionsEnded = true;
        else if (!optionsEnded && arg.startsWithChar ('-') && arg.length() > 1)
        {
            std::cerr << "vorlune-make-demo-samples: unknown option " << arg << "\n\n"
                      << usage;
            return usageError;
        }
        else
            folders.add (arg);
    }

    // An empty argument is refused as well, because resolving it below would give the current
    // directory itself.
    if (folders.size() != 1 || folders[0].isEmpty())
    {
        std::cerr << "vorlune-make-demo-samples: " << (folders.isEmpty() ? "no folder given" : "give exactly one folder") << "\n\n"
                  << usage;
        return usageError;
    }

    // A relative path is resolved against the current directory; an absolute one is used as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (folders[0]);

    DemoSampleSet::Options options;
    // The notes have no default in Options. Layers, takes and audio format keep theirs, and the
    // usage text repeats those values, so change both together.
    options.notes = DemoSampleSet::instrumentScaleNotes();

    // A folder that already exists counts as success here, so the tool can be run again on the
    // same one.
    if (const auto created = folder.createDirectory(); created.failed())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << ": " << created.getErrorMessage() << "\n";
        return 1;
    }

    juce::String error;
    if (!DemoSampleSet::write (folder, options, error))
    {
        std::cerr << error << "\n";
        return 1;
    }

    std::cout << "Wrote " << options.notes.size() << " notes x " << options.velocityLayers << " layers x "
              << options.takesPerLayer << " takes to " << folder.getFullPathName() << "\n";
    return 0;
}
