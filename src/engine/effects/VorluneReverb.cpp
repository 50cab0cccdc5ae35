#include "VorluneReverb.h"

#include <algorithm>
#include <cstring>

// Every line of arithmetic here repeats one of juce::Reverb's: each addition and multiplication
// must stay its own rounding. The engine's sources are compiled without contraction into fused
// multiply-adds, which would change the results.

namespace
{
/** Four floats in one vector register, with the compiler's element-wise operators: SSE on x86,
    NEON on ARM, plain floats elsewhere. */
using Float4 = float __attribute__ ((vector_size (16)));

// How memory holding plain floats is read and written four at a time: through memcpy where it
// may lie anywhere (the compilers turn it into one unaligned load or store), through a vector
// type declared as aliasing floats where it is 16-byte aligned.
using AlignedFloat4 = float __attribute__ ((vector_size (16), may_alias));

inline Float4 splat (float value) noexcept
{
    return Float4 { value, value, value, value };
}

inline Float4 loadUnaligned (const float* source) noexcept
{
    Float4 value;
    std::memcpy (&value, source, sizeof (value));
    return value;
}

inline void storeUnaligned (float* destination, Float4 value) noexcept
{
    std::memcpy (destination, &value, sizeof (value));
}

inline Float4 loadAligned (const float* source) noexcept
{
    return *reinterpret_cast<const AlignedFloat4*> (source);
}

inline void storeAligned (float* destination, Float4 value) noexcept
{
    *reinterpret_cast<AlignedFloat4*> (destination) = value;
}

/** Rows to columns: element j of vector i becomes element i of vector j. */
inline void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    const Float4 ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

/** JUCE_UNDENORMALISE: where the framework guards against denormals (on Intel machines) it adds
    and subtracts 0.1, which rounds every value below half the spacing of floats near 0.1 to
    zero; elsewhere it does nothing. */
#if JUCE_INTEL
constexpr bool guardsAgainstDenormals = true;
#else
constexpr bool guardsAgainstDenormals = false;
#endif

template <typename Value>
inline Value undenormalise (Value x) noexcept
{
    if constexpr (guardsAgainstDenormals)
    {
        x = x + 0.1f;
        x = x - 0.1f;
    }
    return x;
}

bool isPositiveZero (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits == 0;
}

bool allZero (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (samples[i] != 0.0f)
            return false;
    return true;
}
} // namespace

VorluneReverb::VorluneReverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void VorluneReverb::setParameters (const Parameters& newParameters) noexcept
{
    // juce::Reverb::setParameters, constant for constant.
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wetLevel = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wetLevel * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wetLevel * (1.0f - newParameters.width));

    gain = newParameters.freezeMode >= 0.5f ? 0.0f : 0.015f;
    parameters = newParameters;
    updateDamping();
}

void VorluneReverb::updateDamping() noexcept
{
    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;

    if (parameters.freezeMode >= 0.5f)
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void VorluneReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);

    // juce::Reverb's tunings (in samples at 44100 Hz) and its integer scaling to the rate. A
    // rate so low that a line would have no sample at all (the framework would then divide by
    // zero) gets lines of one sample.
    static const short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static const short allPassTunings[] = { 556, 441, 341, 225 };
    const int stereoSpread = 23;
    const int intSampleRate = (int) sampleRate;
    const auto lengthFor = [intSampleRate] (int tuning)
    { return juce::jmax (1, (intSampleRate * tuning) / 44100); };

    int total = 0;
    spanLimit = maxSpan;
    const auto place = [&] (DelayLine& line, int size)
    {
        line = { total, size, 0 };
        total += size;
        spanLimit = juce::jmin (spanLimit, size);
    };

    for (int i = 0; i < numCombs; ++i)
    {
        place (combs[0][(size_t) i], lengthFor (combTunings[i]));
        place (combs[1][(size_t) i], lengthFor (combTunings[i] + stereoSpread));
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        place (allPasses[0][(size_t) i], lengthFor (allPassTunings[i]));
        place (allPasses[1][(size_t) i], lengthFor (allPassTunings[i] + stereoSpread));
    }

    memory.assign ((size_t) total, 0.0f);
    reset();

    const double smoothTime = 0.01;
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

void VorluneReverb::reset() noexcept
{
    // The framework clears the lines where they stand; with every value zero, where a line's
    // position stands makes no difference to anything that follows.
    std::fill (memory.begin(), memory.end(), 0.0f);
    std::fill (std::begin (combMemory), std::end (combMemory), 0.0f);
    holdsOnlyZeros = true;
}

bool VorluneReverb::isAtRest() const noexcept
{
    if (!holdsOnlyZeros || damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing())
        return false;

    // The output mix of a zero input with zero reverberation, in stereo and in mono.
    const float zero = 0.0f;
    const float wet1 = wetGain1.getTargetValue(), wet2 = wetGain2.getTargetValue(), dry = dryGain.getTargetValue();
    return isPositiveZero (zero * wet1 + zero * wet2 + zero * dry) && isPositiveZero (zero * wet1 + zero * dry);
}

void VorluneReverb::process (float* const* channels, int numChannels, int start, int numSamples) noexcept
{
    if (numChannels == 1)
        processMono (channels[0] + start, numSamples);
    else if (numChannels == 2)
        processStereo (channels[0] + start, channels[1] + start, numSamples);
}

void VorluneReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int span = juce::jmin (spanLimit, numSamples - done);
        processSpan<1> (samples + done, nullptr, span);
        done += span;
    }
}

void VorluneReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int span = juce::jmin (spanLimit, numSamples - done);
        processSpan<2> (left + done, right + done, span);
        done += span;
    }
}

template <int channels>
void VorluneReverb::processSpan (float* left, float* right, int numSamples) noexcept
{
    constexpr bool stereo = channels == 2;

    for (int i = 0; i < numSamples; ++i)
        input[i] = stereo ? (left[i] + right[i]) * gain : left[i] * gain;

    // Each smoothed value steps once per frame, as in the framework's loop; the mono loop never
    // steps the second wet gain.
    const bool gliding = damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain1.isSmoothing() || (stereo && wetGain2.isSmoothing());
    if (gliding)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            gains.damping[i] = damping.getNextValue();
            gains.feedback[i] = feedback.getNextValue();
            gains.dry[i] = dryGain.getNextValue();
            gains.wet1[i] = wetGain1.getNextValue();
            if constexpr (stereo)
                gains.wet2[i] = wetGain2.getNextValue();
        }
    }

    if (holdsOnlyZeros && allZero (input, numSamples))
    {
        // Zeros into lines of zeros: every comb and all-pass gives +0 and writes +0 back.
        for (int c = 0; c < channels; ++c)
            std::fill (wet[c], wet[c] + numSamples, 0.0f);

        for (int c = 0; c < channels; ++c)
        {
            for (auto& line : combs[(size_t) c])
                advance (line, numSamples);
            for (auto& line : allPasses[(size_t) c])
                advance (line, numSamples);
        }
    }
    else
    {
        holdsOnlyZeros = false;

        if (gliding)
            runCombs<channels, true> (numSamples);
        else
            runCombs<channels, false> (numSamples);

        for (int c = 0; c < channels; ++c)
            runAllPasses (c, wet[c], numSamples);
    }

    // The wet and dry mix, in the framework's order of operations.
    const float steadyDry = dryGain.getTargetValue();
    const float steadyWet1 = wetGain1.getTargetValue();
    const float steadyWet2 = wetGain2.getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        const float dry = gliding ? gains.dry[i] : steadyDry;
        const float wet1 = gliding ? gains.wet1[i] : steadyWet1;

        if constexpr (stereo)
        {
            const float wet2 = gliding ? gains.wet2[i] : steadyWet2;
            const float outL = wet[0][i], outR = wet[1][i];
            left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
            right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
        }
        else
        {
            left[i] = wet[0][i] * wet1 + left[i] * dry;
        }
    }
}

template <int channels, bool gliding>
void VorluneReverb::runCombs (int numSamples) noexcept
{
    constexpr int numRows = channels * numCombs;
    constexpr int numGroups = numRows / 4; // four combs to a vector

    // Every comb's reads for the span, gathered into its row. The span is no longer than the
    // line, so none of them is a value the span itself writes.
    for (int c = 0; c < channels; ++c)
    {
        for (int j = 0; j < numCombs; ++j)
        {
            const auto& line = combs[(size_t) c][(size_t) j];
            const float* data = memory.data() + line.offset;
            float* row = rows[c * numCombs + j];
            const int first = juce::jmin (numSamples, line.size - line.index);
            std::copy (data + line.index, data + line.index + first, row);
            std::copy (data, data + (numSamples - first), row + first);
        }
    }

    // What the combs give: each channel's eight outputs summed in comb order, from 0.
    for (int c = 0; c < channels; ++c)
    {
        float* sum = wet[c];
        for (int i = 0; i < numSamples; i += 4)
        {
            Float4 total = splat (0.0f);
            for (int j = 0; j < numCombs; ++j)
                total = total + loadAligned (rows[c * numCombs + j] + i);
            storeAligned (sum + i, total);
        }
    }

    // The recursions, frame by frame, four combs to a vector. Each row is turned into columns
    // four frames at a time, so that one vector holds one frame of four combs; the values
    // written back to the lines replace the reads in the rows.
    Float4 memoryOf[numGroups];
    for (int g = 0; g < numGroups; ++g)
        memoryOf[g] = loadAligned (combMemory + 4 * g);

    Float4 damp = splat (damping.getTargetValue());
    Float4 keep = splat (1.0f - damping.getTargetValue());
    Float4 room = splat (feedback.getTargetValue());

    for (int i = 0; i < numSamples; i += 4)
    {
        Float4 frame[numGroups][4];
        for (int g = 0; g < numGroups; ++g)
        {
            for (int k = 0; k < 4; ++k)
                frame[g][k] = loadAligned (rows[4 * g + k] + i);
            transpose (frame[g][0], frame[g][1], frame[g][2], frame[g][3]);
        }

        const int frames = juce::jmin (4, numSamples - i);

#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
        {
            if (k >= frames)
                break;

            if constexpr (gliding)
            {
                damp = splat (gains.damping[i + k]);
                keep = splat (1.0f - gains.damping[i + k]);
                room = splat (gains.feedback[i + k]);
            }

            const Float4 x = splat (input[i + k]);
            for (int g = 0; g < numGroups; ++g)
            {
                // last = output * (1 - damp) + last * damp; temp = input + last * feedback
                const Float4 last = undenormalise ((frame[g][k] * keep) + (memoryOf[g] * damp));
                memoryOf[g] = last;
                frame[g][k] = undenormalise (x + (last * room));
            }
        }

        for (int g = 0; g < numGroups; ++g)
        {
            transpose (frame[g][0], frame[g][1], frame[g][2], frame[g][3]);
            for (int k = 0; k < 4; ++k)
                storeAligned (rows[4 * g + k] + i, frame[g][k]);
        }
    }

    for (int g = 0; g < numGroups; ++g)
        storeAligned (combMemory + 4 * g, memoryOf[g]);

    // The span's writes back into the lines.
    for (int c = 0; c < channels; ++c)
    {
        for (int j = 0; j < numCombs; ++j)
        {
            auto& line = combs[(size_t) c][(size_t) j];
            float* data = memory.data() + line.offset;
            const float* row = rows[c * numCombs + j];
            const int first = juce::jmin (numSamples, line.size - line.index);
            std::copy (row, row + first, data + line.index);
            std::copy (row + first, row + numSamples, data);
            advance (line, numSamples);
        }
    }
}

void VorluneReverb::runAllPasses (int channel, float* samples, int numSamples) noexcept
{
    // bufferedValue = line[index]; line[index] = input + bufferedValue * 0.5; output = bufferedValue - input
    const auto run = [] (float* line, float* x, int count)
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const Float4 buffered = loadUnaligned (line + i);
            const Float4 in = loadUnaligned (x + i);
            storeUnaligned (line + i, undenormalise (in + (buffered * 0.5f)));
            storeUnaligned (x + i, buffered - in);
        }
        for (; i < count; ++i)
        {
            const float buffered = line[i];
            const float in = x[i];
            line[i] = undenormalise (in + (buffered * 0.5f));
            x[i] = buffered - in;
        }
    };

    for (auto& line : allPasses[(size_t) channel])
    {
        float* data = memory.data() + line.offset;
        const int first = juce::jmin (numSamples, line.size - line.index);
        run (data + line.index, samples, first);
        run (data, samples + first, numSamples - first);
        advance (line, numSamples);
    }
}

void VorluneReverb::advance (DelayLine& line, int numSamples) noexcept
{
    line.index += numSamples;
    if (line.index >= line.size)
        line.index -= line.size;
}
