#pragma once

#include "engine/samples/SampleFileFormat.h"
#include "engine/samples/SampleManager.h"

#include <functional>
#include <optional>
#include <vector>

/** What the instrument makes of one scale folder, and every rule of the folder format that will
    surprise the person who recorded it.

    The folder is loaded by the instrument's own SampleManager (with a load report), so what is
    reported as loaded is exactly what the instrument would play; the inspector then walks the
    folder itself only to name what the loader never looks at (files outside note folders, names
    that are no sample file's, sub-folders) and to explain the consequences of the naming rules. */
class FolderInspector
{
public:
    /** Why a file or folder contributes nothing. */
    enum class SkipReason
    {
        notInNoteFolder,  // a file lying directly in the scale folder
        notANoteFolder,   // a folder whose name is no note name
        noteBelowZero,    // a note name whose octave gives a negative note number (C-2)
        folderInsideNote, // a folder inside a note folder: never searched
        notASampleName,   // a file in a note folder whose name ends in no sample file's extension
        noReader,         // a sample file's name that no reader accepts
        badHeader,        // a sample file whose header is impossible or lies
        tooLong,          // more frames than a sample buffer can hold
        sparse,           // a sparse file: its data is mostly holes
        overMemoryBudget, // its samples would take more memory than the folder may still use
        outOfMemory,      // the system refused the memory for its samples
        notReported,      // a sample file's name the loader said nothing about
        nameNotUtf8,      // a name that is not valid UTF-8 text, and nothing of it loaded
        duplicate,        // the same name as a file of a preferred format, which is read instead
    };

    enum class WarningKind
    {
        silentVelocityRange, // a layer 1 to 3 has no file: hits in its velocity range are silent
        unreachableTake,     // a take number above what layer 1's take count ever draws
        takeFallsBack,       // a drawn take is missing in a layer: take 1 plays instead
        silentTake,          // a drawn take is missing and so is take 1: the hit is silent
        unusedLayer,         // layer 4 and above: loaded, never chosen
        duplicateKey,        // two files give the same (note, layer, take)
        tagInsideWord,       // the first "vel"/"rr" is part of a longer word (Level, Carrier)
        tagWithoutNumber,    // the first "vel"/"rr" is not followed directly by digits
        octaveNotNumber,     // a note folder name whose octave text has no digits (Db4, C)
        emptyNoteFolder,     // a note folder from which nothing loaded
        emptySample,         // a file with no sample frames: its hits are silent
        noteOutOfMidiRange,  // above 127: nothing can play it
        noteInNoScale,       // in no scale: only a MIDI keyboard (or a transposed scale) can reach it
        scaleNotesMissing,   // notes of one of the instrument's four scales, or of the folder's own layout, without any sample
        nameNotUtf8,         // a file or folder name that is not valid UTF-8 text
        layoutNotRead,       // the folder's layout file (layout.scale) gives no scale
    };

    struct LoadedFile
    {
        juce::File file;
        juce::String relativePath; // from the scale folder, with '/' separators (see PrintableName)
        SampleManager::Key key;
        SampleFileFormat::Format format = SampleFileFormat::Format::wav;
        int numChannels = 0;
        juce::int64 numFrames = 0;
        double sampleRate = 0.0;
    };

    struct SkippedItem
    {
        juce::File file;           // none when its path is not valid UTF-8 text
        juce::String relativePath; // folders end with '/'
        SkipReason reason = SkipReason::notASampleName;
        std::optional<SampleFileFormat::Format> format; // for a sample file: the format its name gives
        juce::String detail;                            // the loader's own words for what is wrong, if any
    };

    struct Warning
    {
        WarningKind kind = WarningKind::silentVelocityRange;
        int note = -1;             // the note concerned, or -1
        juce::String relativePath; // the file or folder concerned, or empty
        juce::String message;      // one sentence for the player
    };

    struct Layer
    {
        int layer = 1;
        std::vector<LoadedFile> files; // ordered by take, then path
        std::vector<int> takes;        // distinct take numbers, ascending
    };

    struct Note
    {
        int note = 0;
        juce::String label;            // as the drum draws it (note 60 is C3)
        juce::StringArray folderNames; // every note folder that gave this note
        std::vector<Layer> layers;     // ascending
        juce::StringArray scales;      // the presets that use this note
    };

    /** Where a scale comes from. */
    enum class ScaleSource
    {
        folderLayout, // the layout this folder carries
        instrument,   // one of the instrument's own four
        builtIn,      // the rest of the built-in library
        user,         // the player's scale folder
    };

    struct ScaleCoverage
    {
        juce::String name;
        ScaleSource source = ScaleSource::instrument;
        int id = -1;                   // built-in scales' stable id
        std::vector<int> notes;        // the scale's notes, central first
        std::vector<int> missingNotes; // of those, the ones without any sample
    };

    /** A scale file that was read, or why it gave no scale. */
    struct ScaleFileReading
    {
        juce::String file; // its name (bytes that are not UTF-8 written as \xNN)
        ScaleSource source = ScaleSource::user;
        juce::String scaleName; // when read
        juce::String reason;    // when not
    };

    struct Result
    {
        juce::File folder;
        bool loaded = false;
        juce::String error; // the instrument's own text when the load failed
        int filesLoaded = 0;
        std::vector<Note> notes; // ascending by note number
        std::vector<SkippedItem> skipped;
        std::vector<ScaleCoverage> scales;        // the folder's layout, the built-in scales, the player's
        std::vector<ScaleFileReading> scaleFiles; // the folder's layout file, and the player's files that gave nothing
        std::vector<Warning> warnings;
    };

    /** Called while the folder loads: files done and files listed. */
    using ProgressCallback = std::function<void (int filesDone, int filesTotal)>;

    /** Loads and explains the folder. Never fails itself: a failed load is in the result. */
    static Result inspect (const juce::File& folder, const ProgressCallback& onProgress = {});

    /** Stable identifiers for scripts (the JSON output). */
    static juce::String toIdentifier (SkipReason reason);
    static juce::String toIdentifier (WarningKind kind);
    static juce::String toIdentifier (ScaleSource source);

    /** Plain words for people. */
    static juce::String describe (SkipReason reason);
};
