// Writes the sample-loader fuzzer's seed corpus: one input per kind of valid WAV file a user may
// record (bit depths, float, extensible headers, metadata chunks, odd lengths, tiny files), and
// one input with several files in several note folders. Each seed is a few KB.
//
//   vorlune_fuzz_seeds FOLDER     (the committed corpus is tests/fuzz/corpus)

#include "FuzzLoaderCase.h"
#include "WavBytes.h"

#include <iostream>

namespace
{
using fuzzloader::Entry;
using testsupport::Bytes;
using testsupport::WavBuilder;

// Choices into the fuzz case's tables: folder "C4" and "F#3"; names with their tags.
constexpr std::uint8_t folderC4 = 0, folderFSharp3 = 1, folderD3 = 3;
constexpr std::uint8_t nameVel1Rr1 = 0, nameVel2Rr3 = 1, nameHitVel3Rr2 = 2;

testsupport::WavFormat format (int channels, int bits, bool isFloat, int rate)
{
    return isFloat ? testsupport::floatFormat (channels, rate) : testsupport::pcmFormat (channels, bits, rate);
}

/** An honest file of the given kind holding a short tone. */
Bytes honest (int frames, int channels, int bits, bool isFloat, int rate = 44100)
{
    return testsupport::toneWavFile (format (channels, bits, isFloat, rate), frames);
}

Bytes extensible (int frames, int channels, int bits, bool isFloat)
{
    const auto f = format (channels, bits, isFloat, 48000);
    return WavBuilder()
        .fmtExtensible (f, isFloat ? testsupport::floatSubFormat : testsupport::pcmSubFormat)
        .data (testsupport::toneFrames (f, frames))
        .bytes();
}

Bytes text (const std::string& t)
{
    return Bytes (t.begin(), t.end());
}

/** A LIST/INFO chunk body naming the take, as recorders write it. */
Bytes infoList()
{
    Bytes b = text ("INFOINAM");
    testsupport::appendLittleEndian (b, 6, 4);
    const auto title = text ("Drum!");
    b.insert (b.end(), title.begin(), title.end());
    b.push_back (0);
    return b;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vorlune_fuzz_seeds FOLDER\n";
        return 2;
    }

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    const std::vector<std::pair<const char*, std::vector<Entry>>> seeds {
        { "pcm8-mono-22050", { { folderC4, nameVel1Rr1, honest (301, 1, 8, false, 22050) } } },
        { "pcm16-mono-44100", { { folderC4, nameVel1Rr1, honest (400, 1, 16, false) } } },
        { "pcm16-stereo-44100", { { folderFSharp3, nameVel2Rr3, honest (300, 2, 16, false) } } },
        { "pcm24-mono-48000", { { folderD3, nameHitVel3Rr2, honest (300, 1, 24, false, 48000) } } },
        { "pcm32-stereo-96000", { { folderC4, nameVel1Rr1, honest (200, 2, 32, false, 96000) } } },
        { "float32-mono-44100", { { folderC4, nameVel1Rr1, honest (300, 1, 32, true) } } },
        { "float32-stereo-192000", { { folderC4, nameVel2Rr3, honest (200, 2, 32, true, 192000) } } },
        { "extensible-pcm16-stereo", { { folderC4, nameVel1Rr1, extensible (300, 2, 16, false) } } },
        { "extensible-float32-mono", { { folderC4, nameVel1Rr1, extensible (300, 1, 32, true) } } },
        { "metadata-chunks",
          { { folderC4, nameVel1Rr1,
              WavBuilder()
                  .fmt (format (1, 16, false, 44100))
                  .chunk ("LIST", infoList())
                  .chunk ("smpl", Bytes (60, 0))
                  .chunk ("cue ", Bytes (28, 0))
                  .chunk ("junk", text ("odd"))
                  .data (testsupport::toneFrames (format (1, 16, false, 44100), 250))
                  .bytes() } } },
        { "one-frame", { { folderC4, nameVel1Rr1, honest (1, 1, 16, false) } } },
        { "zero-frames", { { folderC4, nameVel1Rr1, honest (0, 2, 16, false) } } },
        { "three-notes-layers-takes",
          { { folderC4, nameVel1Rr1, honest (120, 1, 16, false) },
            { folderC4, nameVel2Rr3, honest (120, 2, 24, false) },
            { folderFSharp3, nameHitVel3Rr2, honest (120, 1, 32, true) },
            { folderD3, nameVel1Rr1, honest (120, 1, 8, false, 11025) } } },
    };

    for (const auto& [name, entries] : seeds)
    {
        const auto bytes = fuzzloader::encode (entries);
        if (!folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
    }

    std::cout << seeds.size() << " seeds in " << folder.getFullPathName() << "\n";
    return 0;
}
