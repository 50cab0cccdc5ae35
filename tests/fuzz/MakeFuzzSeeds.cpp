// Writes the sample-loader fuzzer's seed corpus, one folder per format: one input per kind of
// valid WAV, FLAC and AIFF file a user may record (bit depths, float, extensible headers,
// compression types, metadata, odd lengths, tiny files), and inputs with several files in
// several note folders, formats mixed. Each seed is a few KB.
//
//   vorlune_fuzz_seeds FOLDER     (the committed corpus is tests/fuzz/corpus: wav/, flac/, aiff/)

#include "AiffBytes.h"
#include "FlacBytes.h"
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
// These are positions in fileNames, so a name inserted there ahead of them would silently move the
// seeds to other files. Position 2, for example, is "hit-VEL3-RR2.WAV".
constexpr std::uint8_t nameVel1Rr1 = 0, nameVel2Rr3 = 1, nameHitVel3Rr2 = 2;
// The FLAC and AIFF names follow the twelve names at positions 0 to 11. The extension has to fit
// the content each seed pairs it with, and nothing here checks that.
constexpr std::uint8_t flacVel1Rr1 = 12, flacVel2Rr2 = 13, aifVel1Rr1 = 14, aiffHitVel3Rr2 = 15, aiffTake = 16;

// The bit depth counts for PCM only; with isFloat set it is ignored, and the 32 that callers pass
// merely describes the result.
testsupport::WavFormat format (int channels, int bits, bool isFloat, int rate)
{
    return isFloat ? testsupport::floatFormat (channels, rate) : testsupport::pcmFormat (channels, bits, rate);
}

/** An honest file of the given kind holding a short tone. */
Bytes honest (int frames, int channels, int bits, bool isFloat, int rate = 44100)
{
    return testsupport::toneWavFile (format (channels, bits, isFloat, rate), frames);
}

// The sub-format has to agree with the format that shapes the frames, so both follow isFloat and
// the same f serves header and data. The rate is fixed at 48000.
Bytes extensible (int frames, int channels, int bits, bool isFloat)
{
    const auto f = format (channels, bits, isFloat, 48000);
    return WavBuilder()
        .fmtExtensible (f, isFloat ? testsupport::floatSubFormat : testsupport::pcmSubFormat)
        .data (testsupport::toneFrames (f, frames))
        .bytes();
}

// Gives the characters alone, with no terminating zero, so a chunk body made from "odd" is 3 bytes
// long.
Bytes text (const std::string& t)
{
    return Bytes (t.begin(), t.end());
}

/** A FLAC file whose STREAMINFO does not know its length, as a stream written to a pipe. */
Bytes flacOfUnknownLength (const testsupport::WavFormat& f, int frames)
{
    // Only the header changes: a total of 0 means "not known" in STREAMINFO, and the audio frames
    // behind it stay as they were encoded. A reader has to find the length from those frames.
    auto bytes = testsupport::flacFile (f, frames);
    auto info = testsupport::readStreamInfo (bytes);
    info.totalSamples = 0;
    testsupport::writeStreamInfo (bytes, info);
    return bytes;
}

/** A FLAC file between an ID3v2 tag and an ID3v1 tag, as some taggers leave them. */
Bytes flacBetweenTags (const testsupport::WavFormat& f, int frames)
{
    // The ten header bytes are the ID3 mark, version 3.0, no flags and a body size of 20, which
    // leaves out the header itself. With the 20 zero bytes added next, the FLAC data starts at
    // offset 30.
    Bytes bytes { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20 };
    bytes.resize (bytes.size() + 20, 0);
    const auto flac = testsupport::flacFile (f, frames);
    bytes.insert (bytes.end(), flac.begin(), flac.end());
    // An ID3v1 tag is exactly 128 bytes at the end of a file and starts with TAG. These 8
    // characters are already in the vector when it grows, so 120 spaces complete the tag.
    const auto title = text ("TAGDrum!");
    bytes.insert (bytes.end(), title.begin(), title.end());
    bytes.resize (bytes.size() + 128 - title.size(), ' ');
    return bytes;
}

/** AIFF metadata chunks around the sound data, and an SSND offset, as recorders write them. */
Bytes aiffWithMetadata (const testsupport::WavFormat& f, int frames)
{
    // The frame count here and the sound data below both come from frames; they must agree, or the
    // seed would no longer be a valid file.
    testsupport::AiffComm comm;
    comm.numChannels = f.numChannels;
    comm.numFrames = (std::uint32_t) frames;
    comm.bitsPerSample = f.bitsPerSample;
    comm.rate = testsupport::extendedRate (f.sampleRate);
    // NAME has an odd length of 5, the case where IFF chunks need a pad byte. MARK holds one
    // marker, number 1 at frame 10, with a length byte of 3 before "hit". COMT holds one comment
    // tied to that marker, with a two-byte text length of 4.
    return testsupport::AiffBuilder()
        .chunk ("NAME", text ("Drum!"))
        .comm (comm)
        .chunk ("MARK", Bytes { 0, 1, 0, 1, 0, 0, 0, 10, 3, 'h', 'i', 't' })
        .chunk ("COMT", Bytes { 0, 1, 0, 0, 0, 0, 0, 1, 0, 4, 'n', 'o', 't', 'e' })
        .chunk ("INST", Bytes (20, 0))
        .ssnd (testsupport::aiffFrames (f, frames), 6)
        .bytes();
}

/** A LIST/INFO chunk body naming the take, as recorders write it. */
Bytes infoList()
{
    // INFO is the list type and INAM the first sub-chunk's name. Its size of 6 covers the five
    // letters of the title and the zero byte pushed last, so all three must change together.
    Bytes b = text ("INFOINAM");
    testsupport::appendLittleEndian (b, 6, 4);
    const auto title = text ("Drum!");
    b.insert (b.end(), title.begin(), title.end());
    b.push_back (0);
    return b;
}
} // namespace

// Returns 2 for a wrong call, 1 when a seed cannot be written and 0 when all are in place.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vorlune_fuzz_seeds FOLDER\n";
        return 2;
    }

    // A relative argument is resolved against the current directory, while an absolute one is
    // taken as it stands.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    using Seeds = std::vector<std::pair<const char*, std::vector<Entry>>>;
    // Each seed pairs its file name with the entries to encode. A seed can use at most maxFiles
    // entries, since the run ignores the rest, and encode cuts any content beyond 65535 bytes. The
    // 8-bit seed's 301 one-byte frames give a data chunk of odd length.
    const Seeds wavSeeds {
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

    using testsupport::AiffEncoding;
    using testsupport::aiffFile;
    using testsupport::flacFile;
    using testsupport::pcmFormat;

    // In the mixed seed the first three entries share folder and base name but differ in
    // extension, so they are separate files and none overwrites another. Their lengths of 120, 130
    // and 140 frames show which recording a sample came from.
    const Seeds flacSeeds {
        { "pcm16-mono-44100", { { folderC4, flacVel1Rr1, flacFile (pcmFormat (1, 16, 44100), 400) } } },
        { "pcm24-stereo-48000", { { folderFSharp3, flacVel2Rr2, flacFile (pcmFormat (2, 24, 48000), 300) } } },
        { "two-frames", { { folderC4, flacVel1Rr1, flacFile (pcmFormat (1, 16, 22050), 4200) } } },
        { "six-channels", { { folderD3, flacVel2Rr2, flacFile (pcmFormat (6, 16, 48000), 120) } } },
        { "one-frame", { { folderC4, flacVel1Rr1, flacFile (pcmFormat (1, 16, 44100), 1) } } },
        { "zero-frames", { { folderC4, flacVel1Rr1, flacFile (pcmFormat (2, 16, 44100), 0) } } },
        { "length-not-known", { { folderC4, flacVel2Rr2, flacOfUnknownLength (pcmFormat (1, 16, 44100), 300) } } },
        { "between-id3-tags", { { folderC4, flacVel1Rr1, flacBetweenTags (pcmFormat (1, 16, 44100), 200) } } },
        { "silent-blocks", { { folderC4, flacVel1Rr1, testsupport::silentFlacFile (1, 3) } } },
        { "formats-mixed-with-duplicates",
          { { folderC4, nameVel1Rr1, honest (120, 1, 16, false) },
            { folderC4, flacVel1Rr1, flacFile (pcmFormat (1, 16, 44100), 130) },
            { folderC4, aifVel1Rr1, aiffFile (pcmFormat (1, 16, 44100), 140) },
            { folderFSharp3, flacVel2Rr2, flacFile (pcmFormat (2, 16, 44100), 150) },
            { folderD3, aiffTake, aiffFile (pcmFormat (1, 24, 48000), 160) } } },
    };

    // AIFF samples are big endian unless an encoding says otherwise; the sowt seeds hold the same
    // kind of PCM with its bytes reversed. Three channels of 24 bits make frames of 9 bytes, a
    // size that is no power of two.
    const Seeds aiffSeeds {
        { "pcm16-mono-44100", { { folderC4, aifVel1Rr1, aiffFile (pcmFormat (1, 16, 44100), 400) } } },
        { "pcm8-mono-22050", { { folderC4, aifVel1Rr1, aiffFile (pcmFormat (1, 8, 22050), 301) } } },
        { "pcm24-stereo-48000", { { folderD3, aiffHitVel3Rr2, aiffFile (pcmFormat (2, 24, 48000), 300) } } },
        { "pcm32-stereo-96000", { { folderC4, aiffTake, aiffFile (pcmFormat (2, 32, 96000), 200) } } },
        { "sowt16-stereo", { { folderFSharp3, aiffTake, aiffFile (pcmFormat (2, 16, 44100), 300, AiffEncoding::littleEndian) } } },
        { "sowt24-three-channels", { { folderC4, aifVel1Rr1, aiffFile (pcmFormat (3, 24, 48000), 100, AiffEncoding::littleEndian) } } },
        { "fl32-mono", { { folderC4, aifVel1Rr1, aiffFile (testsupport::floatFormat (1, 44100), 300) } } },
        { "metadata-chunks", { { folderC4, aiffHitVel3Rr2, aiffWithMetadata (pcmFormat (1, 16, 44100), 250) } } },
        { "zero-frames", { { folderC4, aifVel1Rr1, aiffFile (pcmFormat (1, 16, 44100), 0) } } },
    };

    size_t written = 0;
    // The pairs hold pointers, so the seed lists are not copied. Names such as "pcm16-mono-44100"
    // occur in all three lists, and the separate subfolders keep them from replacing one another.
    for (const auto& [subFolder, seeds] : { std::pair { "wav", &wavSeeds }, std::pair { "flac", &flacSeeds }, std::pair { "aiff", &aiffSeeds } })
    {
        const auto target = folder.getChildFile (subFolder);
        target.createDirectory();

        for (const auto& [name, entries] : *seeds)
        {
            const auto bytes = fuzzloader::encode (entries);
            // An existing seed of the same name is replaced, so the tool can be run again over its
            // own output; files whose names are no longer listed stay. The first failure ends the
            // run, with the seeds before it already written.
            if (!target.getChildFile (name).replaceWithData (bytes.data(), bytes.size()))
            {
                std::cerr << "cannot write " << name << "\n";
                return 1;
            }
            ++written;
        }
    }

    std::cout << written << " seeds in " << folder.getFullPathName() << "\n";
    return 0;
}
