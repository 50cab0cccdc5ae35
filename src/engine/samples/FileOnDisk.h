#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** What the disk really holds of a sample file, asked before anything reads it: whether it is a
    regular file at all, and how much of a byte range is data rather than holes. */
namespace FileOnDisk
{
/** A regular file or a link to one. Only such a file is opened: opening a FIFO blocks until
    someone writes to it, and a device may never end. */
bool isRegularFile (const juce::File& file);

/** The bytes of [start, end) of the file that lie in data rather than in holes, counted until
    at least enough have been found. Holes (never written, they read as zeros) let a sparse
    file of a few bytes pose as gigabytes. Any doubt (the file cannot be opened again, the file
    system does not answer) counts the whole range as data: a file is never refused for what
    cannot be told. */
juce::int64 dataBytes (const juce::File& file, juce::int64 start, juce::int64 end, juce::int64 enough);

/** Hands a header check a buffered stream of a regular file (buffered: a file of many tiny
    chunks or metadata blocks then costs memory copies, not a system call per field). Returns
    why the file could not be given to it ("not a regular file", "cannot be opened"), or an
    empty string once the check has run. */
juce::String readForCheck (const juce::File& file, const std::function<void (juce::InputStream&)>& check);
} // namespace FileOnDisk
