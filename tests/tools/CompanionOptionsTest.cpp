// Every companion program, run as its users run it: it answers --help and --version, and
// refuses an option it does not know, before it writes anything (the demo set's maker once
// wrote the whole set into a folder named "--help").

#include "ProgramRun.h"
#include "TemporaryFolder.h"
#include "engine/ProjectInfo.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
struct OptionRow
{
    const char* program;
    const char* arguments; // in the shell's words, run in an empty folder
    int exitCode;
    const char* output; // found in what the program printed
};

class CompanionOptions : public testing::TestWithParam<OptionRow>
{
};

// Any name other than the two compared here falls through to the demo program's path, so a row for
// a further program needs a branch of its own. An empty result means that the build defines no
// path, and the test then skips the row.
juce::String pathOf (const juce::String& program)
{
    if (program == "vorlune-inspect")
        return VORLUNE_INSPECT_PROGRAM;
    if (program == "vorlune-render")
        return VORLUNE_RENDER_PROGRAM;
#ifdef VORLUNE_DEMO_PROGRAM
    return VORLUNE_DEMO_PROGRAM;
#else
    return {};
#endif
}
} // namespace

TEST_P (CompanionOptions, AnswerOrRefuseBeforeWritingAnything)
{
    const auto& row = GetParam();
    if (pathOf (row.program).isEmpty())
        GTEST_SKIP() << row.program << " is not built here (VORLUNE_BUILD_TOOLS is off)";
    const TemporaryFolder place;
    // The rows write VERSION where the program prints its version, so they stay valid when the
    // number changes. The line break after it makes the check fail if anything more follows on
    // that line.
    const auto expectedOutput = juce::String (row.output).replace ("VERSION", ProjectInfo::versionString);

    // The program starts inside the empty folder, so a relative name such as demo would be created
    // there and be counted below. The two paths are quoted in case they hold spaces; the arguments
    // are not, so that the shell splits "one two" into two.
    const auto run = programrun::runShell ("cd " + programrun::quoted (place.get()) + " && " + programrun::quoted (juce::File (pathOf (row.program))) + " " + row.arguments,
                                           60000);
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, row.exitCode) << run.output;
    EXPECT_TRUE (run.output.contains (expectedOutput)) << run.output;
    // Folders count as well as files: a program that took --help for its output folder would leave
    // one behind.
    EXPECT_EQ (place.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0)
        << "something was written by " << row.program << " " << row.arguments;
}

INSTANTIATE_TEST_SUITE_P (
    Programs, CompanionOptions,
    testing::Values (
        OptionRow { "vorlune-make-demo-samples", "--help", 0, "Usage: vorlune-make-demo-samples OUTPUT_FOLDER" },
        OptionRow { "vorlune-make-demo-samples", "-h", 0, "Usage: vorlune-make-demo-samples" },
        OptionRow { "vorlune-make-demo-samples", "demo --help", 0, "Usage: vorlune-make-demo-samples" },
        OptionRow { "vorlune-make-demo-samples", "--version", 0, "vorlune-make-demo-samples VERSION\n" },
        OptionRow { "vorlune-make-demo-samples", "--verbose demo", 2, "unknown option --verbose" },
        OptionRow { "vorlune-make-demo-samples", "demo -x", 2, "unknown option -x" },
        OptionRow { "vorlune-make-demo-samples", "", 2, "no folder given" },
        OptionRow { "vorlune-make-demo-samples", "one two", 2, "give exactly one folder" },
        OptionRow { "vorlune-inspect", "--help", 0, "Usage: vorlune-inspect" },
        OptionRow { "vorlune-inspect", "--version", 0, "vorlune-inspect VERSION\n" },
        OptionRow { "vorlune-inspect", "--verbose folder", 2, "unknown option --verbose" },
        OptionRow { "vorlune-render", "--help", 0, "Usage: vorlune-render" },
        OptionRow { "vorlune-render", "--version", 0, "vorlune-render VERSION\n" },
        OptionRow { "vorlune-render", "kit song.mid out.wav --loud", 2, "unknown option --loud" },
        OptionRow { "vorlune-render", "--loud 3 kit song.mid out.wav", 2, "unknown option --loud" }),
    [] (const testing::TestParamInfo<OptionRow>& info)
    {
        // GoogleTest wants only letters, digits and underscores in these names, so the rest is
        // dropped: row 2, "demo --help", becomes samples_demohelp_2. The index keeps names apart
        // that would otherwise become the same.
        auto name = juce::String (info.param.program).fromLastOccurrenceOf ("-", false, false) + "_" + info.param.arguments;
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_").toStdString() + "_" + std::to_string (info.index);
    });
