#include "VorluneVoice.h"

#include "engine/InstrumentConstants.h"
#include "engine/samples/ChannelMix.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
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

/** The sample's frame at an index, mixed to mono: the sum of its channels divided by the
    larger of 1 and the channel count, in float, summed from 0 in channel order. */
template <int numChannels>
struct FixedChannelReader
{
    const float* channels[numChannels];

    float operator() (int index) const noexcept
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][index];
        return sum / (float) numChannels;
    }
};

struct AnyChannelReader
{
    const float* const* channels;
    int numChannels;

    float operator() (int index) const noexcept { return ChannelMix::monoOf (channels, numChannels, index); }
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

/** The same for one or two channels into a mono block, written so that it runs as vectors. */
template <int numChannels>
void addConsecutiveFrames (const FixedChannelReader<numChannels>& read, const MonoSink& sink, int frame, int index,
                           int count, float levelTimesGain) noexcept
{
    float* __restrict out = sink.destination + frame;
    const float* __restrict first = read.channels[0] + index;

    if constexpr (numChannels == 1)
    {
        for (int t = 0; t < count; ++t)
            out[t] += levelTimesGain * ((0.0f + first[t]) / 1.0f);
    }
    else
    {
        static_assert (numChannels == 2);
        const float* __restrict second = read.channels[1] + index;
        for (int t = 0; t < count; ++t)
            out[t] += levelTimesGain * (((0.0f + first[t]) + second[t]) / 2.0f);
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
/** Four frames of a one- or two-channel sample mixed to mono, from an index on: lane by lane
    the floats FixedChannelReader gives, (0 + first) / 1 and ((0 + first) + second) / 2. */
template <int numChannels>
inline __m128 monoFour (const FixedChannelReader<numChannels>& read, int index) noexcept
{
    const __m128 first = _mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (read.channels[0] + index));
    if constexpr (numChannels == 1)
        return first;
    else
        return _mm_mul_ps (_mm_add_ps (first, _mm_loadu_ps (read.channels[1] + index)), _mm_set1_ps (0.5f));
}

/** Breaks this far apart and more are added stretch by stretch. */
constexpr std::int64_t maximumSteppedStretch = 256;

/** Adds whole chunks of four consecutive frames, from an index on, and moves the output on. */
template <int numChannels>
inline void addChunks (const FixedChannelReader<numChannels>& read, float*& out, int index, int chunks, __m128 gain) noexcept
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
template <int numChannels>
int addSteppedFrames (const FixedChannelReader<numChannels>& read, const MonoSink& sink, int frame, std::int64_t position,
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

void VorluneVoice::stop() noexcept
{
    active = false;
    sample = nullptr;
    adsr.reset();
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
    constexpr std::uintptr_t lineBytes = 64;

    for (int channel = 0; channel < sample->buffer.getNumChannels(); ++channel)
    {
        const float* data = sample->buffer.getReadPointer (channel);
        const auto end = reinterpret_cast<std::uintptr_t> (data + last);
        for (auto line = reinterpret_cast<std::uintptr_t> (data + first) & ~(lineBytes - 1); line <= end; line += lineBytes)
            __builtin_prefetch (reinterpret_cast<const void*> (line), 0, 3);
    }
}

template <typename Sink>
void VorluneVoice::renderFrames (Sink& sink, int numSamples) noexcept
{
    const auto& buffer = sample->buffer;
    const auto* const* channels = buffer.getArrayOfReadPointers();

    switch (buffer.getNumChannels())
    {
        case 1:
            renderWith (FixedChannelReader<1> { { channels[0] } }, sink, numSamples);
            break;
        case 2:
            renderWith (FixedChannelReader<2> { { channels[0], channels[1] } }, sink, numSamples);
            break;
        default:
            renderWith (AnyChannelReader { channels, buffer.getNumChannels() }, sink, numSamples);
            break;
    }
}

template <typename Reader, typename Sink>
void VorluneVoice::renderWith (const Reader& read, Sink& sink, int numSamples) noexcept
{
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
