/*
 * Both outputs are built from the same finished FolderInspector::Result and change nothing in it.
 * The text report leaves out sections that have nothing to show and lines up its columns by
 * padding, while the JSON writes its lists even when they are empty. Take numbers appear in the
 * text as runs made by TakeRanges, and in the JSON one by one. Identifiers and descriptions of
 * reasons come from FolderInspector, so the wording is kept in one place.
 */
#include "InspectionPrinter.h"

#include "TakeRanges.h"
#include "engine/samples/SampleNaming.h"

#include <map>

namespace
{
// The width is a minimum: longer text is returned whole, never cut.
juce::String padded (const juce::String& text, int width)
{
    return text.paddedRight (' ', width);
}

// An empty list becomes an empty JSON array, not null, so a script can loop over it without a
// test.
juce::var toArray (const std::vector<int>& values)
{
    juce::Array<juce::var> array;
    for (const auto v : values)
        array.add (v);
    return array;
}

juce::var toArray (const juce::StringArray& values)
{
    juce::Array<juce::var> array;
    for (const auto& v : values)
        array.add (v);
    return array;
}

/** The formats of a note's files: "WAV" when all are WAV, "3 FLAC, 1 WAV" when they differ. */
juce::String formatsOf (const FolderInspector::Note& note)
{
    // The map is ordered by the enum's values, so the formats come out in the same order whatever
    // the order of the files.
    std::map<SampleFileFormat::Format, int> counts;
    int files = 0;
    for (const auto& layer : note.layers)
        for (const auto& file : layer.files)
        {
            ++counts[file.format];
            ++files;
        }

    juce::StringArray parts;
    for (const auto& [format, count] : counts)
        parts.add (counts.size() > 1 ? juce::String (count) + " " + SampleFileFormat::nameOf (format) : SampleFileFormat::nameOf (format));
    return parts.joinIntoString (", ");
}
} // namespace

// The takes must be ascending and distinct, as Layer::takes is: 1, 2, 5 gives "1-2, 5", while 2, 1
// would give "2, 1".
juce::String InspectionPrinter::formatTakes (const std::vector<int>& takes)
{
    return TakeRanges::format (TakeRanges::of (takes));
}

// The header and the load's outcome come first, then notes, skipped items, scale coverage, scale
// files and warnings. The warnings must stay last, because that part returns early when there are
// none.
void InspectionPrinter::printText (const FolderInspector::Result& result, std::ostream& out)
{
    out << "Scale folder: " << result.folder.getFullPathName() << "\n";

    if (result.loaded)
        out << "Loaded " << result.filesLoaded << (result.filesLoaded == 1 ? " file" : " files") << " for "
            << (int) result.notes.size() << (result.notes.size() == 1 ? " note" : " notes") << ".\n";
    else
        out << "Loading failed: " << result.error << "\n";

    if (!result.notes.empty())
    {
        out << "\nNotes (folder, MIDI note, label on the drum, layers and takes, file formats):\n";
        for (const auto& note : result.notes)
        {
            juce::StringArray layers;
            // The plural follows the number of takes, not their values: take 3 alone gives "take
            // 3", and takes 1, 2 and 3 give "takes 1-3".
            for (const auto& layer : note.layers)
                layers.add ("layer " + juce::String (layer.layer) + ": take" + (layer.takes.size() > 1 ? "s " : " ") + formatTakes (layer.takes));

            // Several folders that gave the same note are joined with "+". A joined name of more
            // than six characters pushes the rest of its own line to the right, but nothing is
            // lost.
            out << "  " << padded (note.folderNames.joinIntoString ("+"), 6) << " " << juce::String (note.note).paddedLeft (' ', 3) << "  "
                << padded (note.label.isNotEmpty() ? note.label : juce::String ("-"), 4) << "  " << layers.joinIntoString ("   ")
                << "   (" << formatsOf (note) << ")\n";
        }
    }

    if (!result.skipped.empty())
    {
        // The longest path is measured before anything is printed, so that the columns after it
        // line up. The length counts characters, as the padding does, not bytes.
        int width = 0;
        for (const auto& item : result.skipped)
            width = juce::jmax (width, item.relativePath.length());

        out << "\nSkipped (" << (int) result.skipped.size() << "):\n";
        for (const auto& item : result.skipped)
        {
            // An item without a format still fills the four-character column with spaces, which
            // keeps the reasons aligned.
            out << "  " << padded (item.relativePath, width) << "  " << padded (item.format.has_value() ? SampleFileFormat::nameOf (*item.format) : juce::String(), 4) << "  "
                << FolderInspector::describe (item.reason);
            if (item.detail.isNotEmpty())
                out << ": " << item.detail;
            out << "\n";
        }
    }

    // Coverage is shown only for a folder that loaded; toJson writes the scales in either case.
    if (!result.scales.empty() && result.loaded)
    {
        const auto title = [] (const FolderInspector::ScaleCoverage& scale)
        {
            // There is no default case, so a compiler that checks switches over enums can point
            // here when a ScaleSource is added. The two built-in sources share the plain name
            // returned after the switch.
            switch (scale.source)
            {
                case FolderInspector::ScaleSource::folderLayout:
                    return scale.name + " (this folder's layout)";
                case FolderInspector::ScaleSource::user:
                    return scale.name + " (yours)";
                case FolderInspector::ScaleSource::instrument:
                case FolderInspector::ScaleSource::builtIn:
                    break;
            }
            return scale.name;
        };

        juce::StringArray covered;
        // Nine is the least width of the name column. Fully covered scales do not widen it, since
        // they are listed in one sentence and not in the table below.
        int width = 9;
        for (const auto& scale : result.scales)
        {
            if (scale.missingNotes.empty())
                covered.add (title (scale));
            else
                width = juce::jmax (width, title (scale).length());
        }

        out << "\nScales this folder covers fully (" << covered.size() << " of " << (int) result.scales.size() << "): "
            << (covered.isEmpty() ? juce::String ("none") : covered.joinIntoString (", ")) << "\n";
        // The heading is printed only when at least one scale will follow it.
        if (covered.size() < (int) result.scales.size())
        {
            out << "Scales with notes it lacks:\n";
            for (const auto& scale : result.scales)
            {
                if (scale.missingNotes.empty())
                    continue;
                // Missing notes are written as folder names rather than numbers, in the order in
                // which the scale's missingNotes holds them.
                juce::StringArray names;
                for (const auto n : scale.missingNotes)
                    names.add (SampleNaming::folderNameForNote (n));
                out << "  " << padded (title (scale), width) << " " << (int) scale.missingNotes.size() << " of " << (int) scale.notes.size()
                    << " notes have no samples: " << names.joinIntoString (" ") << "\n";
            }
        }
    }

    if (!result.scaleFiles.empty())
    {
        out << "\nScale files:\n";
        for (const auto& file : result.scaleFiles)
        {
            const auto place = file.source == FolderInspector::ScaleSource::folderLayout ? juce::String ("in this folder") : juce::String ("in your scale folder");
            // An empty reason is the sign that the file was read; toJson uses the same test, so a
            // file that gave no scale must always carry a reason.
            out << "  " << file.file << " (" << place << "): "
                << (file.reason.isEmpty() ? "read, \"" + file.scaleName + "\"" : "not read, " + file.reason) << "\n";
        }
    }

    // "No warnings" is said only of a folder that loaded. After a failed load the section is left
    // out, as an empty list there does not mean that the folder is in order.
    if (result.warnings.empty())
    {
        if (result.loaded)
            out << "\nNo warnings.\n";
        return;
    }

    out << "\nWarnings (" << (int) result.warnings.size() << "):\n";
    for (const auto& warning : result.warnings)
        out << "  - " << warning.message << "\n";
}

// The tree is built from the inside out: files into layers, layers into notes, notes into the
// root. Each object belongs to a unique_ptr while it is being filled; release then hands it to a
// juce::var, which counts references and frees it with the last one.
juce::String InspectionPrinter::toJson (const FolderInspector::Result& result)
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("folder", result.folder.getFullPathName());
    root->setProperty ("loaded", result.loaded);
    root->setProperty ("error", result.error);
    root->setProperty ("filesLoaded", result.filesLoaded);

    juce::Array<juce::var> notes;
    for (const auto& note : result.notes)
    {
        auto n = std::make_unique<juce::DynamicObject>();
        n->setProperty ("note", note.note);
        n->setProperty ("label", note.label);
        n->setProperty ("folders", toArray (note.folderNames));
        n->setProperty ("scales", toArray (note.scales));

        juce::Array<juce::var> layers;
        for (const auto& layer : note.layers)
        {
            auto l = std::make_unique<juce::DynamicObject>();
            l->setProperty ("layer", layer.layer);
            l->setProperty ("takes", toArray (layer.takes));

            juce::Array<juce::var> files;
            for (const auto& file : layer.files)
            {
                auto f = std::make_unique<juce::DynamicObject>();
                f->setProperty ("path", file.relativePath);
                f->setProperty ("format", SampleFileFormat::nameOf (file.format));
                f->setProperty ("take", file.key.roundRobin);
                f->setProperty ("channels", file.numChannels);
                // The frame count is a 64-bit integer and the var keeps it as one, so a large
                // count is not cut.
                f->setProperty ("frames", file.numFrames);
                f->setProperty ("sampleRate", file.sampleRate);
                files.add (juce::var (f.release()));
            }
            // setProperty stores a copy of the array, so every file must have been added before
            // this line.
            l->setProperty ("files", files);
            layers.add (juce::var (l.release()));
        }
        n->setProperty ("layers", layers);
        notes.add (juce::var (n.release()));
    }
    root->setProperty ("notes", notes);

    juce::Array<juce::var> skipped;
    for (const auto& item : result.skipped)
    {
        auto s = std::make_unique<juce::DynamicObject>();
        s->setProperty ("path", item.relativePath);
        s->setProperty ("reason", FolderInspector::toIdentifier (item.reason));
        s->setProperty ("description", FolderInspector::describe (item.reason));
        // An empty var is written as null, so each skipped item has the same keys and a script
        // need not test whether one exists.
        s->setProperty ("format", item.format.has_value() ? juce::var (SampleFileFormat::nameOf (*item.format)) : juce::var());
        s->setProperty ("detail", item.detail.isNotEmpty() ? juce::var (item.detail) : juce::var());
        skipped.add (juce::var (s.release()));
    }
    root->setProperty ("skipped", skipped);

    juce::Array<juce::var> scales;
    for (const auto& scale : result.scales)
    {
        auto s = std::make_unique<juce::DynamicObject>();
        s->setProperty ("name", scale.name);
        s->setProperty ("source", FolderInspector::toIdentifier (scale.source));
        // Only a negative id means that there is none; 0 is written as a number.
        s->setProperty ("id", scale.id >= 0 ? juce::var (scale.id) : juce::var());
        s->setProperty ("notes", toArray (scale.notes));
        s->setProperty ("missingNotes", toArray (scale.missingNotes));
        // Follows from missingNotes, so the two cannot contradict each other.
        s->setProperty ("coveredFully", scale.missingNotes.empty());
        scales.add (juce::var (s.release()));
    }
    root->setProperty ("scales", scales);

    juce::Array<juce::var> scaleFiles;
    for (const auto& file : result.scaleFiles)
    {
        auto f = std::make_unique<juce::DynamicObject>();
        f->setProperty ("file", file.file);
        f->setProperty ("source", FolderInspector::toIdentifier (file.source));
        f->setProperty ("read", file.reason.isEmpty());
        // Exactly one of "scale" and "reason" is not null, depending on whether the file was read.
        f->setProperty ("scale", file.reason.isEmpty() ? juce::var (file.scaleName) : juce::var());
        f->setProperty ("reason", file.reason.isEmpty() ? juce::var() : juce::var (file.reason));
        scaleFiles.add (juce::var (f.release()));
    }
    root->setProperty ("scaleFiles", scaleFiles);

    juce::Array<juce::var> warnings;
    for (const auto& warning : result.warnings)
    {
        auto w = std::make_unique<juce::DynamicObject>();
        w->setProperty ("kind", FolderInspector::toIdentifier (warning.kind));
        // Note 0 is a real note number, so the test is for -1 and below, not for zero.
        w->setProperty ("note", warning.note >= 0 ? juce::var (warning.note) : juce::var());
        w->setProperty ("path", warning.relativePath.isNotEmpty() ? juce::var (warning.relativePath) : juce::var());
        w->setProperty ("message", warning.message);
        warnings.add (juce::var (w.release()));
    }
    root->setProperty ("warnings", warnings);

    // The temporary var is the last owner of the root, so the whole tree is freed once the text
    // has been made.
    return juce::JSON::toString (juce::var (root.release()));
}
