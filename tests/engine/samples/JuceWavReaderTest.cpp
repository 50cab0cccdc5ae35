// What the sample library's header check relies on in JUCE's WAV reader, tested on the reader
// itself with no check in front of it. The reader reads whole frames through a scratch buffer
// of its own, WavFileCheck::maxBytesPerFrame bytes long; a frame that does not fit even once
// leaves it reading nothing, again and again, for ever. Should a JUCE update change that buffer,
// one of these tests fails, and the check's limit must follow.
//
// A reader that stops making progress never returns, so each read runs in a child process of
// its own with an alarm as its watchdog: a hang ends the child, never the test run.

#include "WavBytes.h"
#include "engine/samples/WavFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <memory>

using namespace testsupport;

namespace
{
/** Ends the process with SIGALRM once the time has passed. */
void armWatchdog (int milliseconds)
{
    itimerval timer {};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
    ::setitimer (ITIMER_REAL, &timer, nullptr);
}

/** 8-bit samples, so that the channel count is the frame size in bytes. */
WavFormat framesOfBytes (int bytesPerFrame)
{
    return pcmFormat (bytesPerFrame, 8);
}

std::unique_ptr<juce::AudioFormatReader> juceReaderFor (const Bytes& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (file.data(), file.size(), true), true));
}

/** Reads every frame of the file with JUCE's reader and compares each value with the one
    written. Exits the process: 0 when every value is as written, 1 otherwise. Only returns
    when the reader does. */
[[noreturn]] void readEveryFrameAndExit (const WavFormat& format, int numFrames)
{
    const auto reader = juceReaderFor (wavFile (format, numFrames));
    if (reader == nullptr || reader->numChannels != format.numChannels || reader->lengthInSamples != numFrames)
        ::_exit (1);

    juce::AudioBuffer<float> decoded ((int) reader->numChannels, numFrames);
    reader->read (&decoded, 0, numFrames, 0, true, true);

    for (int channel = 0; channel < decoded.getNumChannels(); ++channel)
        for (int frame = 0; frame < numFrames; ++frame)
            if (decoded.getSample (channel, frame) != decodedValue (format, rampValue (frame, channel)))
                ::_exit (1);

    ::_exit (0);
}

class JuceWavReaderDeathTest : public testing::Test
{
protected:
    // The child is the test program started anew, rather than a copy of this one's threads.
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};
} // namespace

TEST_F (JuceWavReaderDeathTest, ReadsFramesOfTheLargestSizeTheCheckLetsThrough)
{
    EXPECT_EXIT (
        {
            armWatchdog (10000);
            readEveryFrameAndExit (framesOfBytes (WavFileCheck::maxBytesPerFrame), 3);
        },
        testing::ExitedWithCode (0), "")
        << "JUCE's WAV reader no longer reads frames of " << WavFileCheck::maxBytesPerFrame
        << " bytes: WavFileCheck::maxBytesPerFrame must come down to what it reads";
}

TEST_F (JuceWavReaderDeathTest, NeverFinishesReadingAFrameOneByteLarger)
{
    EXPECT_EXIT (
        {
            armWatchdog (500); // reading two such frames takes well under a millisecond
            readEveryFrameAndExit (framesOfBytes (WavFileCheck::maxBytesPerFrame + 1), 2);
        },
        testing::KilledBySignal (SIGALRM), "")
        << "JUCE's WAV reader now reads frames larger than " << WavFileCheck::maxBytesPerFrame
        << " bytes: WavFileCheck::maxBytesPerFrame can follow it up";
}
