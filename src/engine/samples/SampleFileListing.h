#pragma once

#include "engine/samples/FolderListing.h"
#include "engine/samples/SampleFileFormat.h"

#include <string>
#include <vector>

/** The sample files of one note folder: every file whose name ends in an accepted extension
    (SampleFileFormat), in the order the file system lists them, with the files of one name
    told apart.

    Files whose names differ only in their extension ("D3_vel1_rr1.wav" and "D3_vel1_rr1.flac",
    or "x.aif" and "x.AIFF") are one recording saved twice: one of them is read, the others are
    duplicates of it and never read. The one read is the first by format, WAV before FLAC before
    AIFF; among files of one format, the first by the bytes of its name (".AIF" before ".aif").
    The rule looks at names only, so it decides the same whatever the file system's order, and
    before anything is read: a duplicate is not read even when the file preferred to it turns out
    to be broken. */
class SampleFileListing
{
public:
    struct File : FolderListing::Entry
    {
        SampleFileFormat::Format format = SampleFileFormat::Format::wav;
        std::string preferredPath; // for a duplicate: the path of the file read instead; else empty

        bool isDuplicate() const noexcept { return !preferredPath.empty(); }
    };

    /** The sample files directly in the folder at path (its bytes), as FolderListing lists files
        (links followed, names of dots alone left out), in the file system's order. */
    static std::vector<File> find (const std::string& path);
};
