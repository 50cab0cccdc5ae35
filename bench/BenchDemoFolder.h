#pragma once

#include "DemoSampleSet.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The full demo sample set (every note of the four scales, 3 layers x 4 takes, stereo 24-bit
    48 kHz, 3 s each) in a temporary folder, written once per benchmark run and removed at exit.
    Shared by the load and render benchmarks so the set is synthesised only once. (32-bit files
    are float ones, as JUCE's WAV writer makes them.) */
class BenchDemoFolder
{
public:
    static const BenchDemoFolder& get()
    {
        static const BenchDemoFolder instance (24);
        return instance;
    }

    /** The same set as 32-bit float files: they are kept as floats, as every sample was before
        samples were kept at their recorded precision, so a set of them plays at that cost. */
    static const BenchDemoFolder& getAsFloat()
    {
        static const BenchDemoFolder instance (32);
        return instance;
    }

    ~BenchDemoFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("vorlune-bench-demo");
    std::vector<int> notes;
    juce::Array<juce::File> files; // every WAV file, sorted
    juce::int64 totalBytes = 0;
    juce::String error;
    bool ok = false;

private:
    explicit BenchDemoFolder (int bitsPerSample)
    {
        DemoSampleSet::Options options;
        options.notes = DemoSampleSet::instrumentScaleNotes();
        options.bitsPerSample = bitsPerSample;
        notes = options.notes;
        ok = folder.createDirectory().wasOk() && DemoSampleSet::write (folder, options, error);

        files = folder.findChildFiles (juce::File::findFiles, true, "*.wav");
        files.sort();
        for (const auto& file : files)
            totalBytes += file.getSize();
    }
};
