// vorlune-make-demo-samples OUTPUT_FOLDER
//
// Writes the demo sample set: every note of the four scale presets, three velocity layers and
// four takes each, as stereo 24-bit 48 kHz WAV files, in the folder layout "Load Samples" reads.

#include "DemoSampleSet.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vorlune-make-demo-samples OUTPUT_FOLDER\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    DemoSampleSet::Options options;
    options.notes = DemoSampleSet::instrumentScaleNotes();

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
