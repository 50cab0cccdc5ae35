// libFuzzer target for the sample loader: the input bytes become sample files (WAV, FLAC, AIFF)
// in note folders of a temporary scale folder, which is then loaded, looked up and played through a voice.
// Any broken expectation aborts, so libFuzzer keeps the input as a crash.

#include "FuzzLoaderCase.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
juce::File workFolder()
{
    // A RAM-backed folder when there is one: the fuzzer writes and deletes files on every run.
    const juce::File shm ("/dev/shm");
    const auto base = shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return base.getChildFile ("vorlune-fuzz-" + juce::String ((int) getpid()));
}

void removeWorkFolder()
{
    workFolder().deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::atexit (removeWorkFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = fuzzloader::run (data, size, workFolder()).failure;
    if (!failure.empty())
    {
        std::fprintf (stderr, "vorlune fuzz: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
