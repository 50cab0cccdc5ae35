// FLAC and AIFF files that are broken or lie: cut short, impossible or lying headers, huge
// claimed lengths, sparse files. Each is skipped with its reason (or, where a WAV file would be,
// stored as far as the file really holds it) without a crash, a hang or a huge allocation, and
// the good file next to it still loads.

#include "AiffBytes.h"
#include "FlacBytes.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/samples/AiffFileCheck.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testsupport;

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

const auto stereo16 = pcmFormat (2, 16, 44100);
const auto stereo24 = pcmFormat (2, 24, 48000);

/** Loads a folder holding the file under test as D3/<name> next to a good E3/good.wav. */
struct HostileLoad
{
    explicit HostileLoad (const char* name)
        : fileName (name)
    {
    }

    juce::String fileName;
    TemporaryFolder folder;
    SampleManager manager;
    SampleManager::LoadReport report;

    juce::File bad() const { return folder / ("D3/" + fileName); }

    void run()
    {
        juce::String error;
        ASSERT_TRUE (writeWav (folder / "E3/good.wav", pcmFormat (1, 16), 10));
        ASSERT_TRUE (manager.loadScaleFolder (folder.get(), error, &report)) << error;
        ASSERT_NE (manager.getSample ({ 52, 1, 1 }), nullptr);
    }

    const SampleManager::LoadReport::Entry& badEntry() const
    {
        static const SampleManager::LoadReport::Entry none;
        for (const auto& entry : report.entries)
            if (entry.file == bad())
                return entry;
        return none;
    }
};

template <size_t size>
Bytes textBytes (const char (&text)[size])
{
    return Bytes (text, text + size - 1);
}

Bytes cutTo (Bytes bytes, size_t size)
{
    bytes.resize (size);
    return bytes;
}

Bytes cutBy (Bytes bytes, size_t count)
{
    bytes.resize (bytes.size() - count);
    return bytes;
}

Bytes joined (Bytes first, const Bytes& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

//==============================================================================
// FLAC files, made by libFLAC's encoder and then broken.
constexpr int honestFrames = 9000; // three frames of libFLAC's 4096 samples

Bytes honestFlac()
{
    return flacFile (stereo24, honestFrames);
}

/** An honest file with its STREAMINFO changed by the function. */
template <typename Change>
Bytes flacWithStreamInfo (Change change)
{
    auto bytes = honestFlac();
    auto info = readStreamInfo (bytes);
    change (info);
    writeStreamInfo (bytes, info);
    return bytes;
}

/** An honest file with a metadata block put in after STREAMINFO (which stays first, no longer
    marked last when it was). */
Bytes flacWithBlockAfterStreamInfo (int type, const Bytes& body, bool claimLast = false, std::optional<std::uint32_t> declaredLength = {})
{
    auto bytes = honestFlac();
    const auto length = declaredLength.value_or ((std::uint32_t) body.size());
    Bytes block { (std::uint8_t) ((claimLast ? 0x80 : 0) | type), (std::uint8_t) (length >> 16), (std::uint8_t) (length >> 8), (std::uint8_t) length };
    block.insert (block.end(), body.begin(), body.end());
    const auto at = (std::ptrdiff_t) (flacStreamInfoOffset + 34);
    bytes.insert (bytes.begin() + at, block.begin(), block.end());
    return bytes;
}

Bytes flacWithFirstBlockOfType (int type)
{
    auto bytes = honestFlac();
    bytes[flacStreamInfoOffset - 4] = (std::uint8_t) ((bytes[flacStreamInfoOffset - 4] & 0x80) | type);
    return bytes;
}

/** An ID3v2.4 tag of the given body size, as taggers put in front of a FLAC stream. */
Bytes id3v2Tag (int bodySize)
{
    Bytes tag { 'I', 'D', '3', 4, 0, 0, (std::uint8_t) ((bodySize >> 21) & 0x7f), (std::uint8_t) ((bodySize >> 14) & 0x7f), (std::uint8_t) ((bodySize >> 7) & 0x7f), (std::uint8_t) (bodySize & 0x7f) };
    tag.resize (tag.size() + (size_t) bodySize, 0);
    return tag;
}

Bytes id3v1Tag()
{
    auto tag = textBytes ("TAGa title");
    tag.resize (128, ' ');
    return tag;
}

/** An honest file with one byte of its last frame's audio changed: its CRC-16 no longer holds. */
Bytes flacWithDamagedLastFrame()
{
    auto bytes = honestFlac();
    bytes[bytes.size() - 10] ^= 0x5a;
    return bytes;
}

//==============================================================================
// AIFF files.
Bytes honestAiff (int frames = 100)
{
    return aiffFile (stereo16, frames);
}

AiffComm commOf (const WavFormat& format, std::uint32_t frames)
{
    AiffComm comm;
    comm.numChannels = format.numChannels;
    comm.numFrames = frames;
    comm.bitsPerSample = format.bitsPerSample;
    comm.rate = extendedRate (format.sampleRate);
    return comm;
}

/** 16-bit stereo data behind a COMM chunk changed by the function. */
template <typename Change>
Bytes aiffWithComm (Change change, int frames = 30)
{
    auto comm = commOf (stereo16, (std::uint32_t) frames);
    change (comm);
    return AiffBuilder().comm (comm).ssnd (aiffFrames (stereo16, frames)).bytes();
}

template <typename Change>
Bytes aifcWithComm (Change change, int frames = 30)
{
    auto comm = commOf (stereo16, (std::uint32_t) frames);
    comm.compression = "NONE";
    change (comm);
    return AiffBuilder().aifc().comm (comm).ssnd (aiffFrames (stereo16, frames)).bytes();
}

/** An SSND chunk's body whose offset field says offset, followed by the data alone. */
Bytes ssndBody (std::uint8_t offset, const Bytes& data)
{
    Bytes body = data;
    const std::uint8_t fields[8] = { 0, 0, 0, offset, 0, 0, 0, 0 }; // offset, block size
    body.insert (body.begin(), std::begin (fields), std::end (fields));
    return body;
}

Bytes rateBytes (std::initializer_list<std::uint8_t> bytes)
{
    return Bytes (bytes);
}

//==============================================================================
struct HostileCase
{
    const char* name;
    const char* fileName;
    Bytes bytes; // test parameters outlive JUCE's leak check at exit: no JUCE objects here
    Outcome outcome;
    int framesStored = -1;       // for files that load: the frames the file really holds
    const char* reasonPart = ""; // for files skipped: words their reason holds
};

void PrintTo (const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileFlacAiffTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P (HostileFlacAiffTest, IsSkippedWithItsReasonOrStoredAsFarAsItHoldsData)
{
    const auto& param = GetParam();
    HostileLoad load (param.fileName);
    ASSERT_TRUE (writeBytes (load.bad(), param.bytes));
    load.run();

    const auto& entry = load.badEntry();
    ASSERT_EQ (entry.file, load.bad());
    EXPECT_EQ (entry.outcome, param.outcome) << entry.reason;

    if (param.outcome == Outcome::loaded)
    {
        ASSERT_NE (load.manager.getSample ({ 50, 1, 1 }), nullptr);
        EXPECT_EQ (load.manager.getSample ({ 50, 1, 1 })->buffer.getNumSamples(), param.framesStored);
        EXPECT_EQ (entry.numFrames, param.framesStored);
    }
    else
    {
        EXPECT_TRUE (entry.reason.contains (param.reasonPart)) << entry.reason;
        EXPECT_FALSE (entry.reason.isEmpty());
        EXPECT_EQ (load.manager.getSample ({ 50, 1, 1 }), nullptr);
        EXPECT_EQ (load.manager.getRoundRobinCount (50, 1), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (FlacNotFlac, HostileFlacAiffTest,
                          testing::Values (HostileCase { "empty", "bad.flac", Bytes(), Outcome::noReader, -1, "not a FLAC file" },
                                           HostileCase { "text", "bad.flac", textBytes ("fLa la la\n"), Outcome::noReader, -1, "not a FLAC file" },
                                           HostileCase { "wavNamedFlac", "bad.flac", wavFile (stereo16, 20), Outcome::noReader, -1, "holds WAV data, not FLAC: only a name ending in .wav" },
                                           HostileCase { "aiffNamedFlac", "bad.flac", honestAiff(), Outcome::noReader, -1, "holds AIFF data" },
                                           HostileCase { "id3TagWithoutStream", "bad.flac", id3v2Tag (40), Outcome::noReader, -1, "an ID3 tag without a FLAC stream" }));

INSTANTIATE_TEST_SUITE_P (FlacCutShort, HostileFlacAiffTest,
                          testing::Values (HostileCase { "inStreamInfo", "bad.flac", cutTo (honestFlac(), 20), Outcome::badHeader, -1, "a metadata block of 34 bytes runs past the end" },
                                           HostileCase { "afterMetadata", "bad.flac", cutTo (honestFlac(), flacStreamInfoOffset + 34), Outcome::badHeader, -1, "the metadata ends" },
                                           HostileCase { "halfway", "bad.flac", cutTo (honestFlac(), honestFlac().size() / 2), Outcome::badHeader, -1, "cut short" },
                                           HostileCase { "byOneByte", "bad.flac", cutBy (honestFlac(), 1), Outcome::badHeader, -1, "cut short" },
                                           HostileCase { "lastFrameDamaged", "bad.flac", flacWithDamagedLastFrame(), Outcome::badHeader, -1, "cut short" }));

INSTANTIATE_TEST_SUITE_P (FlacLyingHeaders, HostileFlacAiffTest,
                          testing::Values (HostileCase { "countOneTooMany", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                            { i.totalSamples = honestFrames + 1; }),
                                                         Outcome::badHeader, -1, "its frames end at frame 9000, but its STREAMINFO claims 9001" },
                                           HostileCase { "countOneTooFew", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                           { i.totalSamples = honestFrames - 1; }),
                                                         Outcome::badHeader, -1, "claims 8999" },
                                           HostileCase { "countHuge", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                      { i.totalSamples = 0xfffffffffULL; }),
                                                         Outcome::badHeader, -1, "more than its" },
                                           HostileCase { "countPastTwoToThe32", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                                { i.totalSamples = 0x100000000ULL + honestFrames; }),
                                                         Outcome::badHeader, -1, "more than its" },
                                           HostileCase { "zeroRate", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                     { i.sampleRate = 0; }),
                                                         Outcome::badHeader, -1, "sample rate" },
                                           HostileCase { "threeBits", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                      { i.bitsPerSample = 3; }),
                                                         Outcome::badHeader, -1, "3 bits per sample" },
                                           HostileCase { "blockSizeZero", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                          { i.minBlockSize = i.maxBlockSize = 0; }),
                                                         Outcome::badHeader, -1, "block sizes" },
                                           HostileCase { "largestBlockBelowSmallest", "bad.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                                      { i.maxBlockSize = 1024; }),
                                                         Outcome::badHeader, -1, "block sizes from 4096 to 1024" },
                                           HostileCase { "secondStreamInfo", "bad.flac", flacWithBlockAfterStreamInfo (0, Bytes (34, 0)), Outcome::badHeader, -1, "a second STREAMINFO" },
                                           HostileCase { "paddingFirst", "bad.flac", flacWithFirstBlockOfType (1), Outcome::badHeader, -1, "no STREAMINFO block first" },
                                           HostileCase { "blockType127", "bad.flac", flacWithBlockAfterStreamInfo (127, Bytes (8, 0)), Outcome::badHeader, -1, "invalid type 127" },
                                           HostileCase { "blockPastTheEnd", "bad.flac", flacWithBlockAfterStreamInfo (4, Bytes (8, 0), false, 0xffffff), Outcome::badHeader, -1, "runs past the end" },
                                           HostileCase { "silenceBeyondAnInt", "bad.flac", silentFlacFile (1, 32770), Outcome::tooLong, -1, "more than a sample can hold" }));

INSTANTIATE_TEST_SUITE_P (FlacHonestOddities, HostileFlacAiffTest,
                          testing::Values (HostileCase { "countNotKnown", "ok.flac", flacWithStreamInfo ([] (auto& i)
                                                                                                         { i.totalSamples = 0; }),
                                                         Outcome::loaded, honestFrames },
                                           HostileCase { "id3v2InFront", "ok.flac", joined (id3v2Tag (300), honestFlac()), Outcome::loaded, honestFrames },
                                           HostileCase { "id3v1Behind", "ok.flac", joined (honestFlac(), id3v1Tag()), Outcome::loaded, honestFrames },
                                           HostileCase { "largePictureBlock", "ok.flac", flacWithBlockAfterStreamInfo (6, Bytes (300000, 0x42)), Outcome::loaded, honestFrames },
                                           HostileCase { "noFrames", "ok.flac", flacFile (stereo16, 0), Outcome::loaded, 0 },
                                           HostileCase { "oneFrame", "ok.flac", flacFile (stereo16, 1), Outcome::loaded, 1 },
                                           HostileCase { "silenceOfAMillionFrames", "ok.flac", silentFlacFile (2, 16), Outcome::loaded, 16 * silentFlacBlockSize }));

INSTANTIATE_TEST_SUITE_P (AiffNotAiff, HostileFlacAiffTest,
                          testing::Values (HostileCase { "empty", "bad.aif", Bytes(), Outcome::noReader, -1, "not an AIFF file" },
                                           HostileCase { "formButNot", "bad.aiff", textBytes ("FORM\x00\x00\x00\x04"
                                                                                              "8SVX"),
                                                         Outcome::noReader, -1, "not an AIFF file" },
                                           HostileCase { "wavNamedAiff", "bad.aiff", wavFile (stereo16, 20), Outcome::noReader, -1, "holds WAV data, not AIFF" },
                                           HostileCase { "aiffNamedWav", "bad.wav", honestAiff(), Outcome::noReader, -1, "holds AIFF data, not WAV: only a name ending in .aif or .aiff is read as AIFF" },
                                           HostileCase { "flacNamedAif", "bad.AIF", honestFlac(), Outcome::noReader, -1, "holds FLAC data, not AIFF: only a name ending in .flac" }));

INSTANTIATE_TEST_SUITE_P (AiffImpossible, HostileFlacAiffTest,
                          testing::Values (HostileCase { "cutInComm", "bad.aiff", cutTo (honestAiff(), 24), Outcome::badHeader, -1, "COMM chunk is cut short" },
                                           HostileCase { "noComm", "bad.aiff", AiffBuilder().ssnd (Bytes (40, 0)).bytes(), Outcome::badHeader, -1, "no COMM chunk" },
                                           HostileCase { "commTooShort", "bad.aiff", AiffBuilder().chunk ("COMM", Bytes (16, 0)).bytes(), Outcome::badHeader, -1, "COMM chunk of 16 bytes" },
                                           HostileCase { "aifcCommWithoutType", "bad.aiff", AiffBuilder().aifc().comm (commOf (stereo16, 10)).ssnd (aiffFrames (stereo16, 10)).bytes(), Outcome::badHeader, -1, "COMM chunk of 18 bytes" },
                                           HostileCase { "twoComms", "bad.aiff", AiffBuilder().comm (commOf (stereo16, 10)).comm (commOf (stereo16, 10)).ssnd (aiffFrames (stereo16, 10)).bytes(), Outcome::badHeader, -1, "a second COMM" },
                                           HostileCase { "twoSsnds", "bad.aiff", AiffBuilder().comm (commOf (stereo16, 10)).ssnd (aiffFrames (stereo16, 10)).ssnd (aiffFrames (stereo16, 10)).bytes(), Outcome::badHeader, -1, "a second SSND" },
                                           HostileCase { "ssndOffsetBeyondChunk", "bad.aiff", AiffBuilder().comm (commOf (stereo16, 10)).chunk ("SSND", ssndBody (100, aiffFrames (stereo16, 10))).bytes(), Outcome::badHeader, -1, "an SSND offset of 100 bytes, beyond its chunk" },
                                           HostileCase { "ssndTooShort", "bad.aiff", AiffBuilder().comm (commOf (stereo16, 10)).chunk ("SSND", Bytes (4, 0)).bytes(), Outcome::badHeader, -1, "SSND chunk too short" },
                                           HostileCase { "zeroChannels", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                   { c.numChannels = 0; }),
                                                         Outcome::badHeader, -1, "zero channels" },
                                           HostileCase { "channels32768", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                    { c.numChannels = 32768; }),
                                                         Outcome::badHeader, -1, "larger than the reader can read" },
                                           HostileCase { "frameLargerThanReaderBuffer", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                                  { c.numChannels = AiffFileCheck::maxBytesPerFrame / 2 + 1; }),
                                                         Outcome::badHeader, -1, "larger than the reader can read" },
                                           HostileCase { "zeroBits", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                               { c.bitsPerSample = 0; }),
                                                         Outcome::badHeader, -1, "zero bits" },
                                           HostileCase { "bits40", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                             { c.bitsPerSample = 40; }),
                                                         Outcome::badHeader, -1, "40 bits per sample" },
                                           HostileCase { "bits65535", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                { c.bitsPerSample = 65535; }),
                                                         Outcome::badHeader, -1, "65535 bits per sample" },
                                           HostileCase { "rateZero", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                               { c.rate = Bytes (10, 0); }),
                                                         Outcome::badHeader, -1, "sample rate" },
                                           HostileCase { "rateNegative", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                   { c.rate = rateBytes ({ 0xc0, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }); }),
                                                         Outcome::badHeader, -1, "sample rate" },
                                           HostileCase { "rateTwoToThe31", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                     { c.rate = extendedRate (2147483648.0); }),
                                                         Outcome::badHeader, -1, "sample rate" },
                                           HostileCase { "rateBelowOneHertz", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                        { c.rate = extendedRate (0.5); }),
                                                         Outcome::badHeader, -1, "sample rate" },
                                           HostileCase { "rateNotNormalisedToZero", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                                              { c.rate = rateBytes ({ 0x40, 0x0e, 0, 0, 0, 0, 0, 0, 0, 0 }); }),
                                                         Outcome::badHeader, -1, "sample rate" }));

INSTANTIATE_TEST_SUITE_P (AiffNoDecoder, HostileFlacAiffTest,
                          testing::Values (HostileCase { "int12", "bad.aiff", aiffWithComm ([] (auto& c)
                                                                                            { c.bitsPerSample = 12; }),
                                                         Outcome::noReader, -1, "12-bit integer samples" },
                                           HostileCase { "ima4", "bad.aiff", aifcWithComm ([] (auto& c)
                                                                                           { c.compression = "ima4"; }),
                                                         Outcome::noReader, -1, "compression type \"ima4\"" },
                                           HostileCase { "unprintableType", "bad.aiff", aifcWithComm ([] (auto& c)
                                                                                                      { c.compression = "\x01\x02\x03\x04"; }),
                                                         Outcome::noReader, -1, "compression type 0x01020304" },
                                           HostileCase { "fl64", "bad.aiff", aifcWithComm ([] (auto& c)
                                                                                           { c.compression = "fl64"; c.bitsPerSample = 64; }),
                                                         Outcome::badHeader, -1, "64 bits per sample" },
                                           HostileCase { "fl32Of16Bits", "bad.aiff", aifcWithComm ([] (auto& c)
                                                                                                   { c.compression = "fl32"; }),
                                                         Outcome::noReader, -1, "16-bit floating-point samples" }));

INSTANTIATE_TEST_SUITE_P (AiffLyingSizes, HostileFlacAiffTest,
                          testing::Values (HostileCase { "commFramesNearFourBillion", "ok.aiff", aiffWithComm ([] (auto& c)
                                                                                                               { c.numFrames = 0xffffffff; }),
                                                         Outcome::loaded, 30 },
                                           HostileCase { "commFramesOneTooFew", "ok.aiff", aiffWithComm ([] (auto& c)
                                                                                                         { c.numFrames = 29; }),
                                                         Outcome::loaded, 29 },
                                           HostileCase { "ssndSizeCutsTheData", "ok.aiff", AiffBuilder().comm (commOf (stereo16, 10)).ssnd (aiffFrames (stereo16, 10), 0, 8 + 12).bytes(), Outcome::loaded, 3 },
                                           HostileCase { "ssndSizeNearFourGigabytes", "ok.aiff", AiffBuilder().comm (commOf (stereo16, 100)).ssnd (aiffFrames (stereo16, 100), 0, 0xfffffff0).bytes(), Outcome::loaded, 100 },
                                           HostileCase { "cutMidFrame", "ok.aiff", cutBy (honestAiff(), 2), Outcome::loaded, 99 },
                                           HostileCase { "formSizeBeyondFile", "ok.aiff", AiffBuilder().formSize (0xffffffff).comm (commOf (stereo16, 30)).ssnd (aiffFrames (stereo16, 30)).bytes(), Outcome::loaded, 30 },
                                           HostileCase { "ssndBeforeComm", "ok.aiff", AiffBuilder().ssnd (aiffFrames (stereo16, 30)).comm (commOf (stereo16, 30)).bytes(), Outcome::loaded, 30 },
                                           HostileCase { "ssndWithOffset", "ok.aiff", AiffBuilder().comm (commOf (stereo16, 30)).ssnd (aiffFrames (stereo16, 30), 13).bytes(), Outcome::loaded, 30 },
                                           HostileCase { "noSsnd", "ok.aiff", AiffBuilder().comm (commOf (stereo16, 30)).bytes(), Outcome::loaded, 0 },
                                           HostileCase { "instClaimingFourGigabytesHidesTheData", "ok.aiff", AiffBuilder().comm (commOf (stereo16, 30)).chunk ("INST", Bytes (20, 0), 0xfffffff0).ssnd (aiffFrames (stereo16, 30)).bytes(), Outcome::loaded, 0 },
                                           HostileCase { "markAndCommentsAfterData", "ok.aiff", AiffBuilder().comm (commOf (stereo16, 30)).ssnd (aiffFrames (stereo16, 30)).chunk ("MARK", Bytes (2, 0xff)).chunk ("COMT", Bytes (2, 0xff), 0xffff).bytes(), Outcome::loaded, 30 }));

//==============================================================================
// A FLAC file may honestly hold billions of samples in a few hundred kilobytes of silence: the
// memory budget is asked before its samples get memory, as for any file.
TEST (SampleManagerHostileFlacTest, ATinyFileOfManySamplesIsWeighedAgainstTheBudget)
{
    HostileLoad load ("silence.flac");
    ASSERT_TRUE (writeBytes (load.bad(), silentFlacFile (2, 4096))); // 268 million frames, 60 KB
    load.manager.setMemoryBudget (64 * 1024 * 1024);
    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::overBudget) << load.badEntry().reason;
}

// Sparse files: long on the file system, a few bytes on disk. Skipped from their headers and
// their holes, never decoded.
TEST (SampleManagerHostileFlacTest, FlacWhoseFramesAreMostlyHolesIsSparse)
{
    HostileLoad load ("holes.flac");
    auto bytes = silentFlacFile (1, 2);
    auto info = readStreamInfo (bytes);
    info.totalSamples = 0; // not known: the holes' length cannot give the count away
    writeStreamInfo (bytes, info);
    ASSERT_TRUE (writeBytes (load.bad(), bytes));

    if (::truncate (load.bad().getFullPathName().toRawUTF8(), 64 * 1024 * 1024) != 0)
        GTEST_SKIP() << "cannot make a sparse file here";

    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::sparse) << load.badEntry().reason;
    EXPECT_TRUE (load.badEntry().reason.startsWith ("a sparse file: only ")) << load.badEntry().reason;
}

TEST (SampleManagerHostileAiffTest, AiffWhoseDataIsMostlyHolesIsSparse)
{
    HostileLoad load ("holes.aiff");
    constexpr std::uint32_t frames = 16 * 1024 * 1024;
    ASSERT_TRUE (writeBytes (load.bad(), AiffBuilder().comm (commOf (stereo16, frames)).ssnd (Bytes (4, 0x11), 0, 8 + frames * 4).bytes()));

    if (::truncate (load.bad().getFullPathName().toRawUTF8(), 54 + 8 + (off_t) frames * 4) != 0)
        GTEST_SKIP() << "cannot make a sparse file here";

    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::sparse) << load.badEntry().reason;
    EXPECT_TRUE (load.badEntry().reason.contains (" of its 67108864 data bytes are on disk")) << load.badEntry().reason;
}

// More sound data than the reader's 32-bit chunk sizes address: refused from the header.
TEST (SampleManagerHostileAiffTest, AiffLongerThanTheReaderCanAddressIsSkipped)
{
    HostileLoad load ("long.aiff");
    constexpr std::uint32_t frames = 0x7fffffff / 4 + 1;
    ASSERT_TRUE (writeBytes (load.bad(), AiffBuilder().comm (commOf (stereo16, frames)).ssnd ({}, 0, 8 + frames * 4).bytes()));

    if (::truncate (load.bad().getFullPathName().toRawUTF8(), 54 + 8 + (off_t) frames * 4) != 0)
        GTEST_SKIP() << "cannot make a sparse file here";

    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::tooLong) << load.badEntry().reason;
}
} // namespace
