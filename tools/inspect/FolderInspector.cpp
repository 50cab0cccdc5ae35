/*
 * Loads a scale folder through the instrument's own SampleManager, then walks the same folder
 * again to explain the result: what loaded, what was skipped and why, and which hits would be
 * silent or play something unexpected. FolderInspector::inspect drives the work and matches each
 * file it lists to the loader's report entry by the bytes of its path. Loaded files are sorted by
 * key before they are grouped into notes, layers and takes, and the later checks rely on that
 * order. Analysis adds its warnings to the same Result that inspect fills, and they are sorted by
 * note at the very end.
 */
#include "FolderInspector.h"

#include "PrintableName.h"
#include "TakeRanges.h"
#include "engine/samples/FolderListing.h"
#include "engine/samples/SampleNaming.h"
#include "engine/scales/ScaleFile.h"
#include "engine/scales/ScaleLibrary.h"
#include "engine/scales/UserScales.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

// The instrument's velocity layers: below 0.4 layer 1, below 0.75 layer 2, otherwise layer 3.
// A tone field gives 1 - d / r for a click at distance d from its centre; a computer key 0.85.
juce::String velocityRangeOf (int layer)
{
    // The MIDI figures come from velocity / 127: 50 gives 0.394 and 51 gives 0.402, on either side
    // of 0.4; 95 gives 0.748 and 96 gives 0.756, on either side of 0.75. For clicks, 1 - d / r is
    // below 0.4 once d is more than 60% of the radius. If the thresholds change, these texts must
    // be worked out again.
    switch (layer)
    {
        case 1:
            return "hits softer than 0.4 (MIDI velocities 1 to 50, clicks on the outer 40% of a tone field)";
        case 2:
            return "hits from 0.4 to below 0.75 (MIDI velocities 51 to 95, clicks between a quarter and 60% of the way out)";
        default:
            return "hits of 0.75 and harder (MIDI velocities 96 to 127, clicks near a tone field's centre, and every computer-key hit)";
    }
}

/** "D3 (note 50, label D2)": the folder name, the MIDI number and what the drum shows. */
juce::String noteTitle (int note)
{
    // The label can be empty, in which case the title leaves that part out instead of showing a
    // bare "label".
    const auto label = SampleNaming::drumLabelForNote (note);
    return SampleNaming::folderNameForNote (note) + " (note " + juce::String (note) + (label.isNotEmpty() ? ", label " + label : juce::String()) + ")";
}

/** "take 3", "takes 2-5, 9". */
juce::String takeList (const std::vector<TakeRanges::Range>& runs)
{
    return (TakeRanges::count (runs) > 1 ? "takes " : "take ") + TakeRanges::format (runs);
}

/** The bytes of a path, as the file system gave them. */
std::string rawPathOf (const juce::File& item)
{
    return item.getFullPathName().toRawUTF8();
}

/** What the inspector adds to the loader's reading of one tag: the word around it, and whether
    that word makes the reading a surprise. The tag, its position and its number are the
    loader's own (SampleNaming::readTag), so the report can never differ from what loads. */
struct TagFinding
{
    // The kinds exclude each other, and findTag tests insideWord before withoutNumber. A tag that
    // has both troubles is therefore reported as insideWord, with the value 1.
    enum class Kind
    {
        absent,
        clean,         // the tag starts a word and is followed by digits
        insideWord,    // a letter comes right before the first occurrence
        withoutNumber, // the first occurrence is not followed by a digit
    };

    Kind kind = Kind::absent;
    juce::String word; // the word around the first occurrence
    int value = 1;     // what the loader files the sample under (a missing number or 0 gives 1)
};

// Classifies the first occurrence of the tag in a file name without its extension. With the tag
// "vel", "D3_vel2_rr3" gives the word "vel2", value 2 and clean. "marvel_vel2" is caught at the
// "vel" of "marvel": no digit follows it, so the value is 1, and the letter before it makes the
// kind insideWord.
TagFinding findTag (const juce::String& name, const char* tag)
{
    const auto reading = SampleNaming::readTag (name, tag);

    TagFinding finding;
    if (!reading.isPresent())
        return finding;

    // Mirrors the number the sample is filed under, so the warning texts quote the layer or take
    // that is really used.
    finding.value = juce::jmax (1, reading.number);

    // The word grows over letters and digits in both directions and stops at characters such as
    // "_", "-" or a space. It is only quoted in messages; the kind is decided separately below.
    auto wordStart = reading.position;
    while (wordStart > 0 && juce::CharacterFunctions::isLetterOrDigit (name[wordStart - 1]))
        --wordStart;
    auto wordEnd = reading.digitsEnd;
    while (wordEnd < name.length() && juce::CharacterFunctions::isLetterOrDigit (name[wordEnd]))
        ++wordEnd;
    finding.word = name.substring (wordStart, wordEnd);

    // Only a letter directly before the tag counts. In "2vel3" the quoted word is the whole
    // "2vel3", yet the kind is clean because a digit comes before the tag.
    if (reading.position > 0 && juce::CharacterFunctions::isLetter (name[reading.position - 1]))
        finding.kind = TagFinding::Kind::insideWord;
    else if (!reading.hasNumber())
        finding.kind = TagFinding::Kind::withoutNumber;
    else
        finding.kind = TagFinding::Kind::clean;

    return finding;
}

/** The text after the note name of a folder name, read as the loader reads an octave. */
bool octaveTextHasNumber (const juce::String& folderName)
{
    // Skips the note letter and an optional sharp. "F#4" leaves "4" and passes, "D-1" leaves "-1"
    // and passes once the sign is dropped, while "D" leaves nothing and "Db4" leaves "b4", so both
    // fail.
    const auto octaveStart = (folderName.length() > 1 && folderName[1] == '#') ? 2 : 1;
    auto text = folderName.substring (octaveStart).trimStart();
    if (text.startsWithChar ('+') || text.startsWithChar ('-'))
        text = text.substring (1);
    return text.isNotEmpty() && juce::CharacterFunctions::isDigit (text[0]);
}

// Holds the checks that turn loaded files and grouped notes into warnings. It keeps only a
// reference to the Result, so that Result must outlive it, and inspect can go on filling the other
// fields between calls. The checks append in the order they run; inspect does the final ordering.
class Analysis
{
public:
    explicit Analysis (FolderInspector::Result& r)
        : result (r)
    {
    }

    // Use -1 as the note when the warning belongs to no single note; the final sort in inspect
    // moves those to the end. The path may be empty when no one file or folder is to blame.
    void warn (FolderInspector::WarningKind kind, int note, const juce::String& path, const juce::String& message)
    {
        result.warnings.push_back ({ kind, note, path, message });
    }

    // Checks one loaded file on its own. The empty-sample test comes first so that it also reaches
    // files whose names are not valid UTF-8, for which the tag checks are left out.
    void checkFileName (const FolderInspector::LoadedFile& file)
    {
        if (file.numFrames == 0)
            warn (FolderInspector::WarningKind::emptySample, file.key.note, file.relativePath,
                  "\"" + file.relativePath + "\" holds no sample frames: hits that pick it are silent");

        // A name that is no valid UTF-8 has its own warning: where its tags are is not clear.
        if (!PrintableName::isValidUtf8 (rawPathOf (file.file)))
            return;

        const auto name = file.file.getFileNameWithoutExtension();

        // The two tags are checked independently, so one file name can produce two warnings, one
        // for its layer and one for its take.
        for (const auto& [tag, what] : { std::pair<const char*, const char*> { SampleNaming::velocityTag, "velocity layer" }, { SampleNaming::takeTag, "take" } })
        {
            const auto reading = findTag (name, tag);
            const auto quotedTag = "\"" + juce::String (tag) + "\"";

            const auto prefix = "\"" + file.relativePath + "\": the first " + quotedTag;

            if (reading.kind == TagFinding::Kind::insideWord)
                warn (FolderInspector::WarningKind::tagInsideWord, file.key.note, file.relativePath,
                      prefix + " is inside the word \"" + reading.word + "\", so its " + what + " is read from there as " + juce::String (reading.value) + "; only the first " + quotedTag + " counts, so rename that word");
            else if (reading.kind == TagFinding::Kind::withoutNumber)
                warn (FolderInspector::WarningKind::tagWithoutNumber, file.key.note, file.relativePath,
                      prefix + " (in \"" + reading.word + "\") is not followed directly by digits, so its " + what + " is 1; only the first " + quotedTag + " counts");
        }
    }

    /** A name that is not valid UTF-8 is read by text functions that take an invalid byte
        together with the bytes after it: what the instrument makes of it is anyone's guess. */
    void checkNameIsText (const FolderListing::Entry& item, const juce::String& relativePath, int note)
    {
        // Called for skipped items as well as loaded ones, so a bad name is warned about whatever
        // became of the item. The path passed in is already escaped and can be printed.
        if (!PrintableName::isValidUtf8 (item.name))
            warn (FolderInspector::WarningKind::nameNotUtf8, note, relativePath,
                  "the name \"" + relativePath + "\" is not valid UTF-8 text (\\x marks each byte that is not): the instrument may read its note, layer or take wrongly, or not open it at all; rename it");
    }

    void checkDuplicates (const std::vector<FolderInspector::LoadedFile>& files)
    {
        // Grouping by the full key means files from different folders collide too, when both
        // folders stand for the same note.
        std::map<SampleManager::Key, juce::StringArray> pathsByKey;
        for (const auto& f : files)
            pathsByKey[f.key].add (f.relativePath);

        for (auto& [key, paths] : pathsByKey)
        {
            if (paths.size() < 2)
                continue;

            // The smallest path becomes the warning's own path, so the sort keeps the report the
            // same whatever order the files came in.
            paths.sort (false);
            warn (FolderInspector::WarningKind::duplicateKey, key.note, paths[0],
                  juce::String (paths.size()) + " files map to " + noteTitle (key.note) + ", layer " + juce::String (key.velocityLayer) + ", take " + juce::String (key.roundRobin) + ": " + paths.joinIntoString (", ") + "; only one is kept, and which one is not defined");
        }
    }

    /** Layers and takes as the instrument picks them: the take count always comes from
        layer 1, a missing take falls back to take 1 of the same layer, a missing layer is
        silent, and only layers 1 to 3 are ever chosen. */
    void checkPlayability (const FolderInspector::Note& note)
    {
        // Gives null for a layer without files. The pointer refers into note.layers, which stays
        // unchanged during this check.
        const auto findLayer = [&] (int layer) -> const FolderInspector::Layer*
        {
            for (const auto& l : note.layers)
                if (l.layer == layer)
                    return &l;
            return nullptr;
        };

        const auto* layerOne = findLayer (1);
        // inspect adds takes from files sorted by key and creates a layer together with its first
        // take. So takes is not empty here, and back() is the highest take. Appending takes out of
        // order would break this and the front() test below.
        const auto takeCount = layerOne != nullptr ? layerOne->takes.back() : 0;
        // With no layer 1 the count is 0, but hits still draw take 1, so the range to check is at
        // least 1 to 1.
        const auto highestDrawn = juce::jmax (1, takeCount);
        const auto countSource = takeCount > 0 ? "layer 1's highest take is " + juce::String (takeCount)
                                               : juce::String ("layer 1 has no file, so every hit draws take 1");

        // Only chooses a hint for the silent-layer message: when no file of the note has the tag,
        // the missing layers come from the naming and not from lost files.
        bool anyVelTag = false;
        for (const auto& layer : note.layers)
            for (const auto& f : layer.files)
                anyVelTag = anyVelTag || SampleNaming::readTag (f.file.getFileNameWithoutExtension(), SampleNaming::velocityTag).isPresent();

        // Runs over the layer numbers that can be chosen and not over the layers present, since an
        // absent layer is itself something to report.
        for (int layerNumber = 1; layerNumber <= 3; ++layerNumber)
        {
            const auto* layer = findLayer (layerNumber);
            if (layer == nullptr)
            {
                warn (FolderInspector::WarningKind::silentVelocityRange, note.note, {},
                      noteTitle (note.note) + " has no layer-" + juce::String (layerNumber) + " file: " + velocityRangeOf (layerNumber) + " are silent" + (anyVelTag ? juce::String() : juce::String (" (no file name of this note carries a \"vel\" tag, so all are layer 1)")));
                continue;
            }

            // Take numbers come from file names and may be as large as an int goes: the
            // takes that never play and the ones missing are found as runs, never one by one.
            std::vector<int> unreachable;
            // If layer 1 ends at take 2 and layer 2 holds takes 1 to 4, highestDrawn is 2 and
            // layer 2's takes 3 and 4 are collected here. For layer 1 itself the list stays empty,
            // because its own highest take sets the limit.
            for (const auto take : layer->takes)
                if (take > highestDrawn)
                    unreachable.push_back (take);

            const auto unreachableRuns = TakeRanges::of (unreachable);
            const auto missingRuns = TakeRanges::missing (layer->takes, highestDrawn);
            const auto hasTakeOne = layer->takes.front() == 1;
            const auto layerText = "layer " + juce::String (layerNumber);

            if (!unreachable.empty())
                warn (FolderInspector::WarningKind::unreachableTake, note.note, {},
                      noteTitle (note.note) + ", " + layerText + ": " + takeList (unreachableRuns) + (TakeRanges::count (unreachableRuns) > 1 ? " are" : " is") + " never played, because takes are counted from layer 1 and " + countSource);

            // If layer 1 goes up to take 4 and layer 2 holds takes 1 and 3, then 2 and 4 are
            // missing there, and hits that draw them play take 1. If layer 2 held only 2 and 3,
            // then 1 and 4 would be missing and silent, as there is no take 1 to fall back to.
            if (!missingRuns.empty())
            {
                const auto several = TakeRanges::count (missingRuns) > 1;
                if (hasTakeOne)
                    warn (FolderInspector::WarningKind::takeFallsBack, note.note, {},
                          noteTitle (note.note) + ", " + layerText + " has no " + takeList (missingRuns) + " (" + countSource + "): hits that draw " + (several ? "them" : "it") + " play take 1 of the layer again");
                else
                    warn (FolderInspector::WarningKind::silentTake, note.note, {},
                          noteTitle (note.note) + ", " + layerText + " lacks take 1, the fallback for missing takes, so its hits that draw " + takeList (missingRuns) + " are silent (" + countSource + ")");
            }
        }

        // One warning per surplus layer, pointing at its first file. A layer exists only because a
        // file was put in it, so front() is valid.
        for (const auto& layer : note.layers)
            if (layer.layer > 3)
                warn (FolderInspector::WarningKind::unusedLayer, note.note, layer.files.front().relativePath,
                      noteTitle (note.note) + ": layer " + juce::String (layer.layer) + " is loaded but never played; only layers 1 to 3 are chosen");

        // Notes above 127 get this warning alone; the scale test is skipped for them. With note 60
        // as C4, G9 is 127 and still in range, while G#9 is 128 and is reported here.
        if (note.note > 127)
            warn (FolderInspector::WarningKind::noteOutOfMidiRange, note.note, {},
                  noteTitle (note.note) + " is above MIDI note 127: no scale, key or MIDI keyboard can play it");
        else if (note.scales.isEmpty())
            warn (FolderInspector::WarningKind::noteInNoScale, note.note, {},
                  noteTitle (note.note) + " is in none of the scales (built-in, yours or this folder's layout): only a MIDI keyboard, or a scale transposed onto it, can play it");
    }

private:
    // Owned by the caller of the constructor, here a local of inspect.
    FolderInspector::Result& result;
};
} // namespace

juce::String FolderInspector::toIdentifier (SkipReason reason)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added reason. A value without a case falls through to the empty string.
    switch (reason)
    {
        case SkipReason::notInNoteFolder:
            return "notInNoteFolder";
        case SkipReason::notANoteFolder:
            return "notANoteFolder";
        case SkipReason::noteBelowZero:
            return "noteBelowZero";
        // The text differs from the enumerator's name here, so look identifiers up in this switch
        // and do not derive them from the enum's spelling.
        case SkipReason::folderInsideNote:
            return "folderInsideNoteFolder";
        case SkipReason::notASampleName:
            return "notASampleName";
        case SkipReason::noReader:
            return "noReader";
        case SkipReason::badHeader:
            return "badHeader";
        case SkipReason::tooLong:
            return "tooLong";
        case SkipReason::sparse:
            return "sparse";
        case SkipReason::overMemoryBudget:
            return "overMemoryBudget";
        case SkipReason::outOfMemory:
            return "outOfMemory";
        case SkipReason::notReported:
            return "notReported";
        case SkipReason::nameNotUtf8:
            return "nameNotUtf8";
        case SkipReason::duplicate:
            return "duplicate";
    }
    return {};
}

// Gives the wording for people, where toIdentifier gives the fixed word for the same reason. A new
// SkipReason needs a case in both, or one of them returns an empty string.
juce::String FolderInspector::describe (SkipReason reason)
{
    switch (reason)
    {
        case SkipReason::notInNoteFolder:
            return "not inside a note folder";
        case SkipReason::notANoteFolder:
            return "not a note folder (a note name is C to B, an optional #, and an octave)";
        case SkipReason::noteBelowZero:
            return "note folder for a note below MIDI note 0";
        case SkipReason::folderInsideNote:
            return "folder inside a note folder (never searched)";
        // The extensions are asked for and not written out, so this text follows the list in
        // SampleFileFormat.
        case SkipReason::notASampleName:
            return "not a sample file's name (" + SampleFileFormat::describeExtensions() + ")";
        case SkipReason::noReader:
            return "no reader accepts it (not a readable file of the format its name gives)";
        case SkipReason::badHeader:
            return "bad header";
        case SkipReason::tooLong:
            return "too long (more sample frames than a buffer can hold)";
        case SkipReason::sparse:
            return "a sparse file (its data is mostly holes, not a recording)";
        case SkipReason::overMemoryBudget:
            return "too large for the memory a folder's samples may take";
        case SkipReason::outOfMemory:
            return "not enough memory to load it";
        case SkipReason::notReported:
            return "not reported by the loader";
        case SkipReason::nameNotUtf8:
            return "name is not valid UTF-8 text";
        case SkipReason::duplicate:
            return "a duplicate of a file of the same name in another format";
    }
    return {};
}

juce::String FolderInspector::toIdentifier (WarningKind kind)
{
    // As with the skip reasons, a kind without a case gives an empty string, so each new
    // WarningKind needs its line here.
    switch (kind)
    {
        case WarningKind::silentVelocityRange:
            return "silentVelocityRange";
        case WarningKind::unreachableTake:
            return "unreachableTake";
        case WarningKind::takeFallsBack:
            return "takeFallsBack";
        case WarningKind::silentTake:
            return "silentTake";
        case WarningKind::unusedLayer:
            return "unusedLayer";
        case WarningKind::duplicateKey:
            return "duplicateKey";
        case WarningKind::tagInsideWord:
            return "tagInsideWord";
        case WarningKind::tagWithoutNumber:
            return "tagWithoutNumber";
        case WarningKind::octaveNotNumber:
            return "octaveNotNumber";
        case WarningKind::emptyNoteFolder:
            return "emptyNoteFolder";
        case WarningKind::emptySample:
            return "emptySample";
        case WarningKind::noteOutOfMidiRange:
            return "noteOutOfMidiRange";
        case WarningKind::noteInNoScale:
            return "noteInNoScale";
        case WarningKind::scaleNotesMissing:
            return "scaleNotesMissing";
        case WarningKind::nameNotUtf8:
            return "nameNotUtf8";
        case WarningKind::layoutNotRead:
            return "layoutNotRead";
    }
    return {};
}

juce::String FolderInspector::toIdentifier (ScaleSource source)
{
    switch (source)
    {
        case ScaleSource::folderLayout:
            return "folderLayout";
        case ScaleSource::instrument:
            return "instrument";
        case ScaleSource::builtIn:
            return "builtIn";
        case ScaleSource::user:
            return "user";
    }
    return {};
}

// The steps depend on each other: load, match files to the loader's entries, sort, collect the
// scales, group into notes, then check. The scales must be complete before the grouping, which
// records the scales each note is in, and playability can be judged only when a note has all its
// layers. Returns a Result in every case; failure to load shows in its loaded and error fields.
FolderInspector::Result FolderInspector::inspect (const juce::File& folder, const ProgressCallback& onProgress)
{
    Result result;
    result.folder = folder;

    SampleManager manager;
    SampleManager::LoadReport report;
    // An empty callback is not wrapped, because the lambda calls it without testing. The wrapper
    // answers true each time, so the caller's callback only watches and has no say in the loading.
    // The captured reference stays valid until inspect returns.
    if (onProgress)
        report.onProgress = [&onProgress] (int done, int total)
        {
            onProgress (done, total);
            return true;
        };

    // A failed load does not end the inspection: the walk below can still list why each file was
    // skipped. Only a path that is no folder stops it.
    result.loaded = manager.loadScaleFolder (folder, result.error, &report);

    if (!folder.isDirectory())
        return result;

    // Keyed by the paths' bytes: juce::String compares characters, and two different invalid
    // names can read as the same characters.
    std::map<std::string, const SampleManager::LoadReport::Entry*> entryByPath;
    // The map points into report.entries, so that vector must not change from here on.
    for (const auto& entry : report.entries)
        entryByPath[entry.path] = &entry;

    const auto base = rawPathOf (folder);
    // Cuts the folder's path and one separator from the front. With a base of "/s/scale", 8 bytes
    // long, "/s/scale/D3/a.wav" is cut at 9 and gives "D3/a.wav". The item's path must therefore
    // start with base. Folders get a closing "/", so "D3" as a folder shows as "D3/".
    const auto relativePathOf = [&base] (const FolderListing::Entry& item)
    {
        return PrintableName::escape (item.path.substr (base.size() + 1)) + (item.isFolder ? "/" : "");
    };

    Analysis analysis (result);

    // Records one skipped item and checks its name. An invalid path overrides the reason passed
    // in, so callers need not test for it themselves. The entry is added first because the name
    // check reads the escaped path back from it.
    const auto skip = [&] (const FolderListing::Entry& item, SkipReason reason, const juce::String& detail = {})
    {
        const auto format = item.isFolder ? std::nullopt : SampleFileFormat::ofFileName (item.name);
        result.skipped.push_back ({ item.file, relativePathOf (item), item.validPath ? reason : SkipReason::nameNotUtf8, format, detail });
        analysis.checkNameIsText (item, result.skipped.back().relativePath, -1);
    };

    std::vector<LoadedFile> loadedFiles;
    // More than one folder can be read as the same note, so the names are gathered per note and
    // handed to the Note when it is built.
    std::map<int, juce::StringArray> folderNamesByNote;

    for (const auto& noteFolder : FolderListing::list (base))
    {
        if (!noteFolder.isFolder)
        {
            // The folder's layout is no sample: it is read below, with the other scale files.
            if (noteFolder.name != ScaleFile::sampleFolderLayoutName)
                skip (noteFolder, SkipReason::notInNoteFolder);
            continue;
        }

        // The note the loader read from the folder's name, parsed here the same way; the loader
        // skips a folder whose name is no valid text, and so does the report.
        const auto folderName = noteFolder.validPath ? noteFolder.file.getFileName() : juce::String();
        // An invalid name gets -1 and so takes the same way out as a folder that is no note.
        const auto note = noteFolder.validPath ? SampleNaming::parseMidiNoteFromFolderName (folderName) : -1;
        const auto files = FolderListing::list (noteFolder.path);

        if (note < 0)
        {
            // Here -1 means the name is no note at all, and any other negative number a note below
            // MIDI note 0. Only the folder itself is recorded; its files get no entries of their
            // own.
            skip (noteFolder, note == -1 ? SkipReason::notANoteFolder : SkipReason::noteBelowZero);
            continue;
        }

        const auto shownName = PrintableName::escape (noteFolder.name);
        folderNamesByNote[note].addIfNotAlreadyThere (shownName);
        const auto folderPath = relativePathOf (noteFolder);
        analysis.checkNameIsText (noteFolder, folderPath, note);

        // Such a folder still loads, perhaps under a note its owner did not mean, so this is a
        // warning and not a skip. "Db4" fails the digit test and has "b" as its second character,
        // which adds the hint about flats.
        if (noteFolder.validPath && !octaveTextHasNumber (folderName))
            analysis.warn (WarningKind::octaveNotNumber, note, folderPath,
                           "folder \"" + shownName + "\" has no octave number after its note name, so it is read as " + noteTitle (note) + (folderName.length() > 1 && (folderName[1] == 'b' || folderName[1] == 'B') ? juce::String ("; flats are not recognised, name it with a sharp (C#4 rather than Db4)") : juce::String()));

        // Counts files that loaded, not files found, so a folder full of unreadable files is also
        // reported as giving nothing.
        int loadedHere = 0;
        for (const auto& file : files)
        {
            if (file.isFolder)
            {
                skip (file, SkipReason::folderInsideNote);
                continue;
            }

            // Looked up by the path's bytes, the same key the map was built with. A file without
            // an entry is either no sample by its extension, or a sample file the loader said
            // nothing about; the two get different reasons.
            const auto found = entryByPath.find (file.path);
            if (found == entryByPath.end())
            {
                skip (file, SampleFileFormat::ofFileName (file.name).has_value() ? SkipReason::notReported : SkipReason::notASampleName);
                continue;
            }

            const auto& entry = *found->second;
            // Each case sends the file either to loadedFiles or to skipped, so it is listed once.
            // The loader's own reason is passed on as detail where the general description would
            // not say enough.
            switch (entry.outcome)
            {
                case Outcome::loaded:
                    // The key is copied from the loader's entry and not parsed again, so the
                    // grouping below uses the note, layer and take the loader assigned.
                    loadedFiles.push_back ({ entry.file, relativePathOf (file), entry.key, entry.format, entry.numChannels, entry.numFrames, entry.sampleRate });
                    analysis.checkNameIsText (file, loadedFiles.back().relativePath, note);
                    ++loadedHere;
                    break;
                case Outcome::notANoteFolder:
                    skip (file, SkipReason::notANoteFolder);
                    break;
                case Outcome::noReader:
                    skip (file, SkipReason::noReader, entry.reason);
                    break;
                case Outcome::badHeader:
                    skip (file, SkipReason::badHeader, entry.reason);
                    break;
                case Outcome::tooLong:
                    skip (file, SkipReason::tooLong, entry.reason);
                    break;
                case Outcome::sparse:
                    skip (file, SkipReason::sparse, entry.reason);
                    break;
                case Outcome::overBudget:
                    skip (file, SkipReason::overMemoryBudget, entry.reason);
                    break;
                case Outcome::outOfMemory:
                    skip (file, SkipReason::outOfMemory, entry.reason);
                    break;
                case Outcome::nameNotUtf8:
                    skip (file, SkipReason::nameNotUtf8);
                    break;
                case Outcome::duplicate:
                    skip (file, SkipReason::duplicate, entry.reason);
                    break;
            }
        }

        // Runs after all files of the folder have been seen, and also covers a folder with no
        // files in it.
        if (loadedHere == 0)
            analysis.warn (WarningKind::emptyNoteFolder, note, folderPath,
                           "nothing loaded from folder \"" + shownName + "\" (note " + juce::String (note) + ")");
    }

    // The grouping below compares each file only with the one before it, so files of one note,
    // layer and take must be neighbours. Unsorted, the same note could appear twice in the result.
    // Files with equal keys are ordered by path to keep the report repeatable.
    std::sort (loadedFiles.begin(), loadedFiles.end(), [] (const LoadedFile& a, const LoadedFile& b)
               {
        // Neither key being less than the other means they are equal, and only then does the path
        // decide.
        if (a.key < b.key || b.key < a.key)
            return a.key < b.key;
        return a.relativePath < b.relativePath; });
    std::sort (result.skipped.begin(), result.skipped.end(), [] (const SkippedItem& a, const SkippedItem& b)
               { return a.relativePath < b.relativePath; });
    result.filesLoaded = (int) loadedFiles.size();

    // These checks run on the sorted list, so their warnings arrive in key order, which the stable
    // sort at the end keeps within a note.
    for (const auto& file : loadedFiles)
        analysis.checkFileName (file);
    analysis.checkDuplicates (loadedFiles);

    // Every scale the drum can take: the folder's own layout first, the built-in ones, the
    // player's; and the scale files that gave none, with their reasons.
    std::vector<ScaleCoverage> scales;
    const auto layout = UserScales::readSampleFolderLayout (folder);
    // A layout file that is present is listed in scaleFiles whether or not it could be read, but
    // becomes a scale only when the reading is ok. A folder without one adds nothing and gets no
    // warning.
    if (layout.present)
    {
        result.scaleFiles.push_back ({ ScaleFile::sampleFolderLayoutName, ScaleSource::folderLayout,
                                       layout.reading.ok ? layout.reading.scale.name : juce::String(), layout.reading.problem });
        if (layout.reading.ok)
            scales.push_back ({ layout.reading.scale.name, ScaleSource::folderLayout, -1, layout.reading.scale.toMidiNotes(), {} });
        else
            analysis.warn (WarningKind::layoutNotRead, -1, ScaleFile::sampleFolderLayoutName,
                           "the folder's layout, " + juce::String (ScaleFile::sampleFolderLayoutName) + ", gives no scale: " + layout.reading.problem);
    }
    // Library scales with an id below numInstrumentScales are marked as the instrument's own,
    // which later decides whether gaps in them are warned about. Scales from the layout or the
    // user's folder have no library id and carry -1.
    for (const auto& scale : ScaleLibrary::getScales())
        scales.push_back ({ scale.name, scale.id < ScaleLibrary::numInstrumentScales ? ScaleSource::instrument : ScaleSource::builtIn, scale.id, scale.toMidiNotes(), {} });
    const auto userScales = UserScales::readUserFolder();
    for (const auto& scale : userScales.scales)
        scales.push_back ({ scale.name, ScaleSource::user, -1, scale.toMidiNotes(), {} });
    // Unlike the layout, user files are listed in scaleFiles only when they gave no scale; the
    // good ones appear among the scales.
    for (const auto& skipped : userScales.skipped)
        result.scaleFiles.push_back ({ skipped.fileName, ScaleSource::user, {}, skipped.reason });

    std::set<int> notesWithSamples;

    for (const auto& file : loadedFiles)
    {
        // A changed note number starts a new Note. Its label, folder names and scales are filled
        // in once, from the first file of that note.
        if (result.notes.empty() || result.notes.back().note != file.key.note)
        {
            Note note;
            note.note = file.key.note;
            note.label = SampleNaming::drumLabelForNote (file.key.note);
            note.folderNames = folderNamesByNote[file.key.note];
            // An empty list of scales afterwards is what makes checkPlayability report the note as
            // being in none.
            for (const auto& scale : scales)
                if (std::find (scale.notes.begin(), scale.notes.end(), file.key.note) != scale.notes.end())
                    note.scales.add (scale.name);
            result.notes.push_back (note);
            notesWithSamples.insert (file.key.note);
        }

        // The reference is taken after any push_back to result.notes in this round, which could
        // have moved the notes in memory.
        auto& layers = result.notes.back().layers;
        if (layers.empty() || layers.back().layer != file.key.velocityLayer)
            layers.push_back ({ file.key.velocityLayer, {}, {} });

        // Every file is kept, but a take number is stored once: two files with the same key give
        // two entries in files and one in takes.
        layers.back().files.push_back (file);
        if (layers.back().takes.empty() || layers.back().takes.back() != file.key.roundRobin)
            layers.back().takes.push_back (file.key.roundRobin);
    }

    // Needs the finished notes: run during the grouping, it would report layers as missing that
    // had simply not been added yet.
    for (const auto& note : result.notes)
        analysis.checkPlayability (note);

    for (auto& coverage : scales)
    {
        // Compares with the notes that have at least one loaded file, in any layer. A note that
        // has only layer 2 counts as covered here; its silent layers are reported by
        // checkPlayability.
        for (const auto n : coverage.notes)
            if (notesWithSamples.count (n) == 0)
                coverage.missingNotes.push_back (n);

        // Warnings for the scales a player of this folder meets first; the others are listed.
        const bool warnAbout = coverage.source == ScaleSource::instrument || coverage.source == ScaleSource::folderLayout;
        // When the load failed, missing notes would only repeat that failure, so no warning is
        // given. The missing notes themselves are still stored for each scale.
        if (result.loaded && warnAbout && !coverage.missingNotes.empty())
        {
            juce::StringArray names;
            for (const auto n : coverage.missingNotes)
                names.add (SampleNaming::folderNameForNote (n) + " (" + juce::String (n) + ")");
            analysis.warn (WarningKind::scaleNotesMissing, -1, {},
                           (coverage.source == ScaleSource::folderLayout ? "this folder's layout \"" : "scale \"") + coverage.name + "\" has no samples for " + juce::String ((int) coverage.missingNotes.size()) + " of its " + juce::String ((int) coverage.notes.size()) + " notes: " + names.joinIntoString (", ") + "; those tone fields are silent");
        }
    }
    // Moved only after the loop has filled in missingNotes; the local vector must not be read
    // after this.
    result.scales = std::move (scales);

    // Grouped by note, in note order; warnings about the whole folder come last.
    std::stable_sort (result.warnings.begin(), result.warnings.end(), [] (const Warning& a, const Warning& b)
                      {
        // Turns -1 into the largest int, so warnings for notes 50, -1 and 62 come out as 50, 62,
        // -1. The sort is stable, so within one note they stay in the order they were found: a
        // folder-name warning from the walk comes before the playability ones.
        const auto rank = [] (int note) { return note < 0 ? std::numeric_limits<int>::max() : note; };
        return rank (a.note) < rank (b.note); });

    return result;
}
