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

/** The loop of the two functions below (a macro, since the SSSE3 one must be compiled whole for
    that instruction set): adds the frames in runs of four whole frames and returns how many
    frames it added.

    The floats are exactly those of the per-frame arithmetic: a value a is a × 2^-23 exactly, and
    with two channels ((a × 2^-23 + b × 2^-23) / 2) is (a + b) × 2^-24 rounded once, the same
    rounding (scaling by powers of two moves no rounding), so the integer sum, which is exact,
    converted once and scaled, is the same float. */
#define VORLUNE_ADD_INT24_VECTORS(lanes)                                                                              \
    const __m128 gain = _mm_set1_ps (levelTimesGain);                                                                 \
    const __m128 scale = _mm_set1_ps (numChannels == 2 ? SampleBuffer::int24Scale * 0.5f : SampleBuffer::int24Scale); \
    int t = 0;                                                                                                        \
    for (; t + 4 <= count; t += 4)                                                                                    \
    {                                                                                                                 \
        __m128i values = lanes (first + (size_t) t * 3);                                                              \
        if constexpr (numChannels == 2)                                                                               \
            values = _mm_add_epi32 (values, lanes (second + (size_t) t * 3));                                         \
        const __m128 value = _mm_mul_ps (_mm_cvtepi32_ps (values), scale);                                            \
        _mm_storeu_ps (out + t, _mm_add_ps (_mm_loadu_ps (out + t), _mm_mul_ps (gain, value)));                       \
    }                                                                                                                 \
    return t;

template <int numChannels>
int addInt24VectorsSse2 (const unsigned char* first, const unsigned char* second, float* out, int count, float levelTimesGain) noexcept
{
    const Int24LanesSse2 lanes;
    VORLUNE_ADD_INT24_VECTORS (lanes)
}

/** The same with one byte shuffle for the lanes, on processors that have SSSE3 (nearly all in use). */
template <int numChannels>
__attribute__ ((target ("ssse3"))) int addInt24VectorsSsse3 (const unsigned char* first, const unsigned char* second, float* out, int count,
                                                             float levelTimesGain) noexcept
{
    const __m128i toTopBytes = _mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
#define VORLUNE_INT24_LANES_SSSE3(p) _mm_srai_epi32 (_mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)), toTopBytes), 8)
    VORLUNE_ADD_INT24_VECTORS (VORLUNE_INT24_LANES_SSSE3)
#undef VORLUNE_INT24_LANES_SSSE3
}

#undef VORLUNE_ADD_INT24_VECTORS

/** Asked once, as the program starts; a test may turn the byte shuffle off (useByteShuffle). */
const bool cpuHasSsse3 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("ssse3") != 0;
}();
std::atomic<bool> byteShuffleAllowed { true };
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
        t = (cpuHasSsse3 && byteShuffleAllowed.load (std::memory_order_relaxed)) ? addInt24VectorsSsse3<numChannels> (first, second, out, count, levelTimesGain)
                                                                                 : addInt24VectorsSse2<numChannels> (first, second, out, count, levelTimesGain);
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
/** Four consecutive integers of a channel, from an index on, as 32-bit lanes. */
template <SampleBuffer::Encoding encoding>
inline __m128i integerFour (const unsigned char* channel, int index) noexcept
{
    if constexpr (encoding == SampleBuffer::Encoding::int16)
    {
        const __m128i values = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (channel + (size_t) index * 2));
        return _mm_srai_epi32 (_mm_unpacklo_epi16 (values, values), 16); // each value in a lane's top half, then down
    }
    else
    {
        return Int24LanesSse2 {}(channel + (size_t) index * 3);
    }
}

/** Four frames of a one- or two-channel sample mixed to mono, from an index on: lane by lane
    the floats FixedChannelReader gives, (0 + first) / 1 and ((0 + first) + second) / 2. For
    integers the two channels are summed as integers, exactly, and converted and scaled once:
    the same rounding as the float sum (see VORLUNE_ADD_INT24_VECTORS). */
template <SampleBuffer::Encoding encoding, int numChannels>
inline __m128 monoFour (const FixedChannelReader<encoding, numChannels>& read, int index) noexcept
{
    if constexpr (encoding == SampleBuffer::Encoding::float32)
    {
        const auto* first = reinterpret_cast<const float*> (read.channels[0]) + index;
        const __m128 firstFour = _mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (first));
        if constexpr (numChannels == 1)
            return firstFour;
        else
            return _mm_mul_ps (_mm_add_ps (firstFour, _mm_loadu_ps (reinterpret_cast<const float*> (read.channels[1]) + index)), _mm_set1_ps (0.5f));
    }
    else
    {
        __m128i values = integerFour<encoding> (read.channels[0], index);
        if constexpr (numChannels == 2)
            values = _mm_add_epi32 (values, integerFour<encoding> (read.channels[1], index));
        constexpr float scale = (encoding == SampleBuffer::Encoding::int16 ? SampleBuffer::int16Scale : SampleBuffer::int24Scale) * (numChannels == 2 ? 0.5f : 1.0f);
        return _mm_mul_ps (_mm_cvtepi32_ps (values), _mm_set1_ps (scale));
    }
}

/** Breaks this far apart and more are added stretch by stretch. */
constexpr std::int64_t maximumSteppedStretch = 256;

/** Adds whole chunks of four consecutive frames, from an index on, and moves the output on. */
template <SampleBuffer::Encoding encoding, int numChannels>
inline void addChunks (const FixedChannelReader<encoding, numChannels>& read, float*& out, int index, int chunks, __m128 gain) noexcept
{
    for (int c = 0; c < chunks; ++c, out += 4, index += 4)
        _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), _mm_mul_ps (gain, monoFour (read, index))));
}

/** The same for one or two channels into a mono block, four frames at a time across the
    breaks: between breaks whole vectors of consecutive frames, and the four frames around a
    break as two vectors, the lanes from the break on taken from the one a frame behind (or
    ahead). A voice tuned or repitched away from a whole frame per frame meets a break every few
    dozen frames; this way a break costs about one more vector, not a stretch of its own. Needs
    breaks at least four frames apart (a step within a quarter of a frame of one frame); leaves
    breaks far apart (a hit's detune alone) and a run without any break to the caller, whose
    stretches are as fast then. Adds whole chunks of four, and returns how many frames it
    added. */
template <SampleBuffer::Encoding encoding, int numChannels>
int addSteppedFrames (const FixedChannelReader<encoding, numChannels>& read, const MonoSink& sink, int frame, std::int64_t position,
                      std::int64_t stride, int shift, int frames, float levelTimesGain) noexcept
{
    const std::int64_t one = std::int64_t (1) << shift;
    const std::int64_t mask = one - 1;
    const bool slower = stride < one;
    const std::int64_t drift = slower ? one - stride : stride - one;
    // Breaks closer than four frames are the caller's; so are breaks further apart than a
    // block or so (a hit's detune alone), where the caller's stretch by stretch is as fast.
    if (drift == 0 || 4 * drift >= one || one / drift > maximumSteppedStretch)
        return 0;

    // Frames from the position on that read consecutive indices: up to the next break.
    const auto stretchFrom = [=] (std::int64_t at)
    { return (slower ? (at & mask) : mask - (at & mask)) / drift + 1; };

    auto stretch = stretchFrom (position);
    if (stretch >= frames)
        return 0;

    // Lanes from the break on: all lanes from lane 1, 2 or 3 on.
    alignas (16) static constexpr std::uint32_t fromLane[4][4] { { 0u, 0u, 0u, 0u }, { 0u, ~0u, ~0u, ~0u }, { 0u, 0u, ~0u, ~0u }, { 0u, 0u, 0u, ~0u } };
    const int jump = slower ? -1 : 1; // a break's index, against the frame before it plus one
    const __m128 gain = _mm_set1_ps (levelTimesGain);
    float* out = sink.destination + frame;
    int done = 0;

    for (;;)
    {
        const int index = (int) (position >> shift);
        const int left = frames - done;
        if (stretch >= left)
        {
            addChunks (read, out, index, left / 4, gain);
            return done + 4 * (left / 4);
        }

        const int chunks = (int) stretch / 4;
        const int before = (int) stretch % 4; // frames of the stretch after its whole chunks
        addChunks (read, out, index, chunks, gain);
        done += 4 * chunks;

        if (before != 0)
        {
            const int at = index + 4 * chunks;
            if (left - 4 * chunks < 4 || at + jump < 0)
                return done; // the caller adds these frames
            const __m128 lanes = _mm_load_ps (reinterpret_cast<const float*> (fromLane[before]));
            const __m128 value = _mm_or_ps (_mm_andnot_ps (lanes, monoFour (read, at)), _mm_and_ps (lanes, monoFour (read, at + jump)));
            _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), _mm_mul_ps (gain, value)));
            out += 4;
            done += 4;
        }

        position += (std::int64_t) (4 * chunks + (before != 0 ? 4 : 0)) * stride;
        stretch = stretchFrom (position);
    }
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
