#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** One run of the sample-loader fuzzer, shared by the libFuzzer target and the regression tests.

    Input layout: a sequence of up to maxFiles entries, each
        folder choice (1 byte), name choice (1 byte), content length (2 bytes, little endian),
        content (that many bytes, or whatever is left of the input).
    The choices pick from fixed tables of note-folder and file names (valid ones, and the odd
    ones a user may make), so the fuzzer spends its time on the file contents. Entries that pick
    the same folder and name overwrite one another, as a re-saved file would. */
namespace fuzzloader
{
using Bytes = std::vector<std::uint8_t>;

constexpr int maxFiles = 8;

struct Entry
{
    std::uint8_t folderChoice = 0;
    std::uint8_t nameChoice = 0;
    Bytes content;
};

/** The input bytes for the given entries (for seeds and regression inputs). */
Bytes encode (const std::vector<Entry>& entries);

struct Outcome
{
    std::string failure;   // empty when every expectation held, otherwise what broke
    bool loaded = false;   // loadScaleFolder succeeded
    int samplesPlayed = 0; // written files whose key found a sample, each rendered through a voice
};

/** Loads the folder the bytes describe, looks up every file written, renders every loaded sample
    through a voice, and checks what must hold whatever the files say. The scale folder is made
    inside workFolder (emptied first) and left there for a look afterwards. */
Outcome run (const std::uint8_t* data, std::size_t size, const juce::File& workFolder);
} // namespace fuzzloader
