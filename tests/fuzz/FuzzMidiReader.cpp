// libFuzzer target for vorlune-render's MIDI reading: the input bytes are a MIDI file, read and
// then rendered through the instrument for a few blocks. Any broken expectation aborts, so
// libFuzzer keeps the input as a crash.

#include "FuzzMidiCase.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
juce::File kitFolder()
{
    // A RAM-backed folder when there is one; written once, read by every run.
    const juce::File shm ("/dev/shm");
    const auto base = shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return base.getChildFile ("vorlune-fuzz-midi-" + juce::String ((int) getpid()));
}

void removeKit()
{
    kitFolder().deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (!fuzzmidi::writeKit (kitFolder()))
    {
        std::fprintf (stderr, "vorlune fuzz: cannot write the kit to %s\n", kitFolder().getFullPathName().toRawUTF8());
        std::abort();
    }
    std::atexit (removeKit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = fuzzmidi::run (data, size, kitFolder()).failure;
    if (!failure.empty())
    {
        std::fprintf (stderr, "vorlune fuzz: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
