/*
 * Checks the vorlune-inspect command at two levels: by calling InspectCommand::run in this process
 * with string streams for its output and errors, and at the end by starting the built program.
 * Sample folders are written into a TemporaryFolder first, then the command runs on their full
 * paths, and its exit status, report and error text are compared. The calls in this process keep
 * the two streams apart for checking, while the program run shows that status and report reach a
 * calling process.
 */
#include "InspectCommand.h"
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

Run runInspect (const juce::StringArray& args, bool showProgress = false)
{
    std::ostringstream out, err;
    Run run;
    run.exitCode = InspectCommand::run (args, out, err, showProgress);
    run.out = out.str();
    run.err = err.str();
    return run;
}
} // namespace

TEST (InspectCommand, ExitStatusSaysWhetherTheFolderLoads)
{
    const TemporaryFolder scratch;
    writeToneWav (scratch / "good/D3/hit.wav");
    // The WAV lies directly in the folder that is passed, not in a note folder under it, so
    // nothing in flat loads.
    writeToneWav (scratch / "flat/hit.wav");
    const auto good = (scratch / "good").getFullPathName();
    const auto flat = (scratch / "flat").getFullPathName();
    const auto missing = (scratch / "missing").getFullPathName();

    struct Row
    {
        juce::StringArray args;
        int exitCode;
        const char* errorText; // on stderr, or nothing
    };
    // Status 0 means that the folder loaded, 1 that it did not, and 2 that the arguments were
    // wrong. --json is tried before and after the folder because its place must not matter.
    const std::vector<Row> rows {
        { { good }, 0, nullptr },
        { { good, "--json" }, 0, nullptr },
        { { "--json", good }, 0, nullptr },
        { { flat }, 1, "No valid WAV files found under " },
        { { missing, "--json" }, 1, "Sample folder does not exist: " },
        { {}, 2, "no folder given" },
        { { good, flat }, 2, "give exactly one folder" },
        { { good, "--verbose" }, 2, "unknown option --verbose" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.args.joinIntoString (" ").toStdString());
        const auto run = runInspect (row.args);
        EXPECT_EQ (run.exitCode, row.exitCode);
        if (row.errorText != nullptr)
        {
            EXPECT_TRUE (run.err.contains (row.errorText)) << run.err;
        }
        else
        {
            EXPECT_TRUE (run.err.isEmpty()) << run.err;
        }
        // The usage text belongs to wrong arguments alone: a folder that fails to load gives
        // status 1 and its reason without it.
        EXPECT_EQ (run.err.contains ("Usage: vorlune-inspect"), row.exitCode == 2) << run.err;
    }
}

TEST (InspectCommand, JsonOutputIsOneParsableDocumentEvenWhenLoadingFails)
{
    const TemporaryFolder scratch;
    writeToneWav (scratch / "flat/hit.wav");

    const auto run = runInspect ({ (scratch / "flat").getFullPathName(), "--json" });
    EXPECT_EQ (run.exitCode, 1);
    const auto json = juce::JSON::parse (run.out);
    ASSERT_TRUE (json.isObject()) << run.out;
    EXPECT_FALSE ((bool) json["loaded"]);
    EXPECT_TRUE (json["error"].toString().startsWith ("No valid WAV files found under "));
    EXPECT_EQ (json["skipped"][0]["reason"].toString(), "notInNoteFolder");
}

TEST (InspectCommand, ShowsProgressOnlyWhenAskedAndErasesIt)
{
    const TemporaryFolder scratch;
    for (int take = 1; take <= 3; ++take)
        writeToneWav (scratch / ("D3/x_rr" + juce::String (take) + ".wav"), 32);

    const auto quiet = runInspect ({ scratch.get().getFullPathName() }, false);
    EXPECT_FALSE (quiet.err.containsChar ('\r'));

    const auto shown = runInspect ({ scratch.get().getFullPathName() }, true);
    EXPECT_EQ (shown.exitCode, 0);
    EXPECT_TRUE (shown.err.contains ("Loading samples: ")) << shown.err;
    EXPECT_TRUE (shown.err.endsWithChar ('\r')) << "the progress line is erased at the end";
}

TEST (InspectCommand, TheProgramPrintsTheReportAndItsExitStatus)
{
    const TemporaryFolder scratch;
    writeToneWav (scratch / "D3/D3_vel1_rr1.wav");

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { VORLUNE_INSPECT_PROGRAM, scratch.get().getFullPathName(), "--json" }, juce::ChildProcess::wantStdOut));
    // Reading to the end comes before waiting: a child whose output fills the pipe blocks until
    // someone reads it, and waiting first could then run into the timeout.
    const auto out = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (30000));
    EXPECT_EQ (process.getExitCode(), 0u);
    EXPECT_EQ ((int) juce::JSON::parse (out)["filesLoaded"], 1) << out;

    juce::ChildProcess usage;
    ASSERT_TRUE (usage.start (juce::StringArray { VORLUNE_INSPECT_PROGRAM }, juce::ChildProcess::wantStdErr));
    usage.readAllProcessOutput();
    ASSERT_TRUE (usage.waitForProcessToFinish (30000));
    EXPECT_EQ (usage.getExitCode(), 2u);
}
