// A stop request (SIGINT, SIGTERM, SIGHUP) ends vorlune-render at whatever stage it comes, with
// nothing written: the run is stopped at each of its polls in turn. The watchdog behind the
// polls, for a step that cannot be polled, and the emergency removal of temporary files are
// checked on their own.

#include "AtomicOutputFile.h"
#include "MidiFiles.h"
#include "ProgramRun.h"
#include "RenderCommand.h"
#include "StopSignals.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String out, err;
};

Run runRender (const juce::StringArray& args, const RenderCommand::StopCheck& stopRequested)
{
    std::ostringstream out, err;
    Run run;
    run.exitCode = RenderCommand::run (args, out, err, false, stopRequested);
    run.out = out.str();
    run.err = err.str();
    return run;
}

/** Waits until the condition holds, up to the timeout; a signal's handler may run a moment
    after raise (ThreadSanitizer delivers signals late, for one). */
template <typename Condition>
bool waitFor (Condition holds, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && !holds(); waited += 5)
        juce::Thread::sleep (5);
    return holds();
}
} // namespace

TEST (RenderInterrupt, EndsAtEveryStepWithNothingWritten)
{
    const TemporaryFolder scratch;
    for (int layer = 1; layer <= 3; ++layer)
        writeToneWav (scratch / ("kit/D3/hit_vel" + juce::String (layer) + ".wav"), 4800, 1, 48000.0, 200.0 * layer, 0.8f);
    writeToneWav (scratch / "kit/F3/hit.wav", 4800);
    writeMidi (scratch / "song.mid", { { 0, 0, 50, 100 }, { 0, 480, 53, 30 }, { 0, 960, 50, 70 } }, { { 0, 500000 } });
    const auto outFolder = scratch / "out";
    outFolder.createDirectory();
    const juce::StringArray args { (scratch / "kit").getFullPathName(), (scratch / "song.mid").getFullPathName(),
                                   outFolder.getChildFile ("take.wav").getFullPathName(), "--block", "4096", "--seed", "1" };

    // Every poll of a whole run: before and after the MIDI file, one per sample file, after the
    // samples, one per block, and one before the file is saved.
    int polls = 0;
    const auto full = runRender (args, [&polls]
                                 { ++polls; return false; });
    ASSERT_EQ (full.exitCode, 0) << full.err;
    ASSERT_GE (polls, 2 + 4 + 1 + 10 + 1);
    outFolder.getChildFile ("take.wav").deleteFile();

    for (int stopAt = 1; stopAt <= polls; ++stopAt)
    {
        SCOPED_TRACE ("stopped at poll " + std::to_string (stopAt) + " of " + std::to_string (polls));
        int asked = 0;
        const auto run = runRender (args, [&asked, stopAt]
                                    { return ++asked >= stopAt; });
        EXPECT_EQ (run.exitCode, RenderCommand::renderFailed);
        EXPECT_EQ (run.err, "vorlune-render: interrupted; nothing was written\n");
        EXPECT_EQ (asked, stopAt) << "the run went on after the stop request";
        EXPECT_TRUE (outFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
    }
}

TEST (RenderInterrupt, TheProgramEndsOnEachStopSignalWithNothingWritten)
{
    const TemporaryFolder scratch;
    writeToneWav (scratch / "kit/D3/hit.wav", 4800);
    // Fifty minutes in blocks of one frame takes long enough to be interrupted.
    writeMidi (scratch / "endless.mid", { { 0, 0, 50, 30 }, { 0, 3000 * 960, 50, 30 } }, { { 0, 500000 } });
    const auto outFolder = scratch / "out";
    outFolder.createDirectory();

    for (const auto* signal : { "INT", "TERM", "HUP" })
    {
        SCOPED_TRACE (signal);
        const auto run = programrun::runShell (programrun::quoted (juce::File (VORLUNE_RENDER_PROGRAM)) + " " + programrun::quoted (scratch / "kit") + " " + programrun::quoted (scratch / "endless.mid") + " " + programrun::quoted (outFolder.getChildFile ("take.wav")) + " --block 1 & pid=$!; sleep 1; kill -" + signal + " $pid; wait $pid",
                                               60000);
        ASSERT_TRUE (run.finished) << "still running a minute after SIG" << signal;
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("interrupted; nothing was written")) << run.output;
        EXPECT_TRUE (outFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
    }
}

TEST (StopSignals, ASignalRequestsAStopAndTheWatchdogGivesUpOnWorkThatDoesNotEnd)
{
    std::atomic<bool> gaveUp { false };
    {
        const StopSignals signals ([&gaveUp]
                                   { gaveUp.store (true); },
                                   50);
        EXPECT_FALSE (StopSignals::isStopRequested());
        std::raise (SIGTERM);
        EXPECT_TRUE (waitFor ([]
                              { return StopSignals::isStopRequested(); },
                              60000));

        // The "work" here never polls: the watchdog must step in.
        EXPECT_TRUE (waitFor ([&gaveUp]
                              { return gaveUp.load(); },
                              60000));
    }
}

TEST (StopSignals, WorkThatEndsInTimeIsLeftToEndByItself)
{
    struct sigaction before = {};
    sigaction (SIGINT, nullptr, &before);

    std::atomic<bool> gaveUp { false };
    {
        const StopSignals signals ([&gaveUp]
                                   { gaveUp.store (true); },
                                   60000);
        std::raise (SIGINT);
        EXPECT_TRUE (waitFor ([]
                              { return StopSignals::isStopRequested(); },
                              60000));
    }
    EXPECT_FALSE (gaveUp.load());

    // The program's former disposition is back.
    struct sigaction after = {};
    sigaction (SIGINT, nullptr, &after);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
}

TEST (RenderOutputFile, AnEmergencyExitRemovesEveryTemporaryFile)
{
    const TemporaryFolder scratch;
    juce::String error;
    AtomicOutputFile first, second;
    ASSERT_TRUE (first.open (scratch / "a.wav", false, error)) << error;
    ASSERT_TRUE (second.open (scratch / "b.wav", false, error)) << error;
    EXPECT_EQ (scratch.listNames().size(), 2);

    AtomicOutputFile::removeTemporaryFiles();
    EXPECT_TRUE (scratch.listNames().isEmpty());

    // The objects themselves stay usable: saving fails, discarding is harmless.
    EXPECT_FALSE (first.commit (error));
    second.discard();
    EXPECT_TRUE (scratch.listNames().isEmpty());
}
