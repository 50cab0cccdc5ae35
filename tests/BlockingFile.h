#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

/** A named pipe dressed as a .wav file: whoever opens it for reading waits until the test
    feeds it (a few bytes that are no WAV file, then the end). Puts a sample folder load in a
    known state, "in the middle of a file", for as long as the test wants. */
class BlockingFile
{
public:
    explicit BlockingFile (const juce::File& path)
    {
        made = ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
        if (made)
            writer = std::thread ([this, name = path.getFullPathName()]
                                  { serve (name); });
    }

    ~BlockingFile()
    {
        stopping = true;
        feed();
        if (writer.joinable())
            writer.join();
    }

    bool isValid() const noexcept { return made; }

    /** True once a reader has opened the pipe; waits up to the time given. */
    bool waitUntilOpened (int timeoutMs) const
    {
        for (int waited = 0; !opened && waited < timeoutMs; waited += 5)
            juce::Thread::sleep (5);
        return opened;
    }

    bool wasOpened() const noexcept { return opened; }

    /** Lets the reader go on: it reads a few bytes that are no WAV file, then the end. */
    void feed() { fed.signal(); }

private:
    void serve (const juce::String& name)
    {
        int fd = -1;
        while (!stopping && fd < 0)
        {
            // Without a reader a non-blocking open fails, so this polls for one.
            fd = ::open (name.toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                juce::Thread::sleep (2);
        }
        if (fd < 0)
            return;

        opened = true;
        fed.wait (20000); // a test that never feeds it fails rather than hangs
        const char junk[] = "not a wav file at all";
        [[maybe_unused]] const auto written = ::write (fd, junk, sizeof (junk));
        ::close (fd);
    }

    bool made = false;
    std::atomic<bool> opened { false }, stopping { false };
    juce::WaitableEvent fed { true };
    std::thread writer;
};
