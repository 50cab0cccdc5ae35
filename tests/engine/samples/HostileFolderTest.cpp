// A catalogue of hostile sample folders. A scale folder is whatever the user points at: links that
// loop, files that vanish or change while the folder is read, files and folders nobody may read,
// odd names, numbers beyond an int, thousands of files, and WAV files with odd shapes or lying
// headers. For each: the outcome the loader gives (loaded, skipped, or the error text), no
// crash, nothing unbounded (no wait that never ends, no buffer larger than the file), and the
// loaded set plays through the engine with finite output.
//
// Single files the loader must refuse (FIFOs, devices, impossible header fields, encodings
// without a decoder) are the sample library's own hostile-file tests; the second table here
// holds the odd files that do load, and what the engine makes of them.

#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/VorluneEngine.h"
#include "engine/samples/SampleFolderLoader.h"
#include "engine/samples/SampleManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace testsupport;

namespace
{
using Key = SampleManager::Key;
using Report = SampleManager::LoadReport;

constexpr auto loadDeadline = std::chrono::seconds (60);

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

/** Runs a load on a worker thread and waits at most loadDeadline. A load still running then
    has waited on something that may never come, or is working through something without end:
    the process ends with a message rather than hang the suite. */
void loadWithin (const std::function<void()>& load, const std::string& what)
{
    std::mutex m;
    std::condition_variable done;
    bool finished = false;

    std::thread worker ([&]
                        {
                            load();
                            const std::lock_guard<std::mutex> lock (m);
                            finished = true;
                            done.notify_all(); });

    std::unique_lock<std::mutex> lock (m);
    if (!done.wait_for (lock, loadDeadline, [&]
                        { return finished; }))
    {
        std::cerr << what << ": the load did not finish within " << loadDeadline.count() << " s; ending the test run\n";
        std::abort();
    }
    lock.unlock();
    worker.join();
}

struct Shape
{
    int channels;
    int frames;
    double rate;
};

/** Every value of an output block or a stored sample is finite. */
template <typename Buffer>
::testing::AssertionResult finite (const Buffer& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return ::testing::AssertionFailure() << "channel " << c << " frame " << i << " is " << buffer.getSample (c, i);
    return ::testing::AssertionSuccess();
}

/** Plays a hit on every note given, at a velocity in each of the three layers, and renders
    half a second through an engine loaded from the folder; every sample must be finite. */
void playThroughEngine (const juce::File& folder, const std::vector<int>& notes, const std::string& what)
{
    VorluneEngine engine;
    juce::String error;
    loadWithin (
        [&]
        { engine.loadScale (folder, error); },
        what + " (engine)");
    engine.prepare (48000.0, 512, 2);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer noMidi;
    for (int b = 0; b < 48; ++b)
    {
        if (b < 3)
            for (const auto note : notes)
                engine.triggerNote (note, b == 0 ? 0.2f : (b == 1 ? 0.5f : 0.9f));

        engine.render (block, noMidi);
        ASSERT_TRUE (finite (block)) << what << ", block " << b;
    }
}

/** Every loaded sample is no larger than its file: a header cannot make the loader allocate
    more than one value per byte it holds. */
void expectBounded (const Report& report, const std::string& what)
{
    for (const auto& entry : report.entries)
    {
        if (entry.outcome == Report::Outcome::loaded)
        {
            EXPECT_LE ((juce::int64) entry.numChannels * entry.numFrames, juce::jmax ((juce::int64) 0, entry.file.getSize()))
                << what << ": " << entry.file.getFullPathName();
        }
    }
}

//==============================================================================
// Folder-level catalogue.

struct FolderCase
{
    const char* name;

    /** Makes the hostile folder; returns the folder to load (usually the scale folder). */
    std::function<juce::File (TemporaryFolder&)> build;

    enum class Result
    {
        loads,
        noValidFiles, // "No valid WAV files found under " + path
        doesNotExist, // "Sample folder does not exist: " + path
    } result;

    std::vector<Key> present; // keys that must hold a sample (exact key)
    std::vector<Key> absent;  // keys that must hold none (and have no take 1 to fall back to)

    /** Optional change to the folder made once the load has listed it, before it reads the
        first file (from the load's progress hook). */
    std::function<void (TemporaryFolder&)> duringLoad {};

    /** Extra checks on the loaded manager. */
    std::function<void (const SampleManager&)> check {};
};

std::ostream& operator<< (std::ostream& os, const FolderCase& c)
{
    return os << c.name;
}

Bytes wav (int frames = 64, int channels = 1)
{
    return toneWavFile (pcmFormat (channels, 16), frames);
}

bool makeLink (const juce::String& target, const juce::File& at)
{
    at.getParentDirectory().createDirectory();
    return ::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String repeated (char c, int n)
{
    return juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) c), n);
}

const std::vector<FolderCase>& folderCases()
{
    using R = FolderCase::Result;
    static const std::vector<FolderCase> cases {
        { "LinksThatLoop",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/C4_vel1_rr1.wav", wav());
              const auto& root = f.get();
              makeLink ("D4", root.getChildFile ("D4")); // a link to itself
              makeLink ("F4", root.getChildFile ("E4")); // two links to each other
              makeLink ("E4", root.getChildFile ("F4"));
              makeLink ("C4_vel2.wav", root.getChildFile ("C4/C4_vel2.wav")); // a file link to itself
              return root;
          },
          R::loads,
          { { 60, 1, 1 } },
          { { 62, 1, 1 }, { 64, 1, 1 }, { 65, 1, 1 }, { 60, 2, 1 } } },

        { "NoteFolderThatLinksToTheScaleFolder",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/C4_vel1_rr1.wav", wav());
              f.write ("loose_vel2.wav", wav()); // straight in the scale folder
              makeLink (".", f.get().getChildFile ("D4"));
              makeLink ("..", f.get().getChildFile ("C4/E4")); // inside a note folder: never examined
              return f.get();
          },
          // Through the link, D4 holds the scale folder's own files: one level, no recursion.
          R::loads,
          { { 60, 1, 1 }, { 62, 2, 1 } },
          { { 60, 2, 1 }, { 64, 1, 1 } } },

        { "ScaleFolderReachedThroughALink",
          [] (TemporaryFolder& f)
          {
              f.write ("real/C4/C4_vel1_rr1.wav", wav());
              makeLink ("real", f.get().getChildFile ("chosen"));
              return f.get().getChildFile ("chosen");
          },
          R::loads,
          { { 60, 1, 1 } },
          {} },

        { "ScaleFolderIsADanglingLink",
          [] (TemporaryFolder& f)
          {
              makeLink ("nowhere", f.get().getChildFile ("chosen"));
              return f.get().getChildFile ("chosen");
          },
          R::doesNotExist,
          {},
          {} },

        { "ScaleFolderIsALinkLoop",
          [] (TemporaryFolder& f)
          {
              makeLink ("chosen", f.get().getChildFile ("chosen"));
              return f.get().getChildFile ("chosen");
          },
          R::doesNotExist,
          {},
          {} },

        { "EveryFileDeletedAfterListing",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/C4_vel1_rr1.wav", wav());
              f.write ("D4/D4_vel1_rr1.wav", wav());
              return f.get();
          },
          R::noValidFiles,
          {},
          { { 60, 1, 1 }, { 62, 1, 1 } },
          [] (TemporaryFolder& f)
          {
              f.get().getChildFile ("C4/C4_vel1_rr1.wav").deleteFile();
              f.get().getChildFile ("D4/D4_vel1_rr1.wav").deleteFile();
          } },

        { "EveryFileCutInsideItsHeaderAfterListing",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/C4_vel1_rr1.wav", wav());
              f.write ("D4/D4_vel1_rr1.wav", wav());
              return f.get();
          },
          R::noValidFiles,
          {},
          { { 60, 1, 1 }, { 62, 1, 1 } },
          [] (TemporaryFolder& f)
          {
              const auto cut = wav();
              f.write ("C4/C4_vel1_rr1.wav", Bytes (cut.begin(), cut.begin() + 22));
              f.write ("D4/D4_vel1_rr1.wav", Bytes (cut.begin(), cut.begin() + 3));
          } },

        { "EveryFileReplacedAfterListing",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/C4_vel1_rr1.wav", wav (64, 1));
              return f.get();
          },
          // What is read is what the file holds when it is read: the new file, whole.
          R::loads,
          { { 60, 1, 1 } },
          {},
          [] (TemporaryFolder& f)
          { f.write ("C4/C4_vel1_rr1.wav", wav (7, 2)); },
          [] (const SampleManager& s)
          {
              const auto* sample = s.getSample ({ 60, 1, 1 });
              ASSERT_NE (sample, nullptr);
              EXPECT_EQ (sample->buffer.getNumChannels(), 2);
              EXPECT_EQ (sample->buffer.getNumSamples(), 7);
          } },

        { "FilesNobodyMayRead",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/C4_vel1_rr1.wav", wav());
              const auto locked = f.write ("C4/locked_vel2.wav", wav());
              f.write ("D4/D4_vel1_rr1.wav", wav());
              ::chmod (locked.getFullPathName().toRawUTF8(), 0);
              ::chmod (f.get().getChildFile ("D4").getFullPathName().toRawUTF8(), 0);
              return f.get();
          },
          // Permissions do not stop root: run as root, both are read; as anyone else, skipped.
          R::loads,
          runningAsRoot() ? std::vector<Key> { { 60, 1, 1 }, { 60, 2, 1 }, { 62, 1, 1 } } : std::vector<Key> { { 60, 1, 1 } },
          runningAsRoot() ? std::vector<Key> {} : std::vector<Key> { { 60, 2, 1 }, { 62, 1, 1 } } },

        { "NamesWithSpacesQuotesNewlinesAndNonAscii",
          [] (TemporaryFolder& f)
          {
              f.write ("G 2/soft hit vel2 rr1.wav", wav());                               // 43
              f.write ("D4 \"bright\"/it's \"loud\" vel3_rr2.wav", wav());                // 62
              f.write ("A3\nsecond line/line\nbreak_vel1_rr3.wav", wav());                // 57
              f.write (utf8 ("C4 r\xc3\xa9 \xe2\x99\xaa/r\xc3\xa9_vel1_rr4.wav"), wav()); // 60
              f.write (utf8 ("C4 r\xc3\xa9 \xe2\x99\xaa/\xe9\xbc\x93_vel2_rr5.wav"), wav());
              f.write ("C4*?/tab\tvel3 rr6.wav", wav()); // 60: text after the octave
              f.write (utf8 ("\xc3\x89"
                             "4/E_vel1.wav"),
                       wav()); // É is no note letter
              f.write ("\n4/newline_vel1.wav", wav());
              return f.get();
          },
          R::loads,
          { { 43, 2, 1 }, { 62, 3, 2 }, { 57, 1, 3 }, { 60, 1, 4 }, { 60, 2, 5 }, { 60, 3, 6 } },
          {} },

        { "NamesThatAreNotUtf8",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/a_rr1.wav", wav());
              // Bytes juce::String keeps, a stray continuation byte and an overlong form (which
              // juce cannot hold safely at all), in file names and in a note folder's name.
              // Read as text, the first two would lose what follows the bad byte and be filed
              // under take 1 of C4, as the same file.
              f.writeBytesAt ("C4/a\xff_rr2.wav", wav());
              f.writeBytesAt ("C4/a\xfe_rr2.wav", wav());
              f.writeBytesAt ("C4/x\x80\x80\x80\x80y_rr3.wav", wav());
              f.writeBytesAt ("C4/\xc1\x81\xc1\x81_vel2.wav", wav());
              f.writeBytesAt ("D4\xfe/D4_vel1.wav", wav());
              f.writeBytesAt ("E4\xc0\x80/E4_vel1.wav", wav());
              return f.get();
          },
          R::loads,
          { { 60, 1, 1 } },
          { { 60, 2, 1 }, { 62, 1, 1 }, { 64, 1, 1 } },
          {},
          [] (const SampleManager& s)
          { EXPECT_EQ (s.getRoundRobinCount (60, 1), 1); } },

        { "VeryLongNames",
          [] (TemporaryFolder& f)
          {
              // 255 bytes: the longest name the file system takes.
              const auto folderName = "C4" + repeated ('x', 253);
              const auto fileName = "vel2_rr3_" + repeated ('y', 255 - 9 - 4) + ".wav";
              f.write (folderName + "/" + fileName, wav());
              f.write (utf8 ("D4") + juce::String::repeatedString (utf8 ("\xc3\xa9"), 126) + "/" + fileName, wav());
              return f.get();
          },
          R::loads,
          { { 60, 2, 3 }, { 62, 2, 3 } },
          {} },

        { "OctavesBeyondTheNoteArithmetic",
          [] (TemporaryFolder& f)
          {
              f.write ("B178956968/top_vel1.wav", wav()); // (178956968 + 1) x 12 + 11: the largest int note
              for (const auto* name : { "C178956970", "B2147483647", "G#178956970", "C99999999999", "C-2147483648",
                                        "C-2147483649", "A+2147483646", "D-178956971", "C999999999999999999999999" })
                  f.write (juce::String (name) + "/C_vel1.wav", wav());
              return f.get();
          },
          // Notes that an int cannot hold are no notes: skipped. Everything else loads, with no
          // upper bound, even though no hit ever reaches it.
          R::loads,
          { { 2147483639, 1, 1 } },
          {},
          {},
          [] (const SampleManager& s)
          {
              EXPECT_EQ (SampleManager::parseMidiNoteFromFolderName ("C178956970"), -1);
              EXPECT_EQ (SampleManager::parseMidiNoteFromFolderName ("B2147483647"), -1);
              EXPECT_EQ (SampleManager::parseMidiNoteFromFolderName ("C99999999999"), -1);
              EXPECT_LT (SampleManager::parseMidiNoteFromFolderName ("C-2147483648"), 0);
              EXPECT_LT (SampleManager::parseMidiNoteFromFolderName ("D-178956971"), 0);
              EXPECT_EQ (s.getRoundRobinCount (2147483639, 1), 1);
          } },

        { "TagsWithMoreDigitsThanAnIntHolds",
          [] (TemporaryFolder& f)
          {
              f.write ("C4/x_vel99999999999_rr1.wav", wav());
              f.write ("C4/y_vel1_rr2147483648.wav", wav());
              f.write ("D4/z_vel2147483647_rr99999999999999999999999.wav", wav());
              f.write ("E4/w_vel00000000000000000000002_rr000000000000003.wav", wav());
              return f.get();
          },
          // Numbers past the int range count as the largest int (never selected); leading zeros
          // are just zeros.
          R::loads,
          { { 60, INT_MAX, 1 }, { 60, 1, INT_MAX }, { 62, INT_MAX, INT_MAX }, { 64, 2, 3 } },
          {},
          {},
          [] (const SampleManager& s)
          {
              EXPECT_EQ (s.getRoundRobinCount (60, 1), INT_MAX);
              EXPECT_EQ (s.getRoundRobinCount (62, INT_MAX), INT_MAX);
          } },

        { "ThousandsOfFilesAndFolders",
          [] (TemporaryFolder& f)
          {
              const auto tiny = wav (1);
              for (int take = 1; take <= 2000; ++take)
                  f.write ("C4/C4_vel1_rr" + juce::String (take) + ".wav", tiny);
              for (int i = 1; i <= 300; ++i)
                  f.write ("D4 take " + juce::String (i) + "/t_rr" + juce::String (i) + ".wav", tiny);
              for (int i = 1; i <= 1000; ++i)
                  f.get().getChildFile ("not a note " + juce::String (i)).createDirectory();
              return f.get();
          },
          R::loads,
          { { 60, 1, 1 }, { 60, 1, 2000 }, { 62, 1, 300 } },
          {},
          {},
          [] (const SampleManager& s)
          {
              EXPECT_EQ (s.getRoundRobinCount (60, 1), 2000);
              EXPECT_EQ (s.getRoundRobinCount (62, 1), 300);
          } },
    };
    return cases;
}

class HostileFolder : public testing::TestWithParam<FolderCase>
{
};

std::string folderCaseName (const testing::TestParamInfo<FolderCase>& info)
{
    return info.param.name;
}
} // namespace

TEST_P (HostileFolder, GivesItsOutcomeWithoutCrashOrEndlessWait)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto chosen = c.build (folder);

    SampleManager samples;
    Report report;
    if (c.duringLoad)
        report.onProgress = [&, changed = false] (int, int) mutable
        {
            if (!changed)
                c.duringLoad (folder);
            changed = true;
            return true;
        };

    juce::String error = "untouched";
    bool loaded = false;
    loadWithin (
        [&]
        { loaded = samples.loadScaleFolder (chosen, error, &report); },
        c.name);

    switch (c.result)
    {
        case FolderCase::Result::loads:
            EXPECT_TRUE (loaded);
            EXPECT_EQ (error, "");
            break;
        case FolderCase::Result::noValidFiles:
            EXPECT_FALSE (loaded);
            EXPECT_EQ (error, "No valid WAV files found under " + chosen.getFullPathName());
            break;
        case FolderCase::Result::doesNotExist:
            EXPECT_FALSE (loaded);
            EXPECT_EQ (error, "Sample folder does not exist: " + chosen.getFullPathName());
            break;
    }

    for (const auto& key : c.present)
    {
        const auto* sample = samples.getSample ({ key.note, key.velocityLayer, key.roundRobin });
        EXPECT_NE (sample, nullptr) << "(" << key.note << ", " << key.velocityLayer << ", " << key.roundRobin << ")";
    }
    for (const auto& key : c.absent)
        EXPECT_EQ (samples.getSample ({ key.note, key.velocityLayer, key.roundRobin }), nullptr)
            << "(" << key.note << ", " << key.velocityLayer << ", " << key.roundRobin << ")";

    if (c.check)
        c.check (samples);

    expectBounded (report, c.name);

    if (!c.duringLoad)
    {
        std::vector<int> notes;
        for (const auto& key : c.present)
            notes.push_back (key.note);
        playThroughEngine (chosen, notes, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P (Catalogue, HostileFolder, testing::ValuesIn (folderCases()), folderCaseName);

//==============================================================================
// WAV files whose headers lie or ask for the impossible: one such file (C4, layer 1, take 1)
// beside an honest one (D4), so the load always succeeds and the row shows this file's fate.

namespace
{
struct WavCase
{
    std::string name;
    Bytes bytes;
    std::optional<Shape> loadsAs; // empty: skipped
};

std::ostream& operator<< (std::ostream& os, const WavCase& c)
{
    return os << c.name;
}

const auto mono16 = pcmFormat (1, 16);

/** A 16-bit file of a decaying tone, honest. */
Bytes pcm16 (int frames, int channels = 1, int rate = 44100)
{
    return toneWavFile (pcmFormat (channels, 16, rate), frames);
}

/** A 16-bit file of a decaying tone whose data chunk claims the given size. */
Bytes pcm16WithDataSize (int frames, int channels, std::uint32_t declaredSize)
{
    const auto format = pcmFormat (channels, 16);
    return WavBuilder().fmt (format).data (toneFrames (format, frames), declaredSize).bytes();
}

/** A 16-bit mono file of a decaying tone whose byte rate field says the given value. */
Bytes pcm16WithByteRate (int frames, std::uint32_t byteRate)
{
    auto format = mono16;
    format.byteRate = byteRate;
    return toneWavFile (format, frames);
}

Bytes floatFile (int channels, const std::vector<float>& interleaved)
{
    return WavBuilder().fmt (floatFormat (channels)).data (floatBytes (interleaved)).bytes();
}

std::vector<WavCase> fixedWavCases();

/** A metadata chunk (each kind the reader parses) whose size runs far past the end of the file,
    placed before the data: the walk through the chunks jumps past the end and never reaches the
    data, so the file holds no frames. */
std::vector<WavCase> metadataChunksThatLie()
{
    static const char* const tags[][2] = { { "smpl", "Smpl" }, { "bext", "Bext" }, { "inst", "Inst" }, { "cue ", "Cue" }, { "acid", "Acid" }, { "LIST", "List" }, { "axml", "Axml" }, { "iXML", "Ixml" }, { "Trkn", "Trkn" } };
    std::vector<WavCase> cases;
    for (const auto& [tag, name] : tags)
        for (const auto size : { 0x7ffffff0u, 0xfffffff0u })
        {
            cases.push_back ({ std::string ("MetadataChunk") + name + (size == 0x7ffffff0u ? "Size2G" : "Size4G"),
                               WavBuilder().fmt (mono16).chunk (tag, Bytes (40, 0xff), size).data (toneFrames (mono16, 100)).bytes(),
                               Shape { 1, 0, 44100 } });
        }
    return cases;
}

const std::vector<WavCase>& wavCases()
{
    static const std::vector<WavCase> cases = []
    {
        auto all = fixedWavCases();
        const auto metadata = metadataChunksThatLie();
        all.insert (all.end(), metadata.begin(), metadata.end());
        return all;
    }();
    return cases;
}

std::vector<WavCase> fixedWavCases()
{
    return {
        // Sizes that lie (more of them are in the header parser's own tests).
        { "DataSizeBeyondTheFileWith64Channels", pcm16WithDataSize (3, 64, 0xfffffff0u), Shape { 64, 3, 44100 } },
        { "DataSizeZeroWithFramesPresent", pcm16WithDataSize (100, 1, 0), Shape { 1, 0, 44100 } },
        // A writer that never went back to fill in the sizes: the walk ends at once.
        { "RiffSizeZero", WavBuilder().riffSize (0).fmt (mono16).data (toneFrames (mono16, 100)).bytes(), std::nullopt },
        { "NoDataChunk", WavBuilder().fmt (mono16).bytes(), Shape { 1, 0, 44100 } },
        { "ZeroFrames", pcm16 (0, 2), Shape { 2, 0, 44100 } },
        { "ByteRateThatLies", pcm16WithByteRate (100, 7), Shape { 1, 100, 44100 } },

        // Channel counts: the reader's paths for one, two, up to 64, and beyond its frame size.
        { "OneChannel", pcm16 (100, 1), Shape { 1, 100, 44100 } },
        { "TwoChannels", pcm16 (100, 2), Shape { 2, 100, 44100 } },
        { "SixtyFourChannels", pcm16 (10, 64), Shape { 64, 10, 44100 } },
        { "65535ChannelsClaimingGigabytes", WavBuilder().fmt (pcmFormat (65535, 16)).data (Bytes (16, 0), 0xffffffffu).bytes(), std::nullopt },

        // Float values no recording holds: one NaN or infinity in the mix would leave the tone
        // filter and the reverb non-finite for good, and the instrument silent until restarted.
        { "FloatWithNanAndInfinity", floatFile (1, { 0.5f, std::nanf (""), 0.25f, INFINITY, -INFINITY, -0.5f, -std::nanf (""), 0.125f }), Shape { 1, 8, 44100 } },
        // Finite, but so large that the voice's mix of two channels overflows.
        { "FloatStereoNearTheLargestFloat", floatFile (2, { 3.0e38f, 2.9e38f, -3.3e38f, -3.2e38f, 1.0e38f, 3.4e38f }), Shape { 2, 3, 44100 } },

        // Rates the loader stores as they are: the voice plays them at their own speed.
        { "RateOneHertz", pcm16 (100, 1, 1), Shape { 1, 100, 1 } },
        { "RateLargestSignedInt", pcm16 (100, 1, 0x7fffffff), Shape { 1, 100, 2147483647.0 } },
    };
}

class HostileWav : public testing::TestWithParam<WavCase>
{
};

std::string wavCaseName (const testing::TestParamInfo<WavCase>& info)
{
    return info.param.name;
}
} // namespace

TEST_P (HostileWav, IsLoadedAsItHoldsOrSkipped)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    folder.write ("C4/C4_vel1_rr1.wav", c.bytes);
    folder.write ("D4/D4_vel1_rr1.wav", wav());

    SampleManager samples;
    Report report;
    juce::String error;
    bool loaded = false;
    loadWithin (
        [&]
        { loaded = samples.loadScaleFolder (folder.get(), error, &report); },
        c.name);
    ASSERT_TRUE (loaded) << error;

    const auto* sample = samples.getSample ({ 60, 1, 1 });
    if (c.loadsAs)
    {
        ASSERT_NE (sample, nullptr);
        // Stored mixed to one channel when the file has more than two.
        EXPECT_EQ (sample->buffer.getNumChannels(), c.loadsAs->channels > SampleManager::maxChannelsStoredApart ? 1 : c.loadsAs->channels);
        const auto entry = std::find_if (report.entries.begin(), report.entries.end(), [&] (const Report::Entry& e)
                                         { return e.file == folder / "C4/C4_vel1_rr1.wav"; });
        ASSERT_NE (entry, report.entries.end());
        EXPECT_EQ (entry->numChannels, c.loadsAs->channels);
        EXPECT_EQ (sample->buffer.getNumSamples(), c.loadsAs->frames);
        EXPECT_EQ (sample->sampleRate, c.loadsAs->rate);
        EXPECT_TRUE (finite (sample->buffer)) << "a stored sample value is not finite";
    }
    else
    {
        EXPECT_EQ (sample, nullptr);
        EXPECT_EQ (samples.getRoundRobinCount (60, 1), 0);
    }

    expectBounded (report, c.name);
    playThroughEngine (folder.get(), { 60, 62 }, c.name);
}

INSTANTIATE_TEST_SUITE_P (Catalogue, HostileWav, testing::ValuesIn (wavCases()), wavCaseName);

//==============================================================================
// The instrument's own load, as the window's and the plugin's loader run it (the engine's
// loadScale on the loader's thread), on a folder holding one of each class that once cost the
// process its memory, its time or a file's identity: a sparse file claiming two billion frames,
// a file of 5,760 channels, and a name that is not UTF-8. The load succeeds with the rest, the
// report tells each file's fate and why, and the instrument plays.
TEST (HostileFolderThroughTheInstrument, EachClassIsSkippedWithItsReasonOrPlays)
{
    TemporaryFolder folder;
    folder.write ("C4/good.wav", wav());
    folder.write ("E4/wide.wav", wavFile (pcmFormat (5760, 8), 200));
    const auto badName = folder.writeBytesAt ("F4/bad\xff_rr1.wav", wav());

    const auto sparse = folder / "D4/sparse.wav";
    ASSERT_TRUE (WavBuilder().fmt (pcmFormat (1, 16)).data (Bytes (4, 0x11), 0xfffffffcu).writeTo (sparse));
    const auto sparseMade = ::truncate (sparse.getFullPathName().toRawUTF8(), 44 + (off_t) 0xfffffffcu) == 0;

    VorluneEngine engine;
    engine.prepare (48000.0, 512, 2);
    // The loader keeps only a summary; the report's entries are kept here as the load ends.
    std::vector<Report::Entry> entries;
    SampleFolderLoader loader ([&engine, &entries] (const juce::File& chosen, juce::String& error, Report& report)
                               {
                                   const auto loaded = engine.loadScale (chosen, error, &report);
                                   entries = report.entries;
                                   return loaded; });

    loadWithin (
        [&]
        {
            loader.load (folder.get());
            while (loader.isLoading())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        },
        "every class through the instrument's loader");

    const auto status = loader.getStatus();
    ASSERT_EQ (status.phase, SampleFolderLoader::Status::Phase::loaded) << status.error;
    EXPECT_EQ (status.filesLoaded, 2);

    std::map<std::string, const Report::Entry*> byPath;
    for (const auto& entry : entries)
        byPath[entry.path] = &entry;

    if (sparseMade)
    {
        const auto* entry = byPath[sparse.getFullPathName().toStdString()];
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->outcome, Report::Outcome::sparse);
        EXPECT_TRUE (entry->reason.startsWith ("a sparse file: only ")) << entry->reason;
    }

    const auto* wide = byPath[(folder / "E4/wide.wav").getFullPathName().toStdString()];
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->outcome, Report::Outcome::loaded);
    EXPECT_EQ (wide->numChannels, 5760);

    const auto* bad = byPath[badName];
    ASSERT_NE (bad, nullptr);
    EXPECT_EQ (bad->outcome, Report::Outcome::nameNotUtf8);
    EXPECT_EQ (bad->reason, "its name is not valid UTF-8 text");
    EXPECT_EQ (bad->file, juce::File());

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer noMidi;
    float loudest = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        if (b == 0)
        {
            engine.triggerNote (60, 0.2f);
            engine.triggerNote (64, 0.2f);
        }
        engine.render (block, noMidi);
        ASSERT_TRUE (finite (block)) << "block " << b;
        loudest = juce::jmax (loudest, block.getMagnitude (0, 512));
    }
    EXPECT_GT (loudest, 0.0f);
}
