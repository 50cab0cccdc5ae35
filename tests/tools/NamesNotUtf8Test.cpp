// Names that are not valid UTF-8: the companion programs never crash on them, never show them
// as some other name, and never let them make their own output invalid text.

#include "FolderInspector.h"
#include "InspectCommand.h"
#include "InspectionPrinter.h"
#include "MidiFiles.h"
#include "PrintableName.h"
#include "ProgramRun.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/FolderListing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

TEST (PrintableName, ChecksUtf8StrictlyAndEscapesEveryByteThatIsNot)
{
    struct Row
    {
        std::string bytes;
        bool valid;
        const char* shown;
    };
    const std::vector<Row> rows {
        { "D3_vel1.wav", true, "D3_vel1.wav" },
        { "F\xc3\xbcr Elise", true, "F\xc3\xbcr Elise" },                           // ü
        { "\xe2\x82\xac \xf0\x9f\xa5\x81", true, "\xe2\x82\xac \xf0\x9f\xa5\x81" }, // € and a drum
        { "b\xff_rr2", false, "b\\xFF_rr2" },
        { "lone \x80 continuation", false, "lone \\x80 continuation" },
        { "overlong \xc1\x81", false, "overlong \\xC1\\x81" },
        { "overlong \xe0\x80\xaf", false, "overlong \\xE0\\x80\\xAF" },
        { "surrogate \xed\xa0\x80", false, "surrogate \\xED\\xA0\\x80" },
        { "beyond \xf4\x90\x80\x80", false, "beyond \\xF4\\x90\\x80\\x80" },
        { "cut short \xe2\x82", false, "cut short \\xE2\\x82" },
        { "back\\slash", true, "back\\x5Cslash" }, // so that an escape is never ambiguous
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.bytes);
        EXPECT_EQ (PrintableName::isValidUtf8 (row.bytes), row.valid);
        const auto shown = PrintableName::escape (row.bytes);
        EXPECT_EQ (shown.toStdString(), row.shown);
        EXPECT_TRUE (PrintableName::isValidUtf8 (shown.toStdString()));
    }
}

namespace
{
/** Creates a folder or a copy of a file under a name given as raw bytes. */
void makeFolder (const std::string& path)
{
    ASSERT_EQ (::mkdir (path.c_str(), 0755), 0) << path;
}

void copyFile (const juce::File& from, const std::string& to)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (from.loadFileAsData (bytes));
    auto* out = std::fopen (to.c_str(), "wb");
    ASSERT_NE (out, nullptr) << to;
    std::fwrite (bytes.getData(), 1, bytes.getSize(), out);
    std::fclose (out);
}
} // namespace

// The invalid bytes here are ones that juce::String keeps as they are; some others (a lone
// continuation byte, an overlong form) it cannot hold safely at all, which is the sample loader's
// matter, as it lists the folder before the inspector does.
TEST (InspectNamesNotUtf8, AreShownByteForByteAndWarnedAbout)
{
    const TemporaryFolder scratch;
    const auto root = scratch.get().getFullPathName().toStdString();
    writeToneWav (scratch / "D3/a_rr1.wav", 128);
    copyFile (scratch / "D3/a_rr1.wav", root + "/D3/b\xff_rr2.wav");
    copyFile (scratch / "D3/a_rr1.wav", root + "/D3/c\xed\xa0\x80_rr3.wav");
    makeFolder (root + "/F3\xfe");
    copyFile (scratch / "D3/a_rr1.wav", root + "/F3\xfe/x.wav");
    copyFile (scratch / "D3/a_rr1.wav", root + "/top\xff.wav");

    const auto result = FolderInspector::inspect (scratch.get());
    ASSERT_TRUE (result.loaded) << result.error;

    // Every path the report holds is valid text and names the file byte for byte.
    juce::StringArray paths;
    for (const auto& note : result.notes)
        for (const auto& layer : note.layers)
            for (const auto& file : layer.files)
                paths.add (file.relativePath);
    for (const auto& item : result.skipped)
        paths.add (item.relativePath);
    for (const auto& path : paths)
        EXPECT_TRUE (PrintableName::isValidUtf8 (path.toStdString())) << path;
    EXPECT_TRUE (paths.contains ("D3/b\\xFF_rr2.wav")) << paths.joinIntoString ("\n");
    EXPECT_TRUE (paths.contains ("D3/c\\xED\\xA0\\x80_rr3.wav")) << paths.joinIntoString ("\n");
    EXPECT_TRUE (paths.contains ("top\\xFF.wav")) << paths.joinIntoString ("\n");

    juce::StringArray flagged;
    for (const auto& w : result.warnings)
        if (w.kind == FolderInspector::WarningKind::nameNotUtf8)
            flagged.add (w.relativePath);
    flagged.sort (false);
    EXPECT_EQ (flagged, (juce::StringArray { "D3/b\\xFF_rr2.wav", "D3/c\\xED\\xA0\\x80_rr3.wav", "F3\\xFE/", "top\\xFF.wav" }));

    // The report, as text and as JSON, is valid text; the JSON parses.
    std::ostringstream text;
    InspectionPrinter::printText (result, text);
    EXPECT_TRUE (PrintableName::isValidUtf8 (text.str())) << text.str();
    const auto json = InspectionPrinter::toJson (result);
    EXPECT_TRUE (PrintableName::isValidUtf8 (json.toStdString()));
    EXPECT_TRUE (juce::JSON::parse (json).isObject());
}

TEST (InspectNamesNotUtf8, AnArgumentThatIsNotUtf8IsRefusedByBothPrograms)
{
    const TemporaryFolder scratch;
    writeToneWav (scratch / "kit/D3/hit.wav");
    writeMidi (scratch / "song.mid", { { 0, 0, 50, 30 } }, { { 0, 500000 } });

    const auto badName = "\"$(printf 'take\\377.wav')\"";
    const auto inspect = programrun::runShell (programrun::quoted (juce::File (VORLUNE_INSPECT_PROGRAM)) + " \"$(printf 'kit\\377')\"", 30000);
    const auto render = programrun::runShell ("cd " + programrun::quoted (scratch.get()) + " && " + programrun::quoted (juce::File (VORLUNE_RENDER_PROGRAM)) + " kit song.mid " + badName, 30000);

    for (const auto& run : { inspect, render })
    {
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("\\xFF")) << run.output;
        EXPECT_TRUE (run.output.contains ("is not valid UTF-8 text")) << run.output;
    }
    EXPECT_EQ (scratch.listNames(), (juce::StringArray { "kit", "song.mid" })); // nothing written under another name
}

// Bytes that juce::String cannot hold safely (a stray continuation byte, an overlong form) are
// listed by the inspector without ever making a juce::String of them.
TEST (InspectNamesNotUtf8, TheInspectorsListingKeepsEveryNameAsItsBytes)
{
    const TemporaryFolder scratch;
    const auto root = scratch.get().getFullPathName().toStdString();
    const std::string stray = root + "/D3/x\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80y.wav";
    const std::string overlong = root + "/D3/\xc1\x81\xc1\x81\xc1\x81.wav";
    const std::string folder = root + "/D3/inner\xc0\x80";

    // Removed by their bytes before the scratch folder goes: juce would list them unsafely.
    struct RemoveByBytes
    {
        std::vector<std::string> files, folders;
        ~RemoveByBytes()
        {
            for (const auto& f : files)
                ::unlink (f.c_str());
            for (const auto& f : folders)
                ::rmdir (f.c_str());
        }
    } removal { { stray, overlong }, { folder } };

    writeToneWav (scratch / "D3/a.wav", 64);
    copyFile (scratch / "D3/a.wav", stray);
    copyFile (scratch / "D3/a.wav", overlong);
    makeFolder (folder);

    const auto entries = FolderListing::list (root + "/D3");
    ASSERT_EQ (entries.size(), 4u);

    std::map<std::string, const FolderListing::Entry*> byName;
    for (const auto& e : entries)
        byName[e.name] = &e;

    ASSERT_EQ (byName.count ("a.wav"), 1u);
    EXPECT_TRUE (byName["a.wav"]->validPath);
    EXPECT_EQ (byName["a.wav"]->file, scratch / "D3/a.wav");
    EXPECT_FALSE (byName["a.wav"]->isFolder);

    for (const auto* name : { "x\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80y.wav", "\xc1\x81\xc1\x81\xc1\x81.wav", "inner\xc0\x80" })
    {
        ASSERT_EQ (byName.count (name), 1u) << PrintableName::escape (std::string (name));
        EXPECT_FALSE (byName[name]->validPath);
        EXPECT_EQ (byName[name]->file, juce::File());
        EXPECT_EQ (byName[name]->path, root + "/D3/" + name);
    }
    EXPECT_TRUE (byName["inner\xc0\x80"]->isFolder);
}
