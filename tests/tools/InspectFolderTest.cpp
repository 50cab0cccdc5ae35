/*
 * Builds small sample folders on disk and compares what FolderInspector reports about them, and
 * how InspectionPrinter writes that report as text and JSON, with expectations worked out by hand.
 * The parameterized part runs a table: create() turns a row's items into files or folders,
 * inspect() reads the result, and the warning kinds and skipped paths must match the row. The
 * single tests after it look at details a row does not hold, such as note numbers, scale gaps,
 * progress calls and exact wording. Tests that need files work in a TemporaryFolder of their own;
 * the last one also fills the player's scale folder and removes it itself.
 */
#include "AiffBytes.h"
#include "FlacBytes.h"
#include "FolderInspector.h"
#include "InspectionPrinter.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/scales/ScaleLibrary.h"
#include "engine/scales/UserScales.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>

using namespace testsupport;
using Kind = FolderInspector::WarningKind;
using Reason = FolderInspector::SkipReason;

namespace
{
Bytes cutTo (Bytes bytes, size_t size)
{
    bytes.resize (size);
    return bytes;
}

enum class Content
{
    wav,      // a short readable WAV file
    flac,     // a short readable FLAC file
    aiff,     // a short readable AIFF file
    emptyWav, // a WAV file with no sample frames
    text,     // text, whatever the name
    folder,   // an empty folder
};

struct Item
{
    std::string path;
    Content content = Content::wav;
};

struct InspectCase
{
    const char* name;
    std::vector<Item> items;
    // A multiset, because how often a kind occurs matters: a note lacking layers 2 and 3 must give
    // silentVelocityRange twice.
    std::multiset<Kind> warnings;                          // every warning but the per-scale ones, as kinds
    // The paths are relative to the inspected folder, and a skipped folder ends with a slash, as
    // in "H2/".
    std::map<juce::String, std::set<Reason>> skipped = {}; // path -> acceptable reasons
};

std::ostream& operator<< (std::ostream& os, const InspectCase& c)
{
    return os << c.name;
}

// Gives one WAV per listed layer, with no take tag: "D3" with { 2, 3 } becomes D3/hit_vel2.wav and
// D3/hit_vel3.wav. Rows use it to fill the layers they are not about, so that no missing-layer
// warning joins the expected ones.
std::vector<Item> withLayers (const char* noteFolder, std::initializer_list<int> layers)
{
    std::vector<Item> items;
    for (const auto layer : layers)
        items.push_back ({ std::string (noteFolder) + "/hit_vel" + std::to_string (layer) + ".wav", Content::wav });
    return items;
}

// Lets a row add special files to withLayers(). The right-hand side must be spelled
// std::vector<Item> { ... }, since C++ takes no bare braced list as an operand.
std::vector<Item> operator+ (std::vector<Item> a, const std::vector<Item>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

void create (const TemporaryFolder& scratch, const Item& item)
{
    const auto file = scratch / juce::String (item.path);
    // The content decides what is written and the path only names it, so a row can put text into
    // broken.wav or AIFF data into aiff.wav and expect noReader.
    switch (item.content)
    {
        case Content::wav:
            writeToneWav (file, 256);
            break;
        case Content::flac:
            writeBytes (file, flacFile (pcmFormat (1, 16), 256));
            break;
        case Content::aiff:
            writeBytes (file, aiffFile (pcmFormat (1, 16), 256));
            break;
        case Content::emptyWav:
            writeToneWav (file, 0);
            break;
        case Content::text:
            writeText (file, "not audio");
            break;
        case Content::folder:
            file.createDirectory();
            break;
    }
}

// A kind or path that a row does not list fails it, scaleNotesMissing aside. Three layers share
// the velocity range, so a note with files in layer 1 alone gives two silent ranges, and one with
// layers 1 and 3 gives one. Takes are judged against layer 1: with rr1 and rr2 there, an rr3 in
// layer 2 is unreachable, while a layer 2 that has rr2 but no rr1 gives a silent take. In
// VelInsideLevel, Level1_vel3.wav counts for layer 1, which is why no silent range is expected
// beside tagInsideWord.
const std::vector<InspectCase> inspectCases {
    { "CompleteNoteHasNothingToSay", withLayers ("D3", { 1, 2, 3 }), {} },
    { "UntaggedFilesAreAllLayerOne", { { "D3/D3.wav" } }, { Kind::silentVelocityRange, Kind::silentVelocityRange } },
    { "NoLayerOneIsSilentForSoftHits", withLayers ("D3", { 2, 3 }), { Kind::silentVelocityRange } },
    { "MissingMiddleLayer", withLayers ("D3", { 1, 3 }), { Kind::silentVelocityRange } },
    { "TakesAboveLayerOnesCountNeverPlay",
      { { "D3/a_vel1_rr1.wav" }, { "D3/a_vel1_rr2.wav" }, { "D3/a_vel2_rr1.wav" }, { "D3/a_vel2_rr2.wav" }, { "D3/a_vel2_rr3.wav" }, { "D3/a_vel3_rr1.wav" }, { "D3/a_vel3_rr2.wav" } },
      { Kind::unreachableTake } },
    { "GapInLayerOneFallsBackToTakeOne",
      { { "D3/a_vel1_rr1.wav" }, { "D3/a_vel1_rr3.wav" }, { "D3/a_vel2_rr1.wav" }, { "D3/a_vel2_rr2.wav" }, { "D3/a_vel2_rr3.wav" }, { "D3/a_vel3_rr1.wav" }, { "D3/a_vel3_rr2.wav" }, { "D3/a_vel3_rr3.wav" } },
      { Kind::takeFallsBack } },
    { "LayerWithoutTakeOneIsSilentForMissingTakes",
      { { "D3/a_vel1_rr1.wav" }, { "D3/a_vel1_rr2.wav" }, { "D3/a_vel2_rr2.wav" }, { "D3/a_vel3_rr1.wav" }, { "D3/a_vel3_rr2.wav" } },
      { Kind::silentTake } },
    { "LayerFourIsNeverChosen", withLayers ("D3", { 1, 2, 3, 4 }), { Kind::unusedLayer } },
    { "TwoFoldersGiveOneKey", withLayers ("C4", { 1, 2, 3 }) + std::vector<Item> { { "c4/other_vel1.wav" } }, { Kind::duplicateKey } },
    { "VelInsideLevel", { { "D3/Level1_vel3.wav" }, { "D3/x_vel2.wav" }, { "D3/x_vel3.wav" } }, { Kind::tagInsideWord } },
    { "RrInsideCarrier", withLayers ("D3", { 2, 3 }) + std::vector<Item> { { "D3/Carrier_vel1_rr2.wav" } }, { Kind::tagInsideWord } },
    { "VelWithoutDigits", withLayers ("D3", { 2, 3 }) + std::vector<Item> { { "D3/soft_vel_1.wav" } }, { Kind::tagWithoutNumber } },
    { "FlatFolderNameReadsAsOctaveZero", withLayers ("Db4", { 1, 2, 3 }), { Kind::octaveNotNumber, Kind::noteInNoScale } },
    { "NoteOutsideEveryScale", withLayers ("C2", { 1, 2, 3 }), { Kind::noteInNoScale } },
    { "NoteAboveMidiRange", withLayers ("C10", { 1, 2, 3 }), { Kind::noteOutOfMidiRange } },
    { "FileWithoutFrames", withLayers ("D3", { 2, 3 }) + std::vector<Item> { { "D3/a_vel1.wav", Content::emptyWav } }, { Kind::emptySample } },
    { "NoteFolderWithNothingLoadable", withLayers ("D3", { 1, 2, 3 }) + std::vector<Item> { { "F3/notes.txt", Content::text } }, { Kind::emptyNoteFolder }, { { "F3/notes.txt", { Reason::notASampleName } } } },
    { "LayersInThreeFormats", { { "D3/hit_vel1.wav" }, { "D3/hit_vel2.flac", Content::flac }, { "D3/hit_vel3.AIF", Content::aiff } }, {} },
    { "OneRecordingInTwoFormats", withLayers ("D3", { 1, 2, 3 }) + std::vector<Item> { { "D3/hit_vel2.flac", Content::flac }, { "D3/hit_vel3.aiff", Content::aiff } }, {}, { { "D3/hit_vel2.flac", { Reason::duplicate } }, { "D3/hit_vel3.aiff", { Reason::duplicate } } } },
    { "EverythingTheLoaderPassesOver",
      withLayers ("D3", { 1, 2, 3 }) + std::vector<Item> { { "top.wav" }, { "H2/a.wav" }, { ".git/a.wav" }, { "C-2/a.wav" }, { "D3/inner/a.wav" }, { "D3/notes.txt", Content::text }, { "D3/song.mp3", Content::text }, { "D3/broken.wav", Content::text }, { "D3/cracked.flac", Content::text }, { "D3/aiff.wav", Content::aiff } },
      {},
      { { "top.wav", { Reason::notInNoteFolder } },
        { "H2/", { Reason::notANoteFolder } },
        { ".git/", { Reason::notANoteFolder } },
        { "C-2/", { Reason::noteBelowZero } },
        { "D3/inner/", { Reason::folderInsideNote } },
        { "D3/notes.txt", { Reason::notASampleName } },
        { "D3/song.mp3", { Reason::notASampleName } },
        { "D3/broken.wav", { Reason::noReader } },
        { "D3/cracked.flac", { Reason::noReader } },
        { "D3/aiff.wav", { Reason::noReader } } } },
};

class InspectFolder : public testing::TestWithParam<InspectCase>
{
};
} // namespace

TEST_P (InspectFolder, ReportsTheWarningsAndSkippedItemsOfTheFolder)
{
    const auto& row = GetParam();
    const TemporaryFolder scratch;
    for (const auto& item : row.items)
        create (scratch, item);

    const auto result = FolderInspector::inspect (scratch.get());
    // A folder that gives no sample at all does not load, so every row needs at least one readable
    // file, even the rows about skipped ones.
    ASSERT_TRUE (result.loaded) << result.error;

    std::multiset<Kind> kinds;
    juce::StringArray messages;
    for (const auto& w : result.warnings)
    {
        messages.add (w.message);
        // One note cannot fill a scale, so these warnings would only repeat from row to row.
        // NamesTheNotesOfEachScaleThatHaveNoSamples checks them instead.
        if (w.kind != Kind::scaleNotesMissing)
            kinds.insert (w.kind);
    }
    EXPECT_EQ (kinds, row.warnings) << messages.joinIntoString ("\n");

    std::map<juce::String, Reason> skipped;
    for (const auto& s : result.skipped)
        skipped[s.relativePath] = s.reason;
    EXPECT_EQ (skipped.size(), row.skipped.size());
    for (const auto& [path, reasons] : row.skipped)
    {
        // Has to stop the test on a missing path: operator[] in the next check would otherwise
        // insert the path with a default reason and compare that.
        ASSERT_EQ (skipped.count (path), 1u) << path;
        EXPECT_EQ (reasons.count (skipped[path]), 1u) << path << ": " << FolderInspector::describe (skipped[path]);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, InspectFolder, testing::ValuesIn (inspectCases),
                          [] (const testing::TestParamInfo<InspectCase>& info)
                          { return std::string (info.param.name); });

TEST (InspectFolder, ListsNotesLayersAndTakesAsTheInstrumentFilesThem)
{
    const TemporaryFolder scratch;
    // Covers the ways files come together in one note: D3 and d3 merge, tags are read in either
    // case, and x_rr1.wav without a vel tag goes to layer 1.
    for (const auto* path : { "D3/a_vel1_rr1.wav", "D3/a_vel1_rr2.wav", "d3/B_VEL2_RR1.wav", "F#3/x_vel3_rr4.wav", "F#3/x_rr1.wav" })
        writeToneWav (scratch / path, 300, 2, 44100.0);

    const auto result = FolderInspector::inspect (scratch.get());
    ASSERT_TRUE (result.loaded);
    EXPECT_EQ (result.filesLoaded, 5);
    ASSERT_EQ (result.notes.size(), 2u);

    const auto& d = result.notes[0];
    // Folder D3 is MIDI note 50, which is (3 + 1) × 12 + 2, and its label is D2 because labels
    // count octaves one lower than folder names. F#3 below follows the same rule: 54 and F#2.
    EXPECT_EQ (d.note, 50);
    EXPECT_EQ (d.label, "D2");
    EXPECT_EQ (d.folderNames.size(), 2);
    EXPECT_TRUE (d.folderNames.contains ("D3") && d.folderNames.contains ("d3"));
    ASSERT_EQ (d.layers.size(), 2u);
    EXPECT_EQ (d.layers[0].takes, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (d.layers[1].layer, 2);
    // Every scale that plays the note: the instrument's four first, then the built-in scales on D.
    EXPECT_EQ (d.scales[0], "D Kurd");
    EXPECT_EQ (d.scales[3], "Hijaz");
    EXPECT_TRUE (d.scales.contains ("Kurd 9 (D)") && d.scales.contains ("Celtic Minor 9 (D)"));
    EXPECT_FALSE (d.scales.contains ("Pygmy 9 (C#)"));

    const auto& fs = result.notes[1];
    EXPECT_EQ (fs.note, 54);
    EXPECT_EQ (fs.label, "F#2");
    ASSERT_EQ (fs.layers.size(), 2u);
    EXPECT_EQ (fs.layers[1].layer, 3);
    EXPECT_EQ (fs.layers[1].takes, std::vector<int> { 4 });
    EXPECT_EQ (fs.layers[1].files[0].numChannels, 2);
    EXPECT_EQ (fs.layers[1].files[0].numFrames, 300);
    EXPECT_DOUBLE_EQ (fs.layers[1].files[0].sampleRate, 44100.0);
    EXPECT_EQ (fs.scales[0], "Hijaz");
    EXPECT_TRUE (fs.scales.contains ("Pygmy 9 (C#)"));
}

TEST (InspectFolder, NamesTheNotesOfEachScaleThatHaveNoSamples)
{
    const TemporaryFolder scratch;
    for (const auto* folder : { "D3", "F3", "G3", "A3", "C4", "D4", "F4", "G4", "A4" })
        writeToneWav (scratch / (juce::String (folder) + "/x.wav"), 64);

    const auto result = FolderInspector::inspect (scratch.get());
    ASSERT_EQ (result.scales.size(), ScaleLibrary::getScales().size());

    // The folders give notes 50, 53, 55, 57, 60, 62, 65, 67 and 69. Celtic also asks for E3, B3
    // and E4, hence 52, 59 and 64. The lists are compared element by element, so order counts:
    // Kurd 12 (D) ends with 52 after 72. Scales without an entry here are passed over by the loop.
    const std::map<juce::String, std::vector<int>> expectedMissing {
        { "D Kurd", {} },
        { "Celtic", { 52, 59, 64 } },
        { "Integral", { 59, 71 } },
        { "Hijaz", { 51, 54, 58, 63, 66 } },
        { "Kurd 9 (D)", { 58, 64 } },
        { "Kurd 12 (D)", { 58, 64, 72, 52 } },
    };
    int scaleWarnings = 0;
    for (const auto& scale : result.scales)
    {
        if (expectedMissing.count (scale.name) > 0)
        {
            EXPECT_EQ (scale.missingNotes, expectedMissing.at (scale.name)) << scale.name;
        }
    }
    // Warnings only for the instrument's four; the other built-in scales are listed.
    for (const auto& w : result.warnings)
        scaleWarnings += w.kind == Kind::scaleNotesMissing ? 1 : 0;
    // These are Celtic, Integral and Hijaz. D Kurd lacks nothing, and the gaps of Kurd 9 (D) must
    // not add a fourth.
    EXPECT_EQ (scaleWarnings, 3);
}

TEST (InspectFolder, ExplainsAFolderTheInstrumentRefuses)
{
    const TemporaryFolder scratch;
    writeToneWav (scratch / "C4.wav");
    writeText (scratch / "D3/readme.txt", "hello");

    const auto result = FolderInspector::inspect (scratch.get());
    EXPECT_FALSE (result.loaded);
    EXPECT_EQ (result.error, "No valid WAV files found under " + scratch.get().getFullPathName());
    // Skipped items are reported even though loading failed: C4.wav lies outside any note folder,
    // and readme.txt has no sample file's name.
    EXPECT_EQ (result.skipped.size(), 2u);

    const auto missing = FolderInspector::inspect (scratch / "nope");
    EXPECT_FALSE (missing.loaded);
    EXPECT_EQ (missing.error, "Sample folder does not exist: " + (scratch / "nope").getFullPathName());
    EXPECT_TRUE (missing.skipped.empty());
    EXPECT_TRUE (missing.warnings.empty());
}

TEST (InspectFolder, ReportsLoadingProgressUpToTheLastFile)
{
    const TemporaryFolder scratch;
    for (int take = 1; take <= 6; ++take)
        writeToneWav (scratch / ("D3/x_rr" + juce::String (take) + ".wav"), 32);

    std::vector<std::pair<int, int>> calls;
    FolderInspector::inspect (scratch.get(), [&calls] (int done, int total)
                              { calls.emplace_back (done, total); });

    // The loop would pass without checking anything if the callback never ran. Inside it, the
    // total must be the full six from the first call on, and done may not exceed it.
    ASSERT_FALSE (calls.empty());
    for (const auto& [done, total] : calls)
    {
        EXPECT_EQ (total, 6);
        EXPECT_LE (done, total);
    }
}

TEST (InspectPrinter, WritesTakesInShortForm)
{
    EXPECT_EQ (InspectionPrinter::formatTakes ({ 1 }), "1");
    EXPECT_EQ (InspectionPrinter::formatTakes ({ 1, 2, 3, 4 }), "1-4");
    EXPECT_EQ (InspectionPrinter::formatTakes ({ 1, 3 }), "1, 3");
    EXPECT_EQ (InspectionPrinter::formatTakes ({ 1, 2, 5, 7, 8 }), "1-2, 5, 7-8");
}

TEST (InspectPrinter, JsonCarriesTheWholeReport)
{
    const TemporaryFolder scratch;
    writeBytes (scratch / "D3/a_vel1_rr1.flac", flacFile (pcmFormat (1, 16), 100));
    writeToneWav (scratch / "D3/Level2_vel3.wav", 100);
    writeText (scratch / "notes.txt", "x");
    // An AIFF file opens with a 12-byte FORM header, and a chunk header takes 8 more, so 30 bytes
    // leave 10 of the 18 that the COMM chunk needs. That gives the badHeader reason and the detail
    // text expected below.
    writeBytes (scratch / "D3/cut.aiff", cutTo (aiffFile (pcmFormat (1, 16), 100), 30));

    const auto json = juce::JSON::parse (InspectionPrinter::toJson (FolderInspector::inspect (scratch.get())));
    ASSERT_TRUE (json.isObject());
    EXPECT_TRUE ((bool) json["loaded"]);
    EXPECT_EQ ((int) json["filesLoaded"], 2);

    const auto& notes = *json["notes"].getArray();
    ASSERT_EQ (notes.size(), 1);
    EXPECT_EQ ((int) notes[0]["note"], 50);
    EXPECT_EQ (notes[0]["label"].toString(), "D2");
    EXPECT_EQ (notes[0]["layers"].size(), 2);
    EXPECT_EQ ((int) notes[0]["layers"][1]["layer"], 2); // "Level2" decides the layer
    EXPECT_EQ (notes[0]["layers"][1]["files"][0]["path"].toString(), "D3/Level2_vel3.wav");
    EXPECT_EQ (notes[0]["layers"][1]["files"][0]["format"].toString(), "WAV");
    EXPECT_EQ (notes[0]["layers"][0]["files"][0]["format"].toString(), "FLAC");

    ASSERT_EQ (json["skipped"].size(), 2);
    EXPECT_EQ (json["skipped"][0]["path"].toString(), "D3/cut.aiff");
    EXPECT_EQ (json["skipped"][0]["reason"].toString(), "badHeader");
    EXPECT_EQ (json["skipped"][0]["format"].toString(), "AIFF");
    EXPECT_EQ (json["skipped"][0]["detail"].toString(), "the COMM chunk is cut short");
    EXPECT_EQ (json["skipped"][1]["reason"].toString(), "notInNoteFolder");
    EXPECT_TRUE (json["skipped"][1]["format"].isVoid());
    EXPECT_EQ (json["scales"].size(), (int) ScaleLibrary::getScales().size());
    EXPECT_EQ (json["scales"][0]["source"].toString(), "instrument");
    EXPECT_EQ ((int) json["scales"][4]["id"], 4);
    EXPECT_EQ (json["scales"][4]["source"].toString(), "builtIn");

    juce::StringArray kinds;
    for (const auto& w : *json["warnings"].getArray())
        kinds.add (w["kind"].toString());
    EXPECT_TRUE (kinds.contains ("tagInsideWord"));
    // Level2_vel3.wav went to layer 2, so layer 3 has no file although the name says vel3.
    EXPECT_TRUE (kinds.contains ("silentVelocityRange"));
}

TEST (InspectPrinter, TextNamesEveryNoteSkippedFileAndWarning)
{
    const TemporaryFolder scratch;
    writeToneWav (scratch / "D3/a_vel1_rr1.wav", 100);
    writeToneWav (scratch / "D3/a_vel1_rr2.wav", 100);
    writeText (scratch / "H2/x.wav", "x");
    writeBytes (scratch / "F3/f_vel1_rr1.flac", flacFile (pcmFormat (1, 16), 100));
    writeBytes (scratch / "F3/f_vel1_rr2.flac", flacFile (pcmFormat (1, 16), 100));
    writeToneWav (scratch / "F3/f_vel1_rr3.wav", 100);
    // Shares its name with the FLAC written above, so the WAV is loaded and the FLAC skipped. Of
    // seven files on disk five load: two for D3, and for F3 rr1 and rr3 as WAV and rr2 as FLAC,
    // which gives "2 WAV, 1 FLAC".
    writeToneWav (scratch / "F3/f_vel1_rr1.wav", 100);

    std::ostringstream out;
    InspectionPrinter::printText (FolderInspector::inspect (scratch.get()), out);
    const juce::String text (out.str());

    EXPECT_TRUE (text.contains ("Loaded 5 files for 2 notes.")) << text;
    EXPECT_TRUE (text.contains ("D3      50  D2    layer 1: takes 1-2   (WAV)")) << text;
    EXPECT_TRUE (text.contains ("F3      53  F2    layer 1: takes 1-3   (2 WAV, 1 FLAC)")) << text;
    juce::String folderLine; // a folder has no format: its column stays empty
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("  H2/"))
            folderLine = line;
    EXPECT_TRUE (folderLine.contains ("      not a note folder")) << text;
    EXPECT_TRUE (text.contains ("  F3/f_vel1_rr1.flac  FLAC  a duplicate of a file of the same name in another format: the same recording as \"f_vel1_rr1.wav\", which is read instead")) << text;
    EXPECT_TRUE (text.contains ("Scales this folder covers fully (0 of " + juce::String ((int) ScaleLibrary::getScales().size()) + "): none")) << text;
    // D Kurd has nine notes, of which the folder has D3 and F3. The line break and two spaces in
    // front find its entry at the start of a line, not a mention elsewhere.
    EXPECT_TRUE (text.contains ("\n  D Kurd ") && text.contains (" 7 of 9 notes have no samples: G3 A3 C4 D4 F4 G4 A4")) << text;
    EXPECT_TRUE (text.contains ("has no layer-3 file")) << text;
}

// The folder's own layout and the player's scale files: which ones it covers, and the files that
// give no scale, with their reasons.
TEST (InspectFolder, ReportsTheFoldersLayoutAndThePlayersScalesWithTheNotesTheyLack)
{
    const TemporaryFolder scratch;
    // The folder A#3 serves the Bb3 in the scale files, since both names mean note 58.
    for (const auto* folder : { "D3", "A3", "A#3", "C4", "D4", "E4", "F4", "G4", "A4" })
        writeToneWav (scratch / (juce::String (folder) + "/x.wav"), 64);
    // The first line is the scale's name, the second its notes. E3 and F3 in brackets count as
    // notes of the scale too, which makes 11, and they are the two without a folder: 52 and 53.
    writeText (scratch / "layout.scale", "My drum 9+2\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 (E3 F3)");

    const auto userFolder = UserScales::getUserFolder();
    userFolder.createDirectory();
    writeText (userFolder.getChildFile ("kurd.scale"), "Mine\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4");
    writeText (userFolder.getChildFile ("bad.scale"), "Bad\nD3 H3");

    const auto result = FolderInspector::inspect (scratch.get());
    // The player's scale folder is not part of scratch, so it is removed here, before the first
    // check: a failing ASSERT leaves the test at once, and the scale files would stay behind for
    // later tests to find. The result already holds what was read.
    userFolder.deleteRecursively();
    EXPECT_TRUE (result.skipped.empty()) << "the layout is no stray file";

    // The layout comes first in the list and the player's own scales last. Two entries are the
    // least that keeps front() and back() valid and apart.
    ASSERT_GE (result.scales.size(), 2u);
    const auto& layout = result.scales.front();
    EXPECT_EQ (layout.name, "My drum 9+2");
    EXPECT_EQ (layout.source, FolderInspector::ScaleSource::folderLayout);
    EXPECT_EQ (layout.missingNotes, (std::vector<int> { 52, 53 }));
    const auto& mine = result.scales.back();
    EXPECT_EQ (mine.name, "Mine");
    EXPECT_EQ (mine.source, FolderInspector::ScaleSource::user);
    EXPECT_TRUE (mine.missingNotes.empty());

    // The layout is listed with its scale's name although it was read, while kurd.scale, which was
    // read as well, is not. bad.scale is there for its reason.
    ASSERT_EQ (result.scaleFiles.size(), 2u);
    EXPECT_EQ (result.scaleFiles[0].file, "layout.scale");
    EXPECT_EQ (result.scaleFiles[0].scaleName, "My drum 9+2");
    EXPECT_EQ (result.scaleFiles[1].file, "bad.scale");
    EXPECT_EQ (result.scaleFiles[1].reason, "line 2: \"H3\" is not a note (write notes like D3, Bb3 or F#4)");

    std::ostringstream out;
    InspectionPrinter::printText (result, out);
    const juce::String text (out.str());
    EXPECT_TRUE (text.contains ("Kurd 9 (D), ") && text.contains ("Mine (yours)")) << text;
    EXPECT_TRUE (text.contains ("  My drum 9+2 (this folder's layout) ") && text.contains (" 2 of 11 notes have no samples: E3 F3")) << text;
    EXPECT_TRUE (text.contains ("bad.scale (in your scale folder): not read, line 2")) << text;

    // A layout that gives no scale is a warning about the folder.
    writeText (scratch / "layout.scale", "Short\nD3 A3");
    bool warned = false;
    // Two notes are fewer than the 8 a scale needs, so the new layout is refused. One matching
    // warning is enough, whatever others the folder brings.
    for (const auto& w : FolderInspector::inspect (scratch.get()).warnings)
        warned = warned || (w.kind == Kind::layoutNotRead && w.message.endsWith ("it has 2 notes; a scale has 8 to 21"));
    EXPECT_TRUE (warned);
}
