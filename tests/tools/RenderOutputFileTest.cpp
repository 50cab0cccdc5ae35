#include "AtomicOutputFile.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
bool writeText (AtomicOutputFile& file, const char* text)
{
    auto stream = file.createStream();
    return stream->writeText (text, false, false, nullptr);
}
} // namespace

TEST (RenderOutputFile, AppearsOnlyWhenCommitted)
{
    const TemporaryFolder scratch;
    const auto target = scratch / "out.wav";
    juce::String error;

    AtomicOutputFile file;
    ASSERT_TRUE (file.open (target, false, error)) << error;
    ASSERT_TRUE (writeText (file, "complete"));
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (file.getTemporaryFile().existsAsFile());
    EXPECT_EQ (file.getTemporaryFile().getParentDirectory(), scratch.get()); // same file system: rename is atomic

    ASSERT_TRUE (file.commit (error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "complete");
    EXPECT_EQ (scratch.listNames(), juce::StringArray { "out.wav" });
}

TEST (RenderOutputFile, LeavesNothingWhenAbandoned)
{
    const TemporaryFolder scratch;
    juce::String error;
    {
        AtomicOutputFile file;
        ASSERT_TRUE (file.open (scratch / "out.wav", false, error));
        writeText (file, "half");
    }
    EXPECT_TRUE (scratch.listNames().isEmpty());
}

TEST (RenderOutputFile, NeverReplacesAFileThatAppearedWhileWriting)
{
    const TemporaryFolder scratch;
    const auto target = scratch / "out.wav";
    juce::String error;

    AtomicOutputFile file;
    ASSERT_TRUE (file.open (target, false, error));
    writeText (file, "mine");
    writeText (target, "theirs");

    EXPECT_FALSE (file.commit (error));
    EXPECT_TRUE (error.endsWith ("already exists")) << error;
    EXPECT_EQ (target.loadFileAsString(), "theirs");
    EXPECT_EQ (scratch.listNames(), juce::StringArray { "out.wav" });
}

TEST (RenderOutputFile, ReplacesOnlyWhenAllowed)
{
    const TemporaryFolder scratch;
    const auto target = scratch / "out.wav";
    writeText (target, "old");
    juce::String error;

    AtomicOutputFile refused;
    EXPECT_FALSE (refused.open (target, false, error));
    EXPECT_TRUE (error.endsWith ("already exists")) << error;

    AtomicOutputFile allowed;
    ASSERT_TRUE (allowed.open (target, true, error)) << error;
    writeText (allowed, "new");
    EXPECT_EQ (target.loadFileAsString(), "old"); // untouched until the commit
    ASSERT_TRUE (allowed.commit (error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (scratch.listNames(), juce::StringArray { "out.wav" });
}

TEST (RenderOutputFile, RefusesTargetsThatCannotBeWritten)
{
    const TemporaryFolder scratch;
    writeText (scratch / "plain", "x");
    (scratch / "folder").createDirectory();

    const std::vector<std::pair<juce::File, const char*>> rows {
        { scratch / "folder", "is a folder" },
        { scratch / "missing/out.wav", "does not exist" },
        { scratch / "plain/out.wav", "does not exist" },
    };
    for (const auto& [target, message] : rows)
    {
        AtomicOutputFile file;
        juce::String error;
        EXPECT_FALSE (file.open (target, true, error)) << target.getFullPathName();
        EXPECT_TRUE (error.contains (message)) << error;
    }
    EXPECT_EQ (scratch.listNames(), (juce::StringArray { "folder", "plain" }));
}
