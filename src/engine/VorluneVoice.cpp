#include "VorluneVoice.h"

#include "engine/InstrumentConstants.h"
#include "engine/samples/ChannelMix.h"

#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

//==============================================================================
// The envelope: juce::ADSR's code path for path, so that the voice's levels are juce::ADSR's.

void VorluneVoice::Envelope::setParameters (const juce::ADSR::Parameters& newParameters) noexcept
{
    parameters = newParameters;
    recalculateRates();
}

void VorluneVoice::Envelope::reset() noexcept
{
    level = 0.0f;
    state = State::idle;
}

void VorluneVoice::Envelope::noteOn() noexcept
{
    if (attackRate > 0.0f)
    {
        state = State::attack;
    }
    else if (decayRate > 0.0f)
    {
        level = 1.0f;
        state = State::decay;
    }
    else
    {
        level = parameters.sustain;
        state = State::sustain;
    }
}

void VorluneVoice::Envelope::noteOff() noexcept
{
    if (state == State::idle)
        return;

    if (parameters.release > 0.0f)
    {
        releaseRate = (float) (level / (parameters.release * sampleRate));
        state = State::release;
    }
    else
    {
        reset();
    }
}

float VorluneVoice::Envelope::getNextSample() noexcept
{
    switch (state)
    {
        case State::idle:
            return 0.0f;

        case State::attack:
            level += attackRate;
            if (level >= 1.0f)
            {
                level = 1.0f;
                goToNextState();
            }
            break;

        case State::decay:
            level -= decayRate;
            if (level <= parameters.sustain)
            {
                level = parameters.sustain;
                goToNextState();
            }
            break;

        case State::sustain:
            level = parameters.sustain;
            break;

        case State::release:
            level -= releaseRate;
            if (level <= 0.0f)
                goToNextState();
            break;
    }

    return level;
}

void VorluneVoice::Envelope::setReleaseLevel (float newLevel) noexcept
{
    jassert (state == State::release);
    level = newLevel;
    if (level <= 0.0f)
        goToNextState();
}

void VorluneVoice::Envelope::recalculateRates() noexcept
{
    const auto getRate = [] (float distance, float timeInSeconds, double sr)
    {
        return timeInSeconds > 0.0f ? (float) (distance / (timeInSeconds * sr)) : -1.0f;
    };

    attackRate = getRate (1.0f, parameters.attack, sampleRate);
    decayRate = getRate (1.0f - parameters.sustain, parameters.decay, sampleRate);
    releaseRate = getRate (parameters.sustain, parameters.release, sampleRate);

    if ((state == State::attack && attackRate <= 0.0f) || (state == State::decay && (decayRate <= 0.0f || level <= parameters.sustain)) || (state == State::release && releaseRate <= 0.0f))
    {
        goToNextState();
    }
}

void VorluneVoice::Envelope::goToNextState() noexcept
{
    if (state == State::attack)
    {
        state = (decayRate > 0.0f ? State::decay : State::sustain);
        return;
    }

    if (state == State::decay)
    {
        state = State::sustain;
        return;
    }

    if (state == State::release)
        reset();
}

//==============================================================================
namespace
{
/** Runs shorter than this are left to the plain per-frame chain, which then renders a few
    frames before a run is planned again (planning costs about as much as a dozen frames). */
constexpr int minimumRunSteps = 8;
constexpr int plainFramesBetweenPlans = 16;

/** The sample's frame at an index, mixed to mono: each channel's stored value turned into its
    float (SampleBuffer::valueAt), then the sum of the channels divided by the larger of 1 and the
    channel count, in float, summed from 0 in channel order (ChannelMix). */
template <SampleBuffer::Encoding encoding, int numChannels>
struct FixedChannelReader
{
    const unsigned char* channels[numChannels];

    float operator() (int index) const noexcept
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += SampleBuffer::valueAt<encoding> (channels[c], index);
        return sum / (float) numChannels;
    }
};

template <SampleBuffer::Encoding encoding>
struct AnyChannelReader
{
    const SampleBuffer& buffer;

    float operator() (int index) const noexcept
    {
        return ChannelMix::mix (buffer.getNumChannels(), [this, index] (int c)
                                { return SampleBuffer::valueAt<encoding> (buffer.getChannelData (c), index); });
    }
};

/** Adds into one mono block. The block the engine sums into starts cleared, and a sum of
    floats that starts from +0 is never -0, so adding a zero to it changes nothing: frames
    whose value is zero can be skipped. */
struct MonoSink
{
    float* destination;
    static constexpr bool zeroAddsNothing = true;

    void add (int frame, float value) const noexcept { destination[frame] += value; }
};

/** Adds the frames at consecutive sample indices, index + t, into frames frame + t: the same
    floats as one add per frame. */
template <typename Reader, typename Sink>
void addConsecutiveFrames (const Reader& read, const Sink& sink, int frame, int index, int count, float levelTimesGain) noexcept
{
    for (int t = 0; t < count; ++t)
        sink.add (frame + t, levelTimesGain * read (index + t));
}

#if defined(__SSE2__)
/** Packed 24-bit values, four at a time, as 32-bit integers: value k's three bytes start at byte
    3k of a 16-byte load (the buffer's padding covers the four bytes past the last value) and
    are moved to the top three bytes of lane k; an arithmetic shift then extends the sign. */
struct Int24LanesSse2
{
    /** A break's four frames come from two loads blended (see addSteppedFrames). */
    static constexpr bool shufflesAcrossBreaks = false;

    __m128i operator() (const unsigned char* p) const noexcept
    {
        const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        // Byte 3k goes to byte 4k + 1: up by k + 1 bytes, a different shift for every lane.
        const __m128 byOne = _mm_castsi128_ps (_mm_slli_si128 (bytes, 1));
        const __m128 byTwo = _mm_castsi128_ps (_mm_slli_si128 (bytes, 2));
        const __m128 byThree = _mm_castsi128_ps (_mm_slli_si128 (bytes, 3));
        const __m128 byFour = _mm_castsi128_ps (_mm_slli_si128 (bytes, 4));
        const __m128 lanes01 = _mm_move_ss (byTwo, byOne);                                 // 1.0, 2.1, 2.2, 2.3
        const __m128 lanes23 = _mm_shuffle_ps (byThree, byFour, _MM_SHUFFLE (3, 3, 2, 2)); // 3.2, 3.2, 4.3, 4.3
        const __m128 lanes = _mm_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (2, 0, 1, 0));  // 1.0, 2.1, 3.2, 4.3
        return _mm_srai_epi32 (_mm_castps_si128 (lanes), 8);
    }
};

/** The vector paths, compiled for SSE2 (and used for floats and 16-bit samples). */
namespace withShifts
{
using Int24Lanes = Int24LanesSse2;
#include "VoiceSteppedFrames.inc"
} // namespace withShifts

// The same paths for 24-bit samples on processors with SSSE3 (nearly all in use): every function
// in this region is compiled for it, so the byte shuffle inlines into the loops.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace withByteShuffle
{
struct Int24Lanes
{
    __m128i operator() (const unsigned char* p) const noexcept
    {
        const __m128i toTopBytes = _mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
        return _mm_srai_epi32 (_mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)), toTopBytes), 8);
    }

    /** Whether acrossBreak below is there: a break's four frames in one shuffle. */
    static constexpr bool shufflesAcrossBreaks = true;

    /** Four frames with a break before lane `before` (1 to 3): from there on each lane holds the
        value one frame behind its place (a voice slower than one frame per frame repeats a
        frame) or one ahead (a faster one skips a frame). Every value lies within the 16 bytes
        one load takes, the fifth value at most. */
    __m128i acrossBreak (const unsigned char* p, int before, bool slower) const noexcept
    {
        // Lane j's value: j, or j - 1 (slower) or j + 1 (faster) from the break on; its three
        // bytes go to the lane's top three, as above.
#define VORLUNE_LANE(v) -1, 3 * (v), 3 * (v) + 1, 3 * (v) + 2
        alignas (16) static constexpr std::int8_t toTopBytes[2][4][16] {
            { {}, { VORLUNE_LANE (0), VORLUNE_LANE (2), VORLUNE_LANE (3), VORLUNE_LANE (4) }, { VORLUNE_LANE (0), VORLUNE_LANE (1), VORLUNE_LANE (3), VORLUNE_LANE (4) }, { VORLUNE_LANE (0), VORLUNE_LANE (1), VORLUNE_LANE (2), VORLUNE_LANE (4) } },
            { {}, { VORLUNE_LANE (0), VORLUNE_LANE (0), VORLUNE_LANE (1), VORLUNE_LANE (2) }, { VORLUNE_LANE (0), VORLUNE_LANE (1), VORLUNE_LANE (1), VORLUNE_LANE (2) }, { VORLUNE_LANE (0), VORLUNE_LANE (1), VORLUNE_LANE (2), VORLUNE_LANE (2) } }
        };
#undef VORLUNE_LANE
        const __m128i mask = _mm_load_si128 (reinterpret_cast<const __m128i*> (toTopBytes[slower ? 1 : 0][before]));
        return _mm_srai_epi32 (_mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)), mask), 8);
    }
};
#include "VoiceSteppedFrames.inc"
} // namespace withByteShuffle
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

/** Asked once, as the program starts; a test may turn the byte shuffle off (useByteShuffle). */
const bool cpuHasSsse3 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("ssse3") != 0;
}();
std::atomic<bool> byteShuffleAllowed { true };

bool byteShuffleInUse() noexcept
{
    return cpuHasSsse3 && byteShuffleAllowed.load (std::memory_order_relaxed);
}
#endif

/** The same for one or two channels into a mono block, written so that it runs as vectors. */
template <SampleBuffer::Encoding encoding, int numChannels>
void addConsecutiveFrames (const FixedChannelReader<encoding, numChannels>& read, const MonoSink& sink, int frame, int index,
                           int count, float levelTimesGain) noexcept
{
    static_assert (numChannels == 1 || numChannels == 2);
    float* __restrict out = sink.destination + frame;
    int t = 0;

    if constexpr (encoding == SampleBuffer::Encoding::float32)
    {
        const float* __restrict first = reinterpret_cast<const float*> (read.channels[0]) + index;

        if constexpr (numChannels == 1)
        {
            for (; t < count; ++t)
                out[t] += levelTimesGain * ((0.0f + first[t]) / 1.0f);
        }
        else
        {
            const float* __restrict second = reinterpret_cast<const float*> (read.channels[1]) + index;
            for (; t < count; ++t)
                out[t] += levelTimesGain * (((0.0f + first[t]) + second[t]) / 2.0f);
        }
    }
    else if constexpr (encoding == SampleBuffer::Encoding::int16)
    {
        // A converted integer is never -0, so 0 + x is x; and x / 2 is x × 0.5, exactly.
        const std::int16_t* __restrict first = reinterpret_cast<const std::int16_t*> (read.channels[0]) + index;
        constexpr float scale = SampleBuffer::int16Scale;

        if constexpr (numChannels == 1)
        {
            for (; t < count; ++t)
                out[t] += levelTimesGain * ((float) first[t] * scale);
        }
        else
        {
            const std::int16_t* __restrict second = reinterpret_cast<const std::int16_t*> (read.channels[1]) + index;
            for (; t < count; ++t)
                out[t] += levelTimesGain * (((float) first[t] * scale + (float) second[t] * scale) * 0.5f);
        }
    }
    else
    {
#if defined(__SSE2__)
        const unsigned char* first = read.channels[0] + (size_t) index * 3;
        const unsigned char* second = numChannels == 2 ? read.channels[1] + (size_t) index * 3 : nullptr;
        t = byteShuffleInUse() ? withByteShuffle::addInt24Vectors<numChannels> (first, second, out, count, levelTimesGain)
                               : withShifts::addInt24Vectors<numChannels> (first, second, out, count, levelTimesGain);
#endif
        for (; t < count; ++t)
            out[t] += levelTimesGain * read (index + t);
    }
}

/** Frames whose read index climbs by one per frame except at breaks, where it repeats a frame
    (a step short of one frame) or skips one (a step beyond): the read of a tuned or repitched
    voice. A generic reader or sink does none of them here (returns 0): the caller adds them
    stretch by stretch. */
template <typename Reader, typename Sink>
int addSteppedFrames (const Reader&, const Sink&, int, std::int64_t, std::int64_t, int, int, float) noexcept
{
    return 0;
}

#if defined(__SSE2__)
template <SampleBuffer::Encoding encoding, int numChannels>
int addSteppedFrames (const FixedChannelReader<encoding, numChannels>& read, const MonoSink& sink, int frame, std::int64_t position,
                      std::int64_t stride, int shift, int frames, float levelTimesGain) noexcept
{
    if constexpr (encoding == SampleBuffer::Encoding::int24)
        if (byteShuffleInUse())
            return withByteShuffle::addSteppedFrames (read, sink, frame, position, stride, shift, frames, levelTimesGain);
    return withShifts::addSteppedFrames (read, sink, frame, position, stride, shift, frames, levelTimesGain);
}
#endif
} // namespace

//==============================================================================
VorluneVoice::VorluneVoice()
    : adsrParams (InstrumentConstants::envelopeParameters())
{
}

void VorluneVoice::start (const SampleManager::SampleData* sampleToPlay, int note, float velocity,
                          double deviceSampleRate, float pitchVariationSemitones, juce::Random& detuneRandom,
                          double pitchRatio)
{
    sample = sampleToPlay;
    noteNumber = note;
    gain = velocity;
    position = 0.0;
    released = false;
    dampFrames = 0;
    dampFramesDone = 0;

    // The level is not reset: a voice restarted while it sounds attacks from where it is.
    adsr.setSampleRate (deviceSampleRate);
    adsr.setParameters (adsrParams);
    adsr.noteOn();

    const float random = detuneRandom.nextFloat();
    const float semitones = random * pitchVariationSemitones - 0.5f * pitchVariationSemitones;
    const double detuneRatio = std::pow (2.0, (double) semitones / 12.0);

    if (sampleToPlay == nullptr)
    {
        active = false;
        return;
    }

    increment = (sampleToPlay->sampleRate / deviceSampleRate) * detuneRatio;
    if (pitchRatio != 1.0) // one more rounding only where there is something to repitch
        increment *= pitchRatio;
    active = true;

    // A sample without frames has nothing to read, and a position that would run backwards
    // (a negative or undefined rate) would read before the first frame: such a hit is silent
    // and leaves the voice free at once.
    if (sampleToPlay->buffer.getNumSamples() <= 0 || !(increment >= 0.0))
        stop();
}

bool VorluneVoice::useByteShuffle (bool allowed) noexcept
{
#if defined(__SSE2__)
    byteShuffleAllowed = allowed;
    return allowed && cpuHasSsse3;
#else
    juce::ignoreUnused (allowed);
    return false;
#endif
}

void VorluneVoice::stop() noexcept
{
    active = false;
    sample = nullptr;
    dampFrames = 0;
    dampFramesDone = 0;
    adsr.reset();
}

void VorluneVoice::damp (int fadeFrames) noexcept
{
    if (!active || dampFrames > 0)
        return;

    dampFrames = juce::jmax (1, fadeFrames);
    dampFramesDone = 0;
}

float VorluneVoice::dampLevel (int frame, int frames) noexcept
{
    if (frame >= frames)
        return 0.0f;

    return (float) (0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * (double) frame / (double) frames)));
}

void VorluneVoice::renderMono (float* destination, int numSamples) noexcept
{
    if (!active || sample == nullptr)
        return;

    MonoSink sink { destination };
    renderFrames (sink, numSamples);
}

void VorluneVoice::prefetch (int numSamples) const noexcept
{
    // A releasing voice reads only its sample's last frame.
    if (!active || sample == nullptr || released)
        return;

    const int length = sample->buffer.getNumSamples();
    if (!(position < (double) length))
        return;

    const int first = (int) position;
    const int last = (int) juce::jmin ((double) length - 1.0, position + (double) numSamples * increment + 1.0);
    const auto valueBytes = (size_t) SampleBuffer::bytesPerValue (sample->buffer.getEncoding());
    constexpr std::uintptr_t lineBytes = 64;

    for (int channel = 0; channel < sample->buffer.getNumChannels(); ++channel)
    {
        const auto* data = sample->buffer.getChannelData (channel);
        const auto end = reinterpret_cast<std::uintptr_t> (data + (size_t) last * valueBytes + valueBytes - 1);
        for (auto line = reinterpret_cast<std::uintptr_t> (data + (size_t) first * valueBytes) & ~(lineBytes - 1); line <= end; line += lineBytes)
            __builtin_prefetch (reinterpret_cast<const void*> (line), 0, 3);
    }
}

template <SampleBuffer::Encoding encoding, typename Sink>
void VorluneVoice::renderFramesOf (Sink& sink, int numSamples) noexcept
{
    const auto& buffer = sample->buffer;

    switch (buffer.getNumChannels())
    {
        case 1:
            renderWith (FixedChannelReader<encoding, 1> { { buffer.getChannelData (0) } }, sink, numSamples);
            break;
        case 2:
            renderWith (FixedChannelReader<encoding, 2> { { buffer.getChannelData (0), buffer.getChannelData (1) } }, sink, numSamples);
            break;
        default:
            renderWith (AnyChannelReader<encoding> { buffer }, sink, numSamples);
            break;
    }
}

template <typename Sink>
void VorluneVoice::renderFrames (Sink& sink, int numSamples) noexcept
{
    switch (sample->buffer.getEncoding())
    {
        case SampleBuffer::Encoding::int16:
            renderFramesOf<SampleBuffer::Encoding::int16> (sink, numSamples);
            break;
        case SampleBuffer::Encoding::int24:
            renderFramesOf<SampleBuffer::Encoding::int24> (sink, numSamples);
            break;
        case SampleBuffer::Encoding::float32:
            renderFramesOf<SampleBuffer::Encoding::float32> (sink, numSamples);
            break;
    }
}

template <typename Reader, typename Sink>
void VorluneVoice::renderWith (const Reader& read, Sink& sink, int numSamples) noexcept
{
    if (dampFrames > 0)
    {
        renderDamped (read, sink, numSamples);
        return;
    }

    int frame = 0;

    if (!released)
        frame = renderPlaying (read, sink, frame, numSamples);

    if (released && frame < numSamples)
        frame = renderReleasing (read, sink, frame, numSamples);

    if (!adsr.isActive())
        active = false;
}

/** Frames before the read position reaches the sample's last frame. Returns the first frame
    not rendered: the block's end, or the frame at which the envelope was just released. */
template <typename Reader, typename Sink>
int VorluneVoice::renderPlaying (const Reader& read, Sink& sink, int frame, int end) noexcept
{
    // The read index (the position truncated) reaches the last frame exactly when the position
    // does, the position never being negative. A position that is not a number counts as
    // reached, so that no index is ever made from it.
    const double lastFrame = (double) (sample->buffer.getNumSamples() - 1);

    while (frame < end)
    {
        if (!(position < lastFrame))
        {
            adsr.noteOff();
            released = true;
            return frame;
        }

        if (adsr.getState() == Envelope::State::sustain)
        {
            frame = renderSustainRun (read, sink, frame, end);
            continue;
        }

        // Attack and decay move the level every frame: they are short, and run frame by frame.
        const float value = read ((int) position);
        sink.add (frame, (adsr.getNextSample() * gain) * value);
        position += increment;
        ++frame;
    }

    return frame;
}

/** Frames in the sustain phase before the last frame: the envelope gives the sustain level at
    every frame, so only the read position moves. Renders at least one frame. */
template <typename Reader, typename Sink>
int VorluneVoice::renderSustainRun (const Reader& read, Sink& sink, int frame, int end) noexcept
{
    const double lastFrame = (double) (sample->buffer.getNumSamples() - 1);
    // The sustain level, which every frame of the phase gives (and which this first call stores
    // as the level, as each frame's call would).
    const float levelTimesGain = adsr.getNextSample() * gain;
    const auto run = ExactAdditionRun::plan (position, increment, end - frame - 1);
    const int shift = -run.ulpExponent;

    if (run.steps < minimumRunSteps || shift < 0 || shift > 62)
    {
        const int plainEnd = juce::jmin (end, frame + plainFramesBetweenPlans);
        for (; frame < plainEnd && position < lastFrame; ++frame)
        {
            sink.add (frame, levelTimesGain * read ((int) position));
            position += increment;
        }
        return frame;
    }

    // The positions of frames frame + j are start + j·stride ulps, and their read indices
    // those numbers shifted down: whole frames of the position, computed without the chain.
    std::int64_t frames = run.steps + 1;
    if (run.stride > 0 && lastFrame < std::ldexp (1.0, std::numeric_limits<double>::digits - shift)) // the last frame lies inside this binade
    {
        const auto lastInUlps = (std::int64_t) std::ldexp (lastFrame, shift);
        frames = juce::jmin (frames, (lastInUlps - run.start + run.stride - 1) / run.stride);
    }

    // Where the step is near one frame the read index mostly goes up by exactly one per output
    // frame: such stretches read consecutive sample frames and are added as whole vectors.
    // The index changes its pace only where the fraction of the position wraps, which the
    // integers tell in advance.
    const std::int64_t one = std::int64_t (1) << shift; // one sample frame in ulps
    const bool stretches = run.stride > (one >> 1) && run.stride - one < one;

    // Where the readers allow, four frames at a time across the breaks; the rest stretch by
    // stretch.
    int done = stretches ? addSteppedFrames (read, sink, frame, run.start, run.stride, shift, (int) frames, levelTimesGain) : 0;
    auto positionInUlps = run.start + (std::int64_t) done * run.stride;

    while (done < (int) frames)
    {
        const int index = (int) (positionInUlps >> shift);
        std::int64_t count = 1;

        if (stretches)
        {
            const auto fraction = positionInUlps & (one - 1);
            if (run.stride == one)
                count = frames - done;
            else if (run.stride < one)
                count = fraction / (one - run.stride) + 1; // until the fraction falls below 0
            else
                count = (one - 1 - fraction) / (run.stride - one) + 1; // until it reaches one
            count = std::min (count, frames - done);
        }

        if (count == 1)
            sink.add (frame + done, levelTimesGain * read (index));
        else
            addConsecutiveFrames (read, sink, frame + done, index, (int) count, levelTimesGain);

        done += (int) count;
        positionInUlps += count * run.stride;
    }

    const double lastPosition = std::ldexp ((double) (run.start + (frames - 1) * run.stride), -shift);
    position = lastPosition + increment;
    return frame + (int) frames;
}

/** Frames after the release: the read index stays on the last frame, so the frame value is
    constant while the level falls by the release rate every frame. Returns the block's end. */
template <typename Reader, typename Sink>
int VorluneVoice::renderReleasing (const Reader& read, Sink& sink, int frame, int end) noexcept
{
    const float tail = read (sample->buffer.getNumSamples() - 1);
    const bool silentTail = Sink::zeroAddsNothing && tail == 0.0f && std::isfinite (gain);

    while (frame < end)
    {
        if (!adsr.isActive())
        {
            active = false;
            return end;
        }

        const float level = adsr.getLevel();
        const auto run = ExactAdditionRun::plan (level, -adsr.getReleaseRate(), end - frame);

        if (run.steps < minimumRunSteps)
        {
            const int plainEnd = juce::jmin (end, frame + plainFramesBetweenPlans);
            for (; frame < plainEnd && adsr.isActive(); ++frame)
            {
                const float value = (adsr.getNextSample() * gain) * tail;
                if (!silentTail)
                    sink.add (frame, value);
            }
            continue;
        }

        // Within the run every level is start + j·stride ulps, above 0, exactly.
        const float stride = std::ldexp ((float) run.stride, run.ulpExponent);
        if (!silentTail)
            for (int j = 1; j <= run.steps; ++j)
                sink.add (frame + j - 1, ((level + (float) j * stride) * gain) * tail);

        adsr.setReleaseLevel (level + (float) run.steps * stride);
        frame += run.steps;
    }

    return frame;
}

/** A damped hit, frame by frame as the plain loop renders it, with the fade's level multiplied
    in after the gain. Before the release the read position moves on, so that the hand stops a
    ringing note rather than jumping to the sample's end; after it the last frame is held, as
    in the release. Ends the hit once the fade's last frame (level 0) is rendered. */
template <typename Reader, typename Sink>
void VorluneVoice::renderDamped (const Reader& read, Sink& sink, int numSamples) noexcept
{
    const int lastIndex = sample->buffer.getNumSamples() - 1;
    const double lastFrame = (double) lastIndex;

    for (int frame = 0; frame < numSamples; ++frame)
    {
        // A position that is not a number counts as having reached the last frame, as elsewhere.
        if (!released && !(position < lastFrame))
        {
            adsr.noteOff();
            released = true;
        }

        if (!adsr.isActive())
            break;

        const float value = read (released ? lastIndex : (int) position);
        const float fade = dampLevel (++dampFramesDone, dampFrames);
        sink.add (frame, ((adsr.getNextSample() * gain) * fade) * value);
        position += increment;

        if (dampFramesDone >= dampFrames)
        {
            stop();
            return;
        }
    }

    if (!adsr.isActive())
        active = false;
}
