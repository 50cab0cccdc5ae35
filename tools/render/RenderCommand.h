#pragma once

#include "OfflineRenderer.h"

#include <functional>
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
        bool version = false; // --version: print the version, render nothing
    };

    /** Asked between every two short steps of the work; true ends the run. */
    using StopCheck = std::function<bool()>;

    /** args excludes the program name. The progress bar goes to err, and only when
        showProgress is set. Once stopRequested returns true (a signal came) the run ends at
        the next step with "interrupted; nothing was written" and exit status 1, at whatever
        stage: reading the MIDI file, loading the samples, rendering or saving. */
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                    const StopCheck& stopRequested = {});

    /** Fills options from args; false with an error text for a usage error. help is set, and
        true returned, when help was asked for. */
    static bool parse (const juce::StringArray& args, Options& options, bool& help, juce::String& error);

    static juce::String usage();
};
