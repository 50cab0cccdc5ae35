/*
 * Turns a command line into one finished WAV file and an exit status. The arguments are parsed
 * into options, the MIDI file is loaded and the samples go into the renderer. The rendered blocks
 * then pass straight to the WAV output, which is finished only after the last one. The steps run
 * from cheap to costly, and a single latched stop flag, polled between them and from the progress
 * callbacks, can end the run up to the final save. Failures, warnings and progress go to err; the
 * result line and the seed go to out.
 */
#include "RenderCommand.h"

#include "AtomicOutputFile.h"
#include "ProgressLine.h"
#include "StandardMidiFile.h"
#include "WavFileOutput.h"
#include "engine/InstrumentConstants.h"
#include "engine/ProjectInfo.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
// Accepts a decimal whole number with blanks around it and nothing else: "48000" passes, while
// "48000.5", "0x10" and "48k" leave characters unread and are refused. On failure value keeps what
// it held.
bool parseInteger (const juce::String& text, juce::int64& value)
{
    // The trimmed string needs a name of its own: end points into its bytes and is read after the
    // conversion.
    const auto raw = text.trim();
    if (raw.isEmpty())
        return false;
    // strtoll reports overflow only through errno and never resets it, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const auto parsed = std::strtoll (raw.toRawUTF8(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0')
        return false;
    value = parsed;
    return true;
}

// The same scheme for fractions; "1e-1" gives 0.1.
bool parseNumber (const juce::String& text, double& value)
{
    const auto raw = text.trim();
    if (raw.isEmpty())
        return false;
    errno = 0;
    char* end = nullptr;
    const auto parsed = std::strtod (raw.toRawUTF8(), &end);
    // strtod reads "inf" and "nan" without an error, so they are turned away here. A NaN would
    // also slip through the callers' range checks, since every comparison with it is false.
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite (parsed))
        return false;
    value = parsed;
    return true;
}
} // namespace

// The ranges, defaults and tail length are plain text here, so a change to the checks in parse, to
// the defaults in Settings or to maxTailSeconds has to be repeated by hand. The two MIDI file
// limits at the end come from their constants.
juce::String RenderCommand::usage()
{
    return "Usage: vorlune-render FOLDER MIDIFILE OUT.wav [options]\n"
           "\n"
           "Plays a standard MIDI file (type 0 or 1; all tracks merged, tempo changes respected)\n"
           "through the Vorlune instrument with the samples of FOLDER and writes the sound to a\n"
           "stereo 24-bit WAV file, followed by a tail until the sound has died out (at most 60 s).\n"
           "As on the instrument, note-ons play on any channel, All Sound Off (controller 120)\n"
           "fades every note out and then silences the room, and note-offs are ignored unless\n"
           "--note-off-damps is given; other controllers and channels are ignored.\n"
           "\n"
           "Each note starts at its own frame, exactly where the MIDI file places it, so the sound\n"
           "is the same whatever the block size. With --live-timing every note that falls inside a\n"
           "block starts at that block's first frame instead, as in live play: note timing is then\n"
           "quantised to the block size (512 frames at 48000 Hz is about 11 ms).\n"
           "\n"
           "  --rate HZ       sample rate, 8000 to 384000 (default 48000)\n"
           "  --block FRAMES  block size, 1 to 16384 (default 512)\n"
           "  --live-timing   start every note of a block at the block's first frame, as in live\n"
           "                  play, rather than at its own frame\n"
           "  --volume X      master volume, 0 to 1 (default 0.85)\n"
           "  --reverb X      reverb amount, 0 to 1 (default 0.25)\n"
           "  --tone X        tone, 0 (dark) to 1 (bright) (default 0.55)\n"
           "  --tuning HZ     the pitch of A4 the drum is tuned to, 415 to 466 (default 440):\n"
           "                  every note plays repitched by HZ / 440\n"
           "  --fill-missing-notes\n"
           "                  a note without samples plays the nearest recorded note within two\n"
           "                  semitones, repitched (by default it is silent)\n"
           "  --note-off-damps\n"
           "                  a note-off damps its note (All Notes Off every note), as the\n"
           "                  instrument's \"Note-off damps\" switch does\n"
           "  --seed N        seed for the random detune of each hit, to repeat a render exactly;\n"
           "                  without it a seed is chosen and printed\n"
           "  --force         replace OUT.wav if it exists\n"
           "  -h, --help      print this help\n"
           "  --version       print the version\n"
           "\n"
           "The WAV file appears only when complete; on any error nothing is written. Exit status:\n"
           "0 when the file was written, 1 when rendering failed (or was interrupted), 2 for a\n"
           "usage error. MIDI files of more than " +
           juce::String (StandardMidiFile::maxFileBytes / (1024 * 1024)) + " MB or " + juce::String (StandardMidiFile::maxEvents) + " events are refused.\n";
}

// Works from left to right and writes into options as it goes: a repeated option takes its last
// value, and after an error the options read before it stay set.
bool RenderCommand::parse (const juce::StringArray& args, Options& options, bool& help, juce::String& error)
{
    help = false;
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];

        // A lone "-" counts as a path, and after "--" so does everything, which lets a file name
        // begin with a dash. Negative values such as in "--seed -5" never reach this test, because
        // the option before them has already consumed them.
        if (optionsEnded || !arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help")
        {
            // Returns before the paths are counted, so help and version work without any.
            // Arguments further right are not looked at, but a mistake further left has already
            // been reported.
            help = true;
            return true;
        }
        if (arg == "--version")
        {
            options.version = true;
            return true;
        }
        if (arg == "--force")
        {
            options.force = true;
            continue;
        }
        if (arg == "--live-timing")
        {
            options.settings.timing = VorluneEngine::MidiTiming::startOfBlock;
            continue;
        }
        if (arg == "--fill-missing-notes")
        {
            options.settings.fillMissingNotes = true;
            continue;
        }
        if (arg == "--note-off-damps")
        {
            options.settings.noteOffDamps = true;
            continue;
        }

        // Options with a value: "--rate 44100" or "--rate=44100".
        juce::String value;
        // The switches above match the whole argument, so "--force=1" gets this far, is split, and
        // ends as "unknown option --force". Only the first "=" splits; the value may contain
        // others.
        if (arg.contains ("="))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
        }
        else if (i + 1 < args.size())
            value = args[++i];
        else
        {
            // Reached only by the last argument, when it has no "=". The list tells a known option
            // that lacks its value from a misspelt one, so a new option with a value must be added
            // here as well as to the chain below.
            error = (arg.startsWith ("--") && juce::StringArray { "--rate", "--block", "--volume", "--reverb", "--tone", "--tuning", "--seed" }.contains (arg))
                        ? arg + " needs a value"
                        : "unknown option " + arg;
            return false;
        }

        juce::int64 integer = 0;
        double number = 0.0;
        auto& s = options.settings;

        if (arg == "--rate")
        {
            if (!parseInteger (value, integer) || integer < 8000 || integer > 384000)
            {
                error = "--rate must be a whole number of hertz from 8000 to 384000, not " + value;
                return false;
            }
            s.sampleRate = (double) integer;
        }
        else if (arg == "--block")
        {
            // The lower limit matters to the renderer, whose loops advance by the block size and
            // would never end with 0. The upper one also keeps the cast to int exact.
            if (!parseInteger (value, integer) || integer < 1 || integer > 16384)
            {
                error = "--block must be a whole number of frames from 1 to 16384, not " + value;
                return false;
            }
            s.blockSize = (int) integer;
        }
        else if (arg == "--volume" || arg == "--reverb" || arg == "--tone")
        {
            // Both ends of the range are allowed. The three options share this check, and the name
            // then picks the field that receives the value.
            if (!parseNumber (value, number) || number < 0.0 || number > 1.0)
            {
                error = arg + " must be a number from 0 to 1, not " + value;
                return false;
            }
            (arg == "--volume" ? s.volume : arg == "--reverb" ? s.reverb
                                                              : s.tone) = (float) number;
        }
        else if (arg == "--tuning")
        {
            // The limits come from InstrumentConstants but the error text spells them out, so the
            // two have to be changed together.
            if (!parseNumber (value, number) || number < InstrumentConstants::lowestReferencePitchHz || number > InstrumentConstants::highestReferencePitchHz)
            {
                error = "--tuning must be a pitch of A4 in hertz from 415 to 466, not " + value;
                return false;
            }
            s.tuning = (float) number;
        }
        else if (arg == "--seed")
        {
            // Any 64-bit value will do, negative ones included.
            if (!parseInteger (value, integer))
            {
                error = "--seed must be a whole number, not " + value;
                return false;
            }
            s.seed = integer;
        }
        else
        {
            error = "unknown option " + arg;
            return false;
        }
    }

    // Counted only after the loop, so that options may stand before, between or after the paths.
    if (positional.size() != 3)
    {
        error = positional.size() < 3 ? "give a sample folder, a MIDI file and the WAV file to write"
                                      : "too many arguments: " + positional.joinIntoString (" ");
        return false;
    }
    for (const auto& p : positional)
    {
        // An empty path would resolve to the working directory itself.
        if (p.isEmpty())
        {
            error = "an empty path was given";
            return false;
        }
    }

    // Relative paths start from the working directory; getChildFile takes an absolute path as it
    // is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.folder = cwd.getChildFile (positional[0]);
    options.midiFile = cwd.getChildFile (positional[1]);
    options.output = cwd.getChildFile (positional[2]);
    return true;
}

int RenderCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                        const StopCheck& stopRequested)
{
    Options options;
    bool help = false;
    juce::String error;

    if (!parse (args, options, help, error))
    {
        err << "vorlune-render: " << error << "\n\n"
            << usage();
        return usageError;
    }
    if (help)
    {
        out << usage();
        return rendered;
    }
    if (options.version)
    {
        out << "vorlune-render " << ProjectInfo::versionString << "\n";
        return rendered;
    }

    const auto fail = [&err] (const juce::String& message)
    {
        err << "vorlune-render: " << message << "\n";
        return renderFailed;
    };

    // A stop request is looked at between every two steps of the work, each of them short: the
    // MIDI file (bounded in size and events), each sample file, each block. The output file
    // is created only once everything is loaded, and removed on any stop.
    bool stopSeen = false; // a stop request is not taken back
    // The callback is not asked again once it has returned true, and an empty one means the run
    // cannot be stopped.
    const auto stopped = [&stopRequested, &stopSeen]
    { return stopSeen || (stopSeen = stopRequested && stopRequested()); };
    const auto interrupted = [&fail]
    { return fail ("interrupted; nothing was written"); };

    // Refuse early, before any work, when the result could not be saved anyway.
    if (!AtomicOutputFile::checkTarget (options.output, options.force, error))
        return fail (error + (error.endsWith ("already exists") ? "; pass --force to replace it" : ""));

    if (stopped())
        return interrupted();

    MidiPerformance performance;
    if (!performance.load (options.midiFile, error))
        return fail (error);
    if (performance.getNumNoteOns() == 0)
        return fail (options.midiFile.getFullPathName() + " has no note-on to play");

    if (stopped())
        return interrupted();

    // Without --seed a seed is still chosen here, and printed, so that any render can be repeated.
    auto& settings = options.settings;
    const bool seedGiven = settings.seed.has_value();
    // Has to happen before the renderer is built, since the renderer keeps its own copy of the
    // settings. The seed lies between 0 and 999999999.
    if (!seedGiven)
        settings.seed = (juce::int64) juce::Random().nextInt (1000000000); // short enough to type back

    OfflineRenderer renderer (settings);
    {
        ProgressLine progress (err, showProgress);
        SampleManager::LoadReport report;
        report.onProgress = [&] (int filesDone, int filesTotal)
        {
            progress.show ("Loading samples: " + juce::String (filesDone) + " of " + juce::String (filesTotal) + " files");
            return !stopped();
        };
        // A load cancelled through onProgress also comes back as false; the latched flag tells it
        // from a real failure.
        if (!renderer.loadSamples (options.folder, error, &report))
            return stopped() ? interrupted() : fail (error);
    }

    if (stopped())
        return interrupted();

    WavFileOutput output;
    // The target is checked again, as it may have appeared while the samples were loading.
    if (!output.open (options.output, settings.sampleRate, OfflineRenderer::numChannels, options.force, error))
        return fail (error + (error.endsWith ("already exists") ? "; pass --force to replace it" : ""));

    OfflineRenderer::Summary summary;
    bool rendersOk = false;
    {
        ProgressLine progress (err, showProgress);
        rendersOk = renderer.render (
            performance, [&output] (const juce::AudioBuffer<float>& block)
            { return output.write (block); },
            summary, error,
            [&] (double fraction, double tailSeconds)
            {
                if (stopped())
                    return false;
                // The renderer passes 0 tail seconds until the performance is done, then a
                // fraction of 1. At 48000 Hz, 24000 frames into the tail show as "tail 0.5 s".
                progress.show (tailSeconds > 0.0 ? "Rendering " + ProgressLine::bar (1.0) + "  tail " + juce::String (tailSeconds, 1) + " s"
                                                 : "Rendering " + ProgressLine::bar (fraction));
                return true;
            });
    }

    if (!rendersOk)
    {
        // The renderer knows only that the writer returned false; the output holds the actual
        // cause, which is read before the output is discarded.
        if (const auto cause = output.getWriteError(); cause.isNotEmpty())
            error = "could not write " + options.output.getFullPathName() + ": " + cause;
        output.discard();
        return fail (error + "; nothing was written");
    }
    // When the sound dies out the renderer leaves its loop without a last progress call, so a stop
    // that came during that block is noticed here. Past this point the file is kept.
    if (stopped())
    {
        output.discard();
        return interrupted();
    }
    if (!output.finish (error))
        return fail (error + "; nothing was written");

    const auto seconds = (double) summary.framesWritten / settings.sampleRate;
    // The peak covers the tail too: 0.5 prints as -6.0 dBFS, and a value above 1.0 prints as
    // positive. Zero has no finite level in decibels, hence the word instead.
    out << "Wrote " << options.output.getFullPathName() << ": " << juce::String (seconds, 2) << " s, "
        << juce::String (settings.sampleRate, 0) << " Hz, stereo, " << WavFileOutput::bitsPerSample << "-bit; "
        << summary.noteOns << (summary.noteOns == 1 ? " note-on" : " note-ons") << " from " << performance.getNumTracks()
        << (performance.getNumTracks() == 1 ? " track" : " tracks") << ", peak "
        << (summary.peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (summary.peak), 1) + " dBFS" : juce::String ("silence")) << "\n";
    // The seed repeats the render only together with the same inputs and options.
    out << "Seed " << juce::String (*settings.seed) << (seedGiven ? "" : " (pass --seed " + juce::String (*settings.seed) + " to repeat this render)") << "\n";

    // Only a peak of exactly zero counts as silent; a very faint render gives no warning.
    if (summary.peak == 0.0f)
        err << "vorlune-render: warning: the output is silent; do the MIDI notes have samples in the folder? (vorlune-inspect FOLDER)\n";
    // Counted per channel: one frame that is over in both channels adds two.
    if (summary.samplesOverFullScale > 0)
        err << "vorlune-render: warning: " << juce::String (summary.samplesOverFullScale) << " samples went beyond full scale and were clipped; lower --volume\n";
    if (summary.tailCut)
        err << "vorlune-render: warning: the tail was cut after " << juce::String (juce::roundToInt (OfflineRenderer::maxTailSeconds))
            << " s before the sound had died out\n";
    // Warnings leave the status at 0, because the file has been written.
    return rendered;
}
