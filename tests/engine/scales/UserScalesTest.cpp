/*
 * Checks how scales are collected from disk, using real files in temporary folders. One path reads
 * a folder of scale files into scales and a list of skipped files with reasons; another finds the
 * user's folder through the environment; the last reads the single layout file of a sample folder.
 * Names must not repeat a built-in scale's on the folder and layout paths, and within a folder the
 * first file in name order keeps a shared name.
 */
#include "engine/scales/UserScales.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testsupport;

namespace
{
const juce::String kurd9 = "D3 A3 Bb3 C4 D4 E4 F4 G4 A4";

juce::StringArray namesOf (const std::vector<ScalePreset>& scales)
{
    juce::StringArray names;
    for (const auto& scale : scales)
        names.add (scale.name);
    return names;
}

/** Sets an environment variable for the life of the object, putting the old value back. */
class ScopedEnvironment
{
public:
    // A null value removes the variable for the object's life, which differs from setting it to an
    // empty string.
    ScopedEnvironment (const char* nameToSet, const char* value)
        : name (nameToSet)
    {
        // Copied into a string, because the memory getenv() points to may change once the variable
        // is set.
        if (const auto* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        // An empty optional means the variable did not exist, so it is removed again and not left
        // behind as an empty one.
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (UserScales, ReadsEveryScaleFileInNameOrderAndSaysWhyTheOthersGaveNothing)
{
    const TemporaryFolder folder;
    // Written before a-deep.scale, yet expected after it: the order comes from the file names and
    // not from when they were written.
    writeText (folder / "b-mine.scale", "My Kurd\n" + kurd9);
    writeText (folder / "a-deep.scale", "Deep Kurd\n" + kurd9 + " (Bb2 C3)");
    writeText (folder / "c-short.scale", "Short\nD3 A3 Bb3");
    writeText (folder / "d-same-name.scale", "My Kurd\n" + kurd9 + " C5");
    writeText (folder / "e-builtin-name.scale", "Celtic\n" + kurd9);
    writeText (folder / "readme.txt", "not a scale file: never read");
    // The byte 0xff never occurs in UTF-8, so this file is refused for its name, which the report
    // shows with the byte spelled out as \xff.
    folder.writeBytesAt ("f-bad\xff.scale", { 'X', '\n' });
    (folder / "g-folder.scale").createDirectory();

    const auto result = UserScales::readFolder (folder.get());
    EXPECT_EQ (namesOf (result.scales), juce::StringArray ({ "Deep Kurd", "My Kurd" }));
    EXPECT_EQ (result.scales[0].bottomNotes, 2);
    EXPECT_EQ (result.scales[1].toMidiNotes().size(), 9u);

    std::map<juce::String, juce::String> reasons;
    for (const auto& skipped : result.skipped)
        reasons[skipped.fileName] = skipped.reason;
    // Four reasons for eight entries: two were read, and the text file and the folder named like a
    // scale file are passed over without a report.
    EXPECT_EQ (reasons.size(), 4u);
    EXPECT_EQ (reasons["c-short.scale"], "it has 3 notes; a scale has 8 to 21");
    EXPECT_EQ (reasons["d-same-name.scale"], "another scale file before it already has the name \"My Kurd\"");
    EXPECT_EQ (reasons["e-builtin-name.scale"], "its name, \"Celtic\", is the name of a built-in scale; give it another");
    EXPECT_EQ (reasons["f-bad\\xff.scale"], "its file name is not valid UTF-8 text");
}

TEST (UserScales, ReadsAtMostTheirLimitOfFilesAndNothingFromAMissingFolder)
{
    const TemporaryFolder folder;
    // Padding to three digits makes name order equal number order. With a limit of 200 the files
    // run from 000 to 202, so the last three are skipped, 200.scale first.
    for (int i = 0; i < UserScales::maxFiles + 3; ++i)
        writeText (folder / (juce::String (i).paddedLeft ('0', 3) + ".scale"), "Scale " + juce::String (i) + "\n" + kurd9);

    const auto result = UserScales::readFolder (folder.get());
    EXPECT_EQ ((int) result.scales.size(), UserScales::maxFiles);
    ASSERT_EQ (result.skipped.size(), 3u);
    EXPECT_EQ (result.skipped[0].fileName, "200.scale");
    EXPECT_EQ (result.skipped[0].reason, "the folder holds more than 200 scale files; no more are read");

    // A missing folder is an ordinary empty result, with nothing reported as skipped.
    const auto none = UserScales::readFolder (folder / "missing");
    EXPECT_TRUE (none.scales.empty());
    EXPECT_TRUE (none.skipped.empty());
}

TEST (UserScales, TheUserFolderFollowsXdgDataHome)
{
    const TemporaryFolder data;
    {
        // The inner block ends the override before the fallback cases below set their own values.
        const ScopedEnvironment xdg ("XDG_DATA_HOME", data.get().getFullPathName().toRawUTF8());
        EXPECT_EQ (UserScales::getUserFolder(), data / "vorlune/scales");

        writeText (data / "vorlune/scales/mine.scale", "Mine\n" + kurd9);
        EXPECT_EQ (namesOf (UserScales::readUserFolder().scales), juce::StringArray ({ "Mine" }));
    }

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Unset, empty and relative values all lead to the folder under the home directory. The cast
    // gives the list one element type, which a bare nullptr beside string literals would not.
    for (const auto* value : { (const char*) nullptr, "", "relative/path" })
    {
        const ScopedEnvironment xdg ("XDG_DATA_HOME", value);
        EXPECT_EQ (UserScales::getUserFolder(), home.getChildFile (".local/share/vorlune/scales")) << (value ? value : "(unset)");
    }
}

TEST (UserScales, ASampleFolderCarriesItsLayoutUnderOneName)
{
    const TemporaryFolder samples;
    // A folder without a layout file is told apart from one whose layout cannot be used: present
    // is false here, but true with a failed reading at the end of this test.
    EXPECT_FALSE (UserScales::readSampleFolderLayout (samples.get()).present);

    writeText (samples / "layout.scale", "Kurd 9+2 of my drum\n" + kurd9 + " (E3 F3)");
    writeText (samples / "other.scale", "Other\n" + kurd9); // only the one name is the folder's layout
    auto layout = UserScales::readSampleFolderLayout (samples.get());
    ASSERT_TRUE (layout.present);
    ASSERT_TRUE (layout.reading.ok) << layout.reading.problem;
    EXPECT_EQ (layout.reading.scale.name, "Kurd 9+2 of my drum");
    EXPECT_EQ (layout.reading.scale.bottomNotes, 2);
    EXPECT_EQ (layout.file, samples / "layout.scale");

    // Replaces the good layout with one whose notes are fine but whose name is taken, so the
    // refusal can only come from the name.
    writeText (samples / "layout.scale", "Hijaz\n" + kurd9);
    layout = UserScales::readSampleFolderLayout (samples.get());
    ASSERT_TRUE (layout.present);
    EXPECT_FALSE (layout.reading.ok);
    EXPECT_EQ (layout.reading.problem, "its name, \"Hijaz\", is the name of a built-in scale; give it another");
}
