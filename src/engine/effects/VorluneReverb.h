#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The instrument's reverb: juce::Reverb's sound, bit for bit, arranged for the machine.

    juce::Reverb (FreeVerb's design with JUCE's tunings) feeds the channels' sum through eight
    parallel feedback combs with a damping low-pass in the loop, then four all-passes in series,
    per channel, and mixes wet and dry with gains that glide over 10 ms. This class performs the
    same float operations, in the same order, for every comb, all-pass, channel and frame, and
    steps the same juce::SmoothedValues; only the order in which independent work is done
    differs:
    - Within a span no longer than the shortest delay, a comb reads only values written before
      the span, so the combs' reads and writes for the whole span are gathered into rows first,
      and the sixteen combs' recursions (eight per channel) then run side by side, four to a
      vector, frame after frame.
    - Within such a span an all-pass reads nothing it writes, so each all-pass is an
      element-wise map over the span, done four frames at a time.
    - No modulo per sample: positions wrap once per span.
    The denormal guard (JUCE_UNDENORMALISE, an addition and a subtraction of 0.1) is applied
    where, and only on the machines where, the framework applies it.

    It also keeps track of whether anything but zeros ever entered its delay lines since they
    were last cleared: from such a state a span of zeros comes out as zeros and leaves every
    line as it was, so that work is skipped, and isAtRest tells a caller that can skip the
    whole reverb.

    Like juce::dsp::Reverb, it reverberates a one-channel block in mono, a two-channel block in
    stereo, and leaves any other block untouched.

    setSampleRate allocates and is for the thread that sets the engine up; everything else
    allocates nothing and is for the audio thread. */
class VorluneReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    /** The framework's default parameters at 44100 Hz, as juce::Reverb starts. Allocates. */
    VorluneReverb();

    /** As juce::Reverb::setParameters: gains, damping and room size glide to the new values
        over 10 ms (at once before the first setSampleRate). */
    void setParameters (const Parameters& newParameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }

    /** As juce::Reverb::setSampleRate: delay lengths for the rate, every line cleared, every
        glide finished at once. Allocates. */
    void setSampleRate (double sampleRate);

    /** Clears every delay line, as juce::Reverb::reset. */
    void reset() noexcept;

    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** Frames [start, start + numSamples) of the channels, as juce::dsp::Reverb::process does a
        block: one channel in mono, two in stereo, any other count left as it is. */
    void process (float* const* channels, int numChannels, int start, int numSamples) noexcept;

    /** True when every delay line holds only zeros, no gain, damping or room size is gliding,
        and the wet and dry gains turn a zero into +0: reverberating a span of zeros (in one or
        two channels) then gives the same zeros back and changes nothing, however long. */
    bool isAtRest() const noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4, numChannels = 2;
    static constexpr int numCombRows = numCombs * numChannels;

    /** Frames processed at once at most: the rows of sixteen combs stay in the first-level cache. */
    static constexpr int maxSpan = 128;
    static constexpr int rowStride = maxSpan + 4; // a whole vector past the end, so a partial last vector can be loaded

    struct DelayLine
    {
        int offset = 0; // where the line starts in memory
        int size = 1;
        int index = 0; // the next position read and written
    };

    /** The smoothed values of one span, frame by frame, or the steady ones. */
    struct Gains
    {
        alignas (16) float damping[maxSpan];
        alignas (16) float feedback[maxSpan];
        alignas (16) float dry[maxSpan];
        alignas (16) float wet1[maxSpan];
        alignas (16) float wet2[maxSpan];
    };

    template <int channels>
    void processSpan (float* left, float* right, int numSamples) noexcept;

    template <int channels, bool gliding>
    void runCombs (int numSamples) noexcept;

    void runAllPasses (int channel, float* samples, int numSamples) noexcept;
    void advance (DelayLine& line, int numSamples) noexcept;
    void updateDamping() noexcept;

    Parameters parameters;
    float gain = 0.015f; // of the input into the combs; 0 when frozen
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    std::vector<float> memory; // every comb's and all-pass's delay line, one after another
    std::array<std::array<DelayLine, numCombs>, numChannels> combs;
    std::array<std::array<DelayLine, numAllPasses>, numChannels> allPasses;
    alignas (16) float combMemory[numCombRows] {}; // each comb's damping low-pass state (juce::Reverb's "last"), channel by channel
    int spanLimit = 1;                             // at most maxSpan and the shortest delay
    bool holdsOnlyZeros = true;                    // no value but zero entered any line since it was cleared

    // Scratch for one span.
    alignas (16) float rows[numCombRows][rowStride] {}; // each comb's reads, then its writes
    alignas (16) float input[rowStride] {};
    alignas (16) float wet[numChannels][rowStride] {};
    Gains gains {};
};
