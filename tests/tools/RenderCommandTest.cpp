/*
 * Runs the render command on a small sample kit and a short MIDI song built in a scratch folder,
 * then judges it by exit code, printed messages, the WAV read back and the names left in the
 * output folder. Most tests call the command in-process with string streams; the write-failure and
 * interrupt cases start the real program through a shell, as they need a process of their own.
 * Exit codes follow one scheme: 0 for success, 1 for a run that failed, 2 for a wrong command
 * line. The fixture writes the kit and song before each test, and a test that needs other notes
 * overwrites the song before it renders.
 */
#include "RenderCommand.h"
#include "MidiFiles.h"
#include "OfflineRenderer.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"
#include "engine/InstrumentConstants.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
struct Run
{
    // Stays -1 when the shell cannot be started or is killed at the time-out, which matches none
    // of the codes the tests expect.
    int exitCode = -1;
    // Only runRender fills both; runShell puts the two streams together in out and leaves err
    // empty.
    juce::String out, err;
};

Run runRender (const juce::StringArray& args)
{
    std::ostringstream out, err;
    Run run;
    run.exitCode = RenderCommand::run (args, out, err, false);
    run.out = out.str();
    run.err = err.str();
    return run;
}

/** Runs a shell command line; stdout and stderr together. */
Run runShell (const juce::String& commandLine, int timeoutMs = 60000)
{
    Run run;
    juce::ChildProcess process;
    if (!process.start (juce::StringArray { "/bin/sh", "-c", commandLine }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // The output is read to its end before the wait, so a program that prints a lot cannot block
    // on a full pipe.
    run.out = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        run.exitCode = (int) process.getExitCode();
    else
        process.kill();
    return run;
}

// Single quotes make the shell take spaces and dollar signs literally. The path itself must hold
// no single quote, as none is escaped here.
juce::String quoted (const juce::File& f)
{
    return "'" + f.getFullPathName() + "'";
}

class RenderCommandTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The layers sound at 220, 440 and 660 Hz, so a note played from another layer gives a
        // different file, not just another loudness.
        for (int layer = 1; layer <= 3; ++layer)
            writeToneWav (kit().getChildFile ("D3/hit_vel" + juce::String (layer) + ".wav"), 4800, 1, 44100.0, 220.0 * layer, 0.8f);
        // All three notes are D3 (note 50), at velocities 100, 30 and 70. At 500000 microseconds
        // and 480 ticks a quarter, one tick is 50 frames at 48 kHz, so they start at frames 0,
        // 24000 and 36000.
        writeMidi (song(), { { 0, 0, 50, 100 }, { 0, 480, 50, 30 }, { 1, 720, 50, 70 } }, { { 0, 500000 } });
    }

    juce::File kit() const { return scratch / "kit"; }
    juce::File song() const { return scratch / "song.mid"; }
    // Asking for the folder also creates it, and so does out(). A test that needs a missing output
    // folder must therefore name another path, as the "nowhere" row does.
    juce::File outFolder() const
    {
        const auto f = scratch / "out";
        f.createDirectory();
        return f;
    }
    juce::File out() const { return outFolder().getChildFile ("take.wav"); }

    /** The output folder holds exactly these names: no stray temporary file. */
    void expectOutputFolderHolds (const juce::StringArray& names) const
    {
        juce::StringArray found;
        // Subfolders and hidden files are listed too, so a temporary file with a leading dot would
        // also be found.
        for (const auto& f : outFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            found.add (f.getFileName());
        // A directory is listed in no fixed order, so the names are sorted, case-sensitively;
        // callers must give theirs in that same order. An empty list demands an empty folder.
        found.sort (false);
        EXPECT_EQ (found, names);
    }

    TemporaryFolder scratch;
};

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the true argument has the stream deleted when no
    // reader can be made. Content that is not a WAV gives null, which callers check before use.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
}
} // namespace

TEST_F (RenderCommandTest, WritesTheRenderersSoundAsA24BitStereoFile)
{
    // The seed is fixed so that the second render further down can repeat this one exactly.
    const auto run = runRender ({ kit().getFullPathName(), song().getFullPathName(), out().getFullPathName(), "--seed", "99" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("Seed 99")) << run.out;
    expectOutputFolderHolds ({ "take.wav" });

    const auto reader = openWav (out());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);

    // The same render in-process, to compare with the file sample for sample (24-bit steps).
    MidiPerformance performance;
    juce::String error;
    ASSERT_TRUE (performance.load (song(), error));
    // Only the seed is set, so the comparison also holds the command's defaults to those of
    // Settings: a different default rate, volume or tone would show up as different samples.
    OfflineRenderer::Settings settings;
    settings.seed = 99;
    OfflineRenderer renderer (settings);
    ASSERT_TRUE (renderer.loadSamples (kit(), error));
    juce::AudioBuffer<float> expected (2, 0);
    OfflineRenderer::Summary summary;
    ASSERT_TRUE (renderer.render (
        performance, [&expected] (const juce::AudioBuffer<float>& b)
        {
            const auto at = expected.getNumSamples();
            // The third argument keeps the frames gathered so far while the buffer grows; without
            // it the earlier blocks would not be preserved.
            expected.setSize (2, at + b.getNumSamples(), true);
            for (int c = 0; c < 2; ++c)
                expected.copyFrom (c, at, b, c, 0, b.getNumSamples());
            return true; },
        summary, error));

    // The lengths must agree first, since the loop below indexes both buffers by the expected
    // length.
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) expected.getNumSamples());
    juce::AudioBuffer<float> fromFile (2, expected.getNumSamples());
    reader->read (&fromFile, 0, expected.getNumSamples(), 0, true, true);
    // The file cannot hold values beyond full scale, so the expected ones are clamped before
    // comparing. One 24-bit step is 1/8388608, about 1.2e-7, which makes the tolerance roughly two
    // steps.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (fromFile.getSample (c, i), juce::jlimit (-1.0f, 1.0f, expected.getSample (c, i)), 2.5e-7f) << "channel " << c << " frame " << i;
}

TEST_F (RenderCommandTest, TheSameSeedRepeatsARenderAndAnotherSeedDoesNot)
{
    const auto a = outFolder().getChildFile ("a.wav");
    const auto b = outFolder().getChildFile ("b.wav");
    const auto c = outFolder().getChildFile ("c.wav");

    const auto first = runRender ({ kit().getFullPathName(), song().getFullPathName(), a.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.err;
    // Without --seed the chosen seed is printed, so the render can be repeated.
    const auto seed = first.out.fromFirstOccurrenceOf ("--seed ", false, false).upToFirstOccurrenceOf (" ", false, false);
    // The seed is the text between "--seed " and the next space. containsOnly is also true for an
    // empty string, so emptiness is checked separately.
    ASSERT_TRUE (seed.containsOnly ("0123456789") && seed.isNotEmpty()) << first.out;

    ASSERT_EQ (runRender ({ kit().getFullPathName(), song().getFullPathName(), b.getFullPathName(), "--seed", seed }).exitCode, 0);
    // The nearest other seed is enough to change the sound, and this call uses the spelling with
    // an equals sign.
    ASSERT_EQ (runRender ({ kit().getFullPathName(), song().getFullPathName(), c.getFullPathName(), "--seed=" + juce::String (seed.getLargeIntValue() + 1) }).exitCode, 0);

    EXPECT_TRUE (a.hasIdenticalContentTo (b));
    EXPECT_FALSE (a.hasIdenticalContentTo (c)) << "the detune does not follow the seed: is the engine in place?";
}

TEST_F (RenderCommandTest, RefusesToReplaceAFileUnlessForced)
{
    // Plain text stands in for a user's file: if it survives, nothing was written over it, and
    // once openWav succeeds on the same path it has really been replaced.
    writeText (out(), "keep me");

    const auto refused = runRender ({ kit().getFullPathName(), song().getFullPathName(), out().getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.err.contains ("already exists; pass --force to replace it")) << refused.err;
    EXPECT_EQ (out().loadFileAsString(), "keep me");
    expectOutputFolderHolds ({ "take.wav" });

    // Here the switch comes before the three paths, so the command must find its paths wherever
    // the options stand.
    const auto forced = runRender ({ "--force", kit().getFullPathName(), song().getFullPathName(), out().getFullPathName() });
    EXPECT_EQ (forced.exitCode, 0) << forced.err;
    EXPECT_NE (openWav (out()), nullptr);
    expectOutputFolderHolds ({ "take.wav" });
}

TEST_F (RenderCommandTest, FailsWithAClearMessageAndLeavesNoFile)
{
    // Each input fails at a different stage: a header that starts right and then breaks off, a
    // valid MIDI file with a tempo but no notes, and a WAV lying directly in the kit folder
    // instead of in a note folder.
    writeText (scratch / "bad.mid", "MThd but not really");
    writeMidi (scratch / "silent.mid", {}, { { 0, 500000 } });
    writeToneWav (scratch / "flat/top.wav");
    writeText (scratch / "plain.txt", "a file, not a folder");

    struct Row
    {
        const char* name;
        juce::File folder, midi, output;
        const char* message;
    };
    // Calling out() here creates the output folder before any row runs, so the rows that use it
    // fail for the reason they name and not for a missing folder.
    const auto o = out();
    const std::vector<Row> rows {
        { "missing folder", scratch / "nokit", song(), o, "Sample folder does not exist: " },
        { "folder without samples", scratch / "flat", song(), o, "No valid WAV files found under " },
        { "missing MIDI file", kit(), scratch / "none.mid", o, "MIDI file does not exist" },
        { "bad MIDI file", kit(), scratch / "bad.mid", o, "is not a standard MIDI file" },
        { "MIDI file without notes", kit(), scratch / "silent.mid", o, "has no note-on" },
        { "output folder missing", kit(), song(), scratch / "nowhere/take.wav", "does not exist" },
        { "output under a plain file", kit(), song(), scratch / "plain.txt/take.wav", "does not exist" },
        { "output is a folder", kit(), song(), outFolder(), "is a folder" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto run = runRender ({ row.folder.getFullPathName(), row.midi.getFullPathName(), row.output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.startsWith ("vorlune-render: ")) << run.err;
        EXPECT_TRUE (run.err.contains (row.message)) << run.err;
        expectOutputFolderHolds ({});
        // A missing output folder must be reported, not created on the way.
        EXPECT_FALSE ((scratch / "nowhere").exists());
    }
}

TEST_F (RenderCommandTest, UsageErrorsExitWithTwo)
{
    const auto k = kit().getFullPathName();
    const auto m = song().getFullPathName();
    const auto o = out().getFullPathName();

    // Apart from the first two rows, which lack arguments, each row adds one mistake to three
    // valid paths, so the refusal can only come from that mistake. "nan" has its own row because
    // comparisons with NaN are false, so a test for too low or too high alone would let it
    // through.
    const std::vector<juce::StringArray> rows {
        {},
        { k, m },
        { k, m, o, "extra" },
        { k, m, o, "--loud" },
        { k, m, o, "--rate" },
        { k, m, o, "--rate", "fast" },
        { k, m, o, "--rate", "4000" },
        { k, m, o, "--rate", "44100.5" },
        { k, m, o, "--block", "0" },
        { k, m, o, "--block", "99999" },
        { k, m, o, "--volume", "1.5" },
        { k, m, o, "--reverb", "-0.1" },
        { k, m, o, "--tone", "nan" },
        { k, m, o, "--seed", "12ab" },
        { k, m, o, "--tuning", "414.9" },
        { k, m, o, "--tuning", "467" },
        { k, m, o, "--tuning", "A440" },
        { k, m, o, "--tuning" },
    };
    for (const auto& args : rows)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, 2);
        // After a mistake the usage text goes to the error stream, whereas --help prints to
        // standard output and exits with 0.
        EXPECT_TRUE (run.err.contains ("Usage: vorlune-render")) << run.err;
        expectOutputFolderHolds ({});
    }
}

TEST_F (RenderCommandTest, HelpExplainsBothTimings)
{
    const auto run = runRender ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    // The help is matched literally, down to the spaces that align its columns, so rewording or
    // realigning it means changing the strings here as well.
    EXPECT_TRUE (run.out.contains ("Each note starts at its own frame, exactly where the MIDI file places it")) << run.out;
    EXPECT_TRUE (run.out.contains ("--live-timing   start every note of a block at the block's first frame")) << run.out;
}

// The default timing places every note at its own frame: the file is the same whatever the block
// size, as an export from a host should be. Live timing keeps the block quantisation of live play.
TEST_F (RenderCommandTest, TheBlockSizeChangesNothingButInLiveTiming)
{
    // Ticks 7 and 301 fall on frames 350 and 15050, inside a block at each of the three sizes, so
    // rounding a start to its block would be heard. The tempo change at tick 500 shortens a tick
    // from 50 to 43.7 frames, which also tests starts between whole frames.
    writeMidi (song(), { { 0, 7, 50, 100 }, { 0, 301, 50, 30 }, { 1, 733, 50, 70 }, { 0, 1019, 50, 110 }, { 1, 1019, 50, 60 } }, { { 0, 500000 }, { 500, 437000 } });

    for (const auto* timing : { "", "--live-timing" })
    {
        for (const auto* block : { "32", "512", "1024" })
        {
            // Trimming the dashes turns "--live-timing" and "32" into "live-timingblock32.wav",
            // while the empty timing gives "block32.wav"; the comparisons below rely on these
            // names.
            const auto name = juce::String (timing).trimCharactersAtStart ("-") + "block" + block + ".wav";
            juce::StringArray args { kit().getFullPathName(), song().getFullPathName(), outFolder().getChildFile (name).getFullPathName(), "--block", block, "--seed", "8" };
            // The default timing is tested by leaving the switch out, not by passing an empty
            // argument.
            if (*timing != 0)
                args.add (timing);
            const auto run = runRender (args);
            ASSERT_EQ (run.exitCode, 0) << run.err;
        }
    }

    const auto file = [this] (const juce::String& name)
    { return outFolder().getChildFile (name); };
    EXPECT_TRUE (file ("block32.wav").hasIdenticalContentTo (file ("block512.wav")));
    EXPECT_TRUE (file ("block32.wav").hasIdenticalContentTo (file ("block1024.wav")));

    // These guard the equalities above: if the kit or song could not show block rounding at all,
    // live timing would come out alike as well. The last one holds the block size equal, so only
    // the timing can make the difference.
    EXPECT_FALSE (file ("live-timingblock32.wav").hasIdenticalContentTo (file ("live-timingblock512.wav")));
    EXPECT_FALSE (file ("live-timingblock512.wav").hasIdenticalContentTo (file ("live-timingblock1024.wav")));
    EXPECT_FALSE (file ("block512.wav").hasIdenticalContentTo (file ("live-timingblock512.wav")));
}

// All Sound Off in the MIDI file: every note fades out from its frame and the room falls silent
// with them, exactly, the same at any block size; the file goes on (a later controller) to show it.
TEST_F (RenderCommandTest, AllSoundOffSilencesEverythingFromTheEndOfItsFadeAtAnyBlockSize)
{
    // 480 ticks a quarter at 120 a minute: 50 frames a tick at 48 kHz. All Sound Off at tick 1000
    // (frame 50000), another note just before it, a harmless controller at tick 2000.
    writeMidi (song(), { { 0, 0, 50, 100, 4000 }, { 0, 960, 50, 127, 4000 } }, { { 0, 500000 } }, 480, 1,
               { { 0, 1000, 120, 0, 4 }, { 0, 2000, 1, 64, 1 } });

    std::vector<juce::File> files;
    for (const auto* block : { "32", "512" })
    {
        files.push_back (outFolder().getChildFile (juce::String ("block") + block + ".wav"));
        const auto run = runRender ({ kit().getFullPathName(), song().getFullPathName(), files.back().getFullPathName(), "--block", block, "--seed", "4" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
    }
    EXPECT_TRUE (files[0].hasIdenticalContentTo (files[1]));

    const auto reader = openWav (files[0]);
    ASSERT_NE (reader, nullptr);
    const auto frames = (int) reader->lengthInSamples;
    // The controller at tick 2000 lies at frame 100000. A file that stopped with the sound would
    // be much shorter and leave little silence to check.
    ASSERT_GT (frames, 99000);
    juce::AudioBuffer<float> sound (2, frames);
    reader->read (&sound, 0, frames, 0, true, true);

    // First frame that must be silent: the frame of All Sound Off plus the length of the fade.
    const int silentFrom = 50000 + InstrumentConstants::dampFrames (48000.0);
    EXPECT_GT (sound.getMagnitude (0, 49000, 1000), 0.01f);
    // Two frames before that point something must still sound, so a fade that ends early fails
    // too. Both channels are added up, as one of them alone may happen to cross zero there.
    EXPECT_GT (std::abs (sound.getSample (0, silentFrom - 2)) + std::abs (sound.getSample (1, silentFrom - 2)), 0.0f);
    // Exact zeros are demanded, not merely quiet samples, so any remaining reverb tail would fail.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = silentFrom; i < frames; ++i)
            ASSERT_EQ (sound.getSample (channel, i), 0.0f) << "channel " << channel << ", frame " << i;
}

// --note-off-damps: the notes' note-offs damp them (the file holds note-offs 120 ticks after each
// note-on), the room ringing on; without it they are ignored.
TEST_F (RenderCommandTest, NoteOffDampsLetsTheNoteOffsDamp)
{
    // A note that still plays its sample when the note-off comes.
    const auto longKit = scratch / "long-kit";
    // These samples last two seconds. The fixture's own, 4800 frames at 44.1 kHz, would end near
    // frame 5224 at 48 kHz, before the note-off at frame 6000, and leave nothing to damp.
    for (int layer = 1; layer <= 3; ++layer)
        writeToneWav (longKit.getChildFile ("D3/hit_vel" + juce::String (layer) + ".wav"), 96000, 1, 48000.0, 220.0, 0.8f);
    writeMidi (song(), { { 0, 0, 50, 100, 120 } }, { { 0, 500000 } });
    const auto plain = outFolder().getChildFile ("plain.wav");
    const auto damped = outFolder().getChildFile ("damped.wav");
    ASSERT_EQ (runRender ({ longKit.getFullPathName(), song().getFullPathName(), plain.getFullPathName(), "--seed", "4" }).exitCode, 0);
    const auto run = runRender ({ longKit.getFullPathName(), song().getFullPathName(), damped.getFullPathName(), "--seed", "4", "--note-off-damps" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto read = [] (const juce::File& file)
    {
        const auto reader = openWav (file);
        // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so an
        // unreadable file becomes an empty buffer, which the length checks below catch.
        juce::AudioBuffer<float> sound (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
        if (reader != nullptr)
            reader->read (&sound, 0, sound.getNumSamples(), 0, true, true);
        return sound;
    };
    const auto withoutSwitch = read (plain);
    const auto withSwitch = read (damped);
    ASSERT_GT (withSwitch.getNumSamples(), 12000);
    ASSERT_GT (withoutSwitch.getNumSamples(), 12000);

    // Alike up to the note-off at frame 6000 (tick 120, 50 frames a tick); from there on the
    // damped note fades while the plain one rings.
    int firstChange = 0;
    // The search stops at frame 8000 even if the two files never differ; firstChange is then 8000
    // and fails the upper limit of 6100.
    while (firstChange < 6000 + 2000 && withSwitch.getSample (0, firstChange) == withoutSwitch.getSample (0, firstChange))
        ++firstChange;
    EXPECT_GE (firstChange, 6000);
    EXPECT_LT (firstChange, 6000 + 100);
    // The window starts 4800 frames, a tenth of a second, after the note-off, to give the fade
    // time to take effect.
    EXPECT_LT (withSwitch.getMagnitude (0, 6000 + 4800, 4800), 0.5f * withoutSwitch.getMagnitude (0, 6000 + 4800, 4800));
    EXPECT_GT (withSwitch.getMagnitude (0, 6000 + 4800, 4800), 0.0f) << "the room rings on after a damp";

    EXPECT_TRUE (runRender ({ "--help" }).out.contains ("--note-off-damps"));
}

TEST_F (RenderCommandTest, AcceptsEveryOptionInBothSpellings)
{
    // The seed -3 starts with a dash like a switch, yet must be taken as the value of --seed.
    const auto run = runRender ({ kit().getFullPathName(), song().getFullPathName(), out().getFullPathName(), "--rate=44100", "--block", "64",
                                  "--volume", "0.5", "--reverb=0", "--tone", "1", "--seed", "-3", "--live-timing", "--note-off-damps" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto reader = openWav (out());
    ASSERT_NE (reader, nullptr);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples % 64, 0); // in live timing the length moves in whole blocks
}

// The program itself: a write failure in the middle of the file (here a file size limit, as a
// full disk would do) and an interrupt both end the run with a message and leave nothing behind.
TEST_F (RenderCommandTest, ProgramLeavesNoPartialFileWhenWritingFailsOrItIsInterrupted)
{
    // The second note starts at tick 4800, frame 240000. At 6 bytes a frame that is over 1.4 MB,
    // far beyond the file size limit set below.
    writeMidi (scratch / "long.mid", { { 0, 0, 50, 100 }, { 0, 4800, 50, 100 } }, { { 0, 500000 } });
    const juce::String program (VORLUNE_RENDER_PROGRAM);

    // exec replaces the shell with the program, so the exit code is the program's own. Going past
    // the limit raises SIGXFSZ, which by default ends a process before it can print or tidy up, so
    // the program must not leave that signal at its default.
    const auto limited = runShell ("ulimit -f 64; exec '" + program + "' " + quoted (kit()) + " " + quoted (scratch / "long.mid") + " " + quoted (out()) + " --seed 1");
    EXPECT_EQ (limited.exitCode, 1) << limited.out;
    EXPECT_TRUE (limited.out.contains ("File too large")) << limited.out;
    EXPECT_TRUE (limited.out.contains ("nothing was written")) << limited.out;
    expectOutputFolderHolds ({});

    // Fifty minutes in blocks of one frame takes long enough to be interrupted.
    writeMidi (scratch / "endless.mid", { { 0, 0, 50, 100 }, { 0, 3000 * 960, 50, 100 } }, { { 0, 500000 } });
    // $! is the process id of timeout, which passes the interrupt on to the program and returns
    // its exit code; running out of time would give 124 instead. A non-interactive shell starts
    // background commands with SIGINT ignored, so the program must install its own handler for the
    // signal to count. The one-second sleep gives it time to do so.
    const auto interrupted = runShell ("timeout 60 '" + program + "' " + quoted (kit()) + " " + quoted (scratch / "endless.mid") + " " + quoted (out()) + " --block 1 & pid=$!; sleep 1; kill -INT $pid; wait $pid");
    EXPECT_EQ (interrupted.exitCode, 1) << interrupted.out;
    EXPECT_TRUE (interrupted.out.contains ("interrupted; nothing was written")) << interrupted.out;
    expectOutputFolderHolds ({});
}

TEST_F (RenderCommandTest, ForceNeverReplacesADeviceOrAFifo)
{
    const auto fifo = outFolder().getChildFile ("pipe.wav");
    // Opening a FIFO for writing normally waits until someone reads from it, and nobody does here.
    // The command must look at the file type before opening, or this in-process test would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& target : { fifo, juce::File ("/dev/null") })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        const auto run = runRender ({ kit().getFullPathName(), song().getFullPathName(), target.getFullPathName(), "--force" });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.contains ("is not a regular file")) << run.err;
    }

    struct stat info = {};
    // lstat looks at the path itself without following links, so it shows whether the FIFO and the
    // device are still there or an ordinary file was moved into their place.
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    ASSERT_EQ (::lstat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
    expectOutputFolderHolds ({ "pipe.wav" });
}

TEST_F (RenderCommandTest, WritesAnOutputNameAsLongAsTheFolderAllows)
{
    const auto longest = (int) ::pathconf (outFolder().getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    // Four characters are kept for ".wav": with the common limit of 255, that is 251 times "x". A
    // temporary name formed by adding to the output name would be too long for the folder.
    const auto name = juce::String::repeatedString ("x", longest - 4) + ".wav";

    const auto run = runRender ({ kit().getFullPathName(), song().getFullPathName(), outFolder().getChildFile (name).getFullPathName(), "--seed", "1" });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    expectOutputFolderHolds ({ name });
}

// --help offers every rate from 8000 Hz, and every one of them renders: the instrument keeps the
// tone filter's cutoff below half the rate, even for the brightest tone.
TEST_F (RenderCommandTest, EveryRateTheHelpOffersRenders)
{
    EXPECT_TRUE (RenderCommand::usage().contains ("--rate HZ       sample rate, 8000 to 384000"));

    // Half of these rates is 4000, 6000 and 8000 Hz, the tightest room for the filter's cutoff,
    // and tone 1 pushes it highest.
    for (const auto* rate : { "8000", "12000", "16000" })
    {
        SCOPED_TRACE (rate);
        const auto target = outFolder().getChildFile (juce::String (rate) + ".wav");
        const auto run = runRender ({ kit().getFullPathName(), song().getFullPathName(), target.getFullPathName(), "--rate", rate, "--tone", "1", "--seed", "3" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto reader = openWav (target);
        ASSERT_NE (reader, nullptr);
        EXPECT_DOUBLE_EQ (reader->sampleRate, juce::String (rate).getDoubleValue());
        juce::AudioBuffer<float> sound (2, (int) reader->lengthInSamples);
        reader->read (&sound, 0, sound.getNumSamples(), 0, true, true);
        EXPECT_GT (sound.getMagnitude (0, 0, sound.getNumSamples()), 0.01f) << "the low-pass is unstable or the render silent";
        // The upper limit catches a sound driven to full scale, as a filter that builds up would
        // do.
        EXPECT_LT (sound.getMagnitude (0, 0, sound.getNumSamples()), 1.0f);
    }
}

// A tuning of 440 is the default, to the bit; another one repitches. A note without samples is
// silent unless its neighbours fill it.
TEST_F (RenderCommandTest, TuningAndFillingMissingNotes)
{
    const auto render = [this] (const juce::String& name, const juce::StringArray& options)
    {
        // The fixed seed leaves the options as the only difference between the files of one song.
        juce::StringArray args { kit().getFullPathName(), song().getFullPathName(), outFolder().getChildFile (name).getFullPathName(), "--seed", "4" };
        args.addArray (options);
        return runRender (args);
    };
    const auto file = [this] (const juce::String& name)
    { return outFolder().getChildFile (name); };

    // These three renders need the fixture's song, so they must come before it is overwritten with
    // note 51 below.
    ASSERT_EQ (render ("default.wav", {}).exitCode, 0);
    ASSERT_EQ (render ("a440.wav", { "--tuning", "440" }).exitCode, 0);
    ASSERT_EQ (render ("a432.wav", { "--tuning=432" }).exitCode, 0);
    EXPECT_TRUE (file ("default.wav").hasIdenticalContentTo (file ("a440.wav")));
    EXPECT_FALSE (file ("default.wav").hasIdenticalContentTo (file ("a432.wav")));

    // D#3 (note 51) has no samples: silent, unless D3 plays for it.
    writeMidi (song(), { { 0, 0, 51, 100 } }, { { 0, 500000 } });
    const auto silent = render ("missing.wav", {});
    ASSERT_EQ (silent.exitCode, 0) << silent.err;
    // A silent result counts as a warning, not a failure: the exit code stays 0 and the message
    // goes to the error stream.
    EXPECT_TRUE (silent.err.contains ("the output is silent")) << silent.err;
    const auto filled = render ("filled.wav", { "--fill-missing-notes" });
    ASSERT_EQ (filled.exitCode, 0) << filled.err;
    EXPECT_FALSE (filled.err.contains ("the output is silent")) << filled.err;
    EXPECT_TRUE (filled.out.contains ("peak -")) << filled.out;

    const auto help = runRender ({ "--help" });
    EXPECT_TRUE (help.out.contains ("--tuning HZ") && help.out.contains ("--fill-missing-notes")) << help.out;
}
