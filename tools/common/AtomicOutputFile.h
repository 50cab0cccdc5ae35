#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A file that appears complete or not at all: everything is written into a hidden temporary
    file beside the target, which is flushed to disk and moved into place by commit(). Until
    then the target is untouched, and the temporary file is removed when the object goes away
    without a commit (an error, an interrupted run).

    Only regular files are ever replaced: a device node, a FIFO or a socket under the target's
    name (or a link to one) is refused, even with overwrite, so that a mistyped name can never
    swap a device for a WAV file. The temporary file's name is short (".vorlune-" and 16 hex
    digits), so every name the file system allows for the target can be written.

    Without overwrite, commit() never replaces a file that appeared meanwhile (the temporary
    file is hard-linked to the target name, which fails when the name exists). */
class AtomicOutputFile
{
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();

    AtomicOutputFile (const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator= (const AtomicOutputFile&) = delete;

    /** Whether the target can be written: false with an error text when it is a folder or
        anything else but a regular file, exists while overwrite is false, has a name longer
        than its folder allows, or its folder is missing. */
    static bool checkTarget (const juce::File& target, bool overwrite, juce::String& error);

    /** Checks the target, then creates the temporary file. False with an error text when the
        check fails or the folder is not writable. */
    bool open (const juce::File& target, bool overwrite, juce::String& error);

    /** A stream into the temporary file; it can seek. Write failures (a full disk) are
        remembered and reported by commit(). Destroy it before calling commit(). */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Flushes the temporary file to disk and moves it to the target. On any failure the
        temporary file is removed, the target is left as it was, and the error text is set. */
    bool commit (juce::String& error);

    /** Removes the temporary file, if any; the target is left as it was. */
    void discard();

    /** The first write or seek failure of the stream, in words; empty when none. */
    juce::String getWriteError() const;

    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** Removes the temporary file of every object still open, for a program that must end at
        once (it is then in no state to discard them in order). Safe from any thread. */
    static void removeTemporaryFiles() noexcept;

private:
    /** Renames or links the finished temporary file to the target; the error text on failure. */
    bool moveIntoPlace (juce::String& error);

    struct Sink
    {
        int fd = -1;
        int firstErrno = 0; // the first write or seek failure, 0 when none
    };

    juce::File target, temporary;
    bool overwrite = false;
    Sink sink;
};
