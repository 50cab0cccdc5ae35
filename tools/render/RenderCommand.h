#pragma once

#include "OfflineRenderer.h"

#include <atomic>
#include <ostream>

/** vorlune-render: the command line around OfflineRenderer and WavFileOutput. Exit status 0
    when the WAV file was written, 1 when rendering failed (nothing is written then), 2 for a
    usage error. */
class RenderCommand
{
public:
    enum ExitCode
    {
        rendered = 0,
        renderFailed = 1,
        usageError = 2,
    };

    struct Options
    {
        juce::File folder, midiFile, output;
        OfflineRenderer::Settings settings;
        bool force = false;
    };

    /** args excludes the program name. The progress bar goes to err, and only when
        showProgress is set; a set stopRequest (from a signal) ends the run with nothing written. */
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                    const std::atomic<bool>* stopRequest = nullptr);

    /** Fills options from args; false with an error text for a usage error. help is set, and
        true returned, when help was asked for. */
    static bool parse (const juce::StringArray& args, Options& options, bool& help, juce::String& error);

    static juce::String usage();
};
