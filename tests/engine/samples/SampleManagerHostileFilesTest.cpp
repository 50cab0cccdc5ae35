// Files named *.wav that are not usable WAV files, or whose headers lie: each is skipped (or
// stored as far as the file really holds it) without a crash, a hang or a huge allocation, and
// the good file next to it still loads.

#include "WavBytes.h"
#include "engine/samples/SampleManager.h"
#include "engine/samples/WavFileCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
using Outcome = SampleManager::LoadReport::Outcome;

const SampleManager::LoadReport::Entry* findEntry (const SampleManager::LoadReport& report, const juce::File& file)
{
    for (const auto& entry : report.entries)
        if (entry.file == file)
            return &entry;

    return nullptr;
}

/** Loads a folder holding the hostile file as D3/bad.wav next to a good E3/good.wav. */
struct HostileLoad
{
    TemporaryFolder folder;
    SampleManager manager;
    SampleManager::LoadReport report;
    juce::String error;
    bool ok = false;

    juce::File bad() const { return folder / "D3/bad.wav"; }

    void run()
    {
        ASSERT_TRUE (writeWav (folder / "E3/good.wav", pcmFormat (1, 16), 10));
        ok = manager.loadScaleFolder (folder.get(), error, &report);
        ASSERT_TRUE (ok) << error;
        ASSERT_NE (manager.getSample ({ 52, 1, 1 }), nullptr);
    }

    const SampleManager::LoadReport::Entry& badEntry() const
    {
        static const SampleManager::LoadReport::Entry none;
        const auto* entry = findEntry (report, bad());
        return entry != nullptr ? *entry : none;
    }
};

//==============================================================================
// Crafted files. The data is always written for a sane format, so only the named part lies.

/** The bytes of a string literal, zero bytes included, without the terminating one. */
template <size_t size>
Bytes textBytes (const char (&text)[size])
{
    return Bytes (text, text + size - 1);
}

const auto stereo16 = pcmFormat (2, 16);

Bytes plainFile (const WavFormat& format, int frames = 10)
{
    return WavBuilder().fmt (format).data (encodeFrames (format, frames)).bytes();
}

/** 16-bit stereo data behind a fmt chunk with one field changed. */
template <typename Field, typename Value>
Bytes withField (Field WavFormat::*field, Value value)
{
    auto format = stereo16;
    format.*field = (Field) value;
    return WavBuilder().fmt (format).data (encodeFrames (stereo16, 10)).bytes();
}

Bytes withTagAndBits (int formatTag, int bits)
{
    auto format = stereo16;
    format.formatTag = (juce::uint16) formatTag;
    format.bitsPerSample = (juce::uint16) bits;
    return WavBuilder().fmt (format).data (encodeFrames (stereo16, 10)).bytes();
}

Bytes cutTo (Bytes bytes, size_t size)
{
    bytes.resize (size);
    return bytes;
}

/** 16-bit stereo: a data chunk that claims declaredBytes but holds frames frames. */
Bytes lyingDataSize (juce::uint32 declaredBytes, int frames)
{
    return WavBuilder().fmt (stereo16).data (encodeFrames (stereo16, frames), declaredBytes).bytes();
}

Bytes rf64WithDataSize (juce::int64 dataSize, int frames)
{
    return WavBuilder().rf64().ds64 (dataSize, dataSize).fmt (stereo16).data (encodeFrames (stereo16, frames), 0xffffffff).bytes();
}

Bytes riffSizeBeyondFile()
{
    return WavBuilder().riffSize (0xffffffff).fmt (stereo16).data (encodeFrames (stereo16, 30)).bytes();
}

/** A valid file, then a metadata chunk whose size lies far beyond the end of the file. */
Bytes lyingChunkAfterData (const char* id)
{
    return WavBuilder().fmt (stereo16).data (encodeFrames (stereo16, 25)).chunk (id, Bytes (16, 0), 0xfffffff0).bytes();
}

/** A LIST/adtl chunk that the reader's metadata parser cannot survive: every label shorter than
    4 bytes makes it read the rest of the file into memory, and a sub-chunk that ends beyond the
    end of the file (but inside the list's claimed size) leaves it looping there for ever. The
    list hides the data chunk after it, so the file holds no frames as far as any reader knows. */
Bytes hostileAdtlList()
{
    Bytes list = textBytes ("adtl");
    for (int i = 0; i < 2000; ++i)
    {
        const auto label = textBytes ("labl");
        list.insert (list.end(), label.begin(), label.end());
        appendLittleEndian (list, 0, 4);
    }
    const auto junk = textBytes ("junk");
    list.insert (list.end(), junk.begin(), junk.end());
    appendLittleEndian (list, 0x10000, 4);

    return WavBuilder().fmt (stereo16).chunk ("LIST", list, 0x7fffffec).data (encodeFrames (stereo16, 25)).bytes();
}

Bytes extensibleWithUnknownGuid()
{
    const std::uint8_t guid[16] = { 0x55 };
    return WavBuilder().fmtExtensible (stereo16, guid).data (Bytes (40, 0)).bytes();
}

Bytes fmtAfterData()
{
    return WavBuilder().data (encodeFrames (stereo16, 10)).fmt (stereo16).bytes();
}

//==============================================================================
struct HostileCase
{
    const char* name;
    Bytes bytes; // test parameters outlive JUCE's leak check at exit: no JUCE objects here
    Outcome outcome;
    int framesStored = -1; // for files that load: the frames the file really holds
};

void PrintTo (const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileFileTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P (HostileFileTest, IsSkippedOrStoredAsFarAsItHoldsData)
{
    HostileLoad load;
    ASSERT_TRUE (writeBytes (load.bad(), GetParam().bytes));
    ASSERT_TRUE (load.bad().existsAsFile());
    load.run();

    const auto& entry = load.badEntry();
    EXPECT_EQ (entry.file, load.bad());
    EXPECT_EQ (entry.outcome, GetParam().outcome) << entry.reason;

    if (GetParam().outcome == Outcome::loaded)
    {
        ASSERT_NE (load.manager.getSample ({ 50, 1, 1 }), nullptr);
        EXPECT_EQ (load.manager.getSample ({ 50, 1, 1 })->buffer.getNumSamples(), GetParam().framesStored);
        EXPECT_EQ (entry.numFrames, GetParam().framesStored);
    }
    else
    {
        EXPECT_FALSE (entry.reason.isEmpty());
        EXPECT_EQ (load.manager.getSample ({ 50, 1, 1 }), nullptr);
        EXPECT_EQ (load.manager.getRoundRobinCount (50, 1), 0);
    }
}

using F = WavFormat;

INSTANTIATE_TEST_SUITE_P (NotWave, HostileFileTest,
                          testing::Values (HostileCase { "empty", Bytes(), Outcome::noReader },
                                           HostileCase { "text", textBytes ("these are not the samples you are looking for\n"), Outcome::noReader },
                                           HostileCase { "appleDoubleFork", textBytes ("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        "), Outcome::noReader },
                                           HostileCase { "riffCutShort", textBytes ("RIF"), Outcome::noReader },
                                           HostileCase { "riffButNotWave", textBytes ("RIFF\x04\x00\x00\x00"
                                                                                      "AVI "),
                                                         Outcome::noReader },
                                           HostileCase { "aiffNamedWav", textBytes ("FORM\x00\x00\x00\x04"
                                                                                    "AIFF"),
                                                         Outcome::noReader }));

INSTANTIATE_TEST_SUITE_P (ImpossibleFields, HostileFileTest,
                          testing::Values (HostileCase { "noFmtChunk", WavBuilder().data (Bytes (40, 0)).bytes(), Outcome::badHeader },
                                           HostileCase { "headerCutInFmt", cutTo (plainFile (stereo16), 24), Outcome::badHeader },
                                           HostileCase { "zeroChannels", withField (&F::numChannels, 0), Outcome::badHeader },
                                           HostileCase { "zeroRate", withField (&F::sampleRate, 0), Outcome::badHeader },
                                           HostileCase { "rateBeyondInt", withField (&F::sampleRate, 0x80000000u), Outcome::badHeader },
                                           HostileCase { "zeroBlockAlign", withField (&F::blockAlign, 0), Outcome::badHeader },
                                           HostileCase { "zeroBits", withField (&F::bitsPerSample, 0), Outcome::badHeader },
                                           HostileCase { "bits65535", withField (&F::bitsPerSample, 65535), Outcome::badHeader },
                                           HostileCase { "bits72", withField (&F::bitsPerSample, 72), Outcome::badHeader },
                                           HostileCase { "channels65535", plainFile (pcmFormat (65535, 16), 0), Outcome::badHeader },
                                           HostileCase { "channels32768", plainFile (pcmFormat (32768, 16), 0), Outcome::badHeader },
                                           HostileCase { "frameLargerThanReaderBuffer", plainFile (pcmFormat (WavFileCheck::maxBytesPerFrame / 4 + 1, 32), 2), Outcome::badHeader },
                                           HostileCase { "rf64WithoutDs64", WavBuilder().rf64().fmt (stereo16).data (Bytes (20, 0)).bytes(), Outcome::badHeader },
                                           HostileCase { "rf64ShortDs64", WavBuilder().rf64().chunk ("ds64", Bytes (8, 0)).fmt (stereo16).bytes(), Outcome::badHeader },
                                           HostileCase { "rf64NegativeDataSize", rf64WithDataSize (-4000, 10), Outcome::badHeader }));

INSTANTIATE_TEST_SUITE_P (NoDecoder, HostileFileTest,
                          testing::Values (HostileCase { "adpcm", withTagAndBits (2, 4), Outcome::noReader },
                                           HostileCase { "oggInWave", withField (&F::formatTag, 0x6750), Outcome::noReader },
                                           HostileCase { "int12", withField (&F::bitsPerSample, 12), Outcome::noReader },
                                           HostileCase { "int20", withField (&F::bitsPerSample, 20), Outcome::noReader },
                                           HostileCase { "int64", withField (&F::bitsPerSample, 64), Outcome::noReader },
                                           HostileCase { "float16", withTagAndBits (3, 16), Outcome::noReader },
                                           HostileCase { "float64", withTagAndBits (3, 64), Outcome::noReader },
                                           HostileCase { "extensibleUnknownGuid", extensibleWithUnknownGuid(), Outcome::noReader },
                                           HostileCase { "extensibleTooShort", withField (&F::formatTag, 0xfffe), Outcome::noReader }));

INSTANTIATE_TEST_SUITE_P (LyingSizes, HostileFileTest,
                          testing::Values (HostileCase { "dataSizeNearFourGigabytes", lyingDataSize (0xfffffff0, 100), Outcome::loaded, 100 },
                                           HostileCase { "dataSizeOneFrameTooMany", lyingDataSize (101 * 4, 100), Outcome::loaded, 100 },
                                           HostileCase { "dataCutMidFrame", cutTo (lyingDataSize (100 * 4, 100), 44 + 99 * 4 + 2), Outcome::loaded, 99 },
                                           HostileCase { "riffSizeBeyondFile", riffSizeBeyondFile(), Outcome::loaded, 30 },
                                           HostileCase { "rf64DataSizeHuge", rf64WithDataSize (0x3fffffffffffffffLL, 20), Outcome::loaded, 20 },
                                           HostileCase { "rf64DataSizeNearInt64Max", rf64WithDataSize (0x7fffffffffffffffLL, 20), Outcome::loaded, 20 },
                                           HostileCase { "rf64Honest", rf64WithDataSize (20 * 4, 20), Outcome::loaded, 20 },
                                           HostileCase { "bextSizeLiesAfterData", lyingChunkAfterData ("bext"), Outcome::loaded, 25 },
                                           HostileCase { "smplSizeLiesAfterData", lyingChunkAfterData ("smpl"), Outcome::loaded, 25 },
                                           HostileCase { "cueSizeLiesAfterData", lyingChunkAfterData ("cue "), Outcome::loaded, 25 },
                                           HostileCase { "listSizeLiesAfterData", lyingChunkAfterData ("LIST"), Outcome::loaded, 25 },
                                           HostileCase { "adtlListThatHangsTheReader", hostileAdtlList(), Outcome::loaded, 0 },
                                           HostileCase { "fmtAfterData", fmtAfterData(), Outcome::loaded, 0 }));

//==============================================================================
// Things that are not regular files but are listed as files.
TEST (SampleManagerHostileTest, FifoNamedWavIsSkippedWithoutWaiting)
{
    HostileLoad load;
    ASSERT_TRUE (load.bad().getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (load.bad().getFullPathName().toRawUTF8(), 0600), 0);
    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::noReader);
}

TEST (SampleManagerHostileTest, LinksToDevicesAndNowhereAreSkipped)
{
    HostileLoad load;
    ASSERT_TRUE (load.bad().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (load.bad(), true));
    ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (load.folder / "D3/urandom.wav", true));
    ASSERT_TRUE ((load.folder / "nowhere").createSymbolicLink (load.folder / "D3/dangling.wav", true));
    load.run();

    EXPECT_EQ (load.badEntry().outcome, Outcome::noReader);
    for (const auto* name : { "D3/urandom.wav", "D3/dangling.wav" })
    {
        if (const auto* entry = findEntry (load.report, load.folder / name))
        {
            EXPECT_EQ (entry->outcome, Outcome::noReader) << name;
        }
    }
    EXPECT_EQ (load.manager.getRoundRobinCount (50, 1), 0);
}

TEST (SampleManagerHostileTest, FoldersNamedWavAreNotFiles)
{
    HostileLoad load;
    ASSERT_TRUE ((load.folder / "D3/dir.wav").createDirectory().wasOk());
    ASSERT_TRUE (writeWav (load.folder / "D3/dir.wav/inner.wav", pcmFormat (1, 16), 5));
    ASSERT_TRUE ((load.folder / "D3/dir.wav").createSymbolicLink (load.folder / "D3/link.wav", true));
    load.run();

    EXPECT_EQ (load.manager.getRoundRobinCount (50, 1), 0);
    EXPECT_EQ (findEntry (load.report, load.folder / "D3/dir.wav/inner.wav"), nullptr);
}

TEST (SampleManagerHostileTest, UnreadableFileIsSkipped)
{
    HostileLoad load;
    ASSERT_TRUE (writeWav (load.bad(), pcmFormat (1, 16), 5));
    ASSERT_EQ (::chmod (load.bad().getFullPathName().toRawUTF8(), 0), 0);

    if (::access (load.bad().getFullPathName().toRawUTF8(), R_OK) == 0)
        GTEST_SKIP() << "running with rights that read any file";

    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::noReader);
}

// A file of more than 2^31 - 1 frames cannot fit a sample buffer. A sparse file holds them
// without using the disk; the loader decides from the header and never reads the data.
TEST (SampleManagerHostileTest, FileLongerThanAnIntCanCountIsSkipped)
{
    HostileLoad load;
    const auto format = pcmFormat (1, 8);
    ASSERT_TRUE (WavBuilder().fmt (format).data ({}, 0xffffffffu).writeTo (load.bad()));

    std::error_code failure;
    std::filesystem::resize_file (load.bad().getFullPathName().toStdString(), 44 + 0xffffffffull, failure);
    if (failure)
        GTEST_SKIP() << "cannot make a sparse file here: " << failure.message();

    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::tooLong);
    EXPECT_EQ (load.manager.getRoundRobinCount (50, 1), 0);
}
} // namespace

namespace
{
// A 16-bit mono file whose data chunk claims 2^31 - 2 frames, made sparse: 4 GB long, but only
// its header and four bytes of data were written. Decoding it would take 8 GB of memory and most
// of a minute for frames that are holes; it is skipped from its header and its holes alone.
TEST (SampleManagerHostileTest, SparseFileClaimingTwoBillionFramesIsSkippedAsSparse)
{
    HostileLoad load;
    const juce::uint32 claimedBytes = 0xfffffffcu;
    ASSERT_TRUE (WavBuilder().fmt (pcmFormat (1, 16)).data (Bytes (4, 0x11), claimedBytes).writeTo (load.bad()));

    if (::truncate (load.bad().getFullPathName().toRawUTF8(), 44 + (off_t) claimedBytes) != 0)
        GTEST_SKIP() << "cannot make a sparse file here";

    load.run();
    EXPECT_EQ (load.badEntry().outcome, Outcome::sparse) << load.badEntry().reason;
    EXPECT_TRUE (load.badEntry().reason.startsWith ("a sparse file: only ")) << load.badEntry().reason;
    EXPECT_TRUE (load.badEntry().reason.contains (" of its 4294967292 data bytes are on disk")) << load.badEntry().reason;
    EXPECT_EQ (load.manager.getRoundRobinCount (50, 1), 0);
}

// The check is by the bytes on disk, not by the values: a file that really holds its silence
// (written zeros) loads; the same file with its data punched out as a hole does not.
TEST (SampleManagerHostileTest, WrittenSilenceLoadsButAHoleOfTheSameSizeDoesNot)
{
    const auto format = pcmFormat (1, 16);
    const auto frames = 64 * 1024;

    HostileLoad written;
    ASSERT_TRUE (WavBuilder().fmt (format).data (Bytes ((size_t) frames * 2, 0)).writeTo (written.bad()));
    written.run();
    EXPECT_EQ (written.badEntry().outcome, Outcome::loaded) << written.badEntry().reason;
    EXPECT_EQ (written.badEntry().numFrames, frames);

    HostileLoad holes;
    ASSERT_TRUE (WavBuilder().fmt (format).data ({}, (juce::uint32) frames * 2).writeTo (holes.bad()));
    if (::truncate (holes.bad().getFullPathName().toRawUTF8(), 44 + (off_t) frames * 2) != 0)
        GTEST_SKIP() << "cannot make a sparse file here";
    holes.run();
    EXPECT_EQ (holes.badEntry().outcome, Outcome::sparse) << holes.badEntry().reason;
}
} // namespace
