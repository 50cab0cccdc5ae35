#pragma once

#include "engine/samples/SampleManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

/** A run of repeated additions whose every rounding is known in advance.

    Adding a step to x again and again, rounding each sum to nearest, makes a chain of
    dependent additions: a voice's read position (a double) and its release level (a float)
    are such chains, and a chain costs the latency of one addition per frame. While x stays
    inside one binade [2^(e-1), 2^e), clear of its edges, every sum is rounded to the same
    grid, that binade's ulp, so each addition adds exactly the step rounded to the grid.
    (A step that lies exactly halfway between two grid points would round one way or the
    other depending on x: no run is planned then.) The run's values are exactly
    (start + j × stride) × 2^ulpExponent for j = 0 … steps, integers that can be computed for
    all j at once. */
struct ExactAdditionRun
{
    std::int64_t start = 0;  // x in ulps
    std::int64_t stride = 0; // the rounded step in ulps
    int ulpExponent = 0;     // the ulp is 2^ulpExponent
    int steps = 0;           // additions j = 1 … steps give exactly start + j × stride ulps

    /** Plans at most maxSteps additions of step to x; steps is 0 when no run can be promised. */
    template <typename Float>
    static ExactAdditionRun plan (Float x, Float step, int maxSteps) noexcept
    {
        constexpr int digits = std::numeric_limits<Float>::digits;
        ExactAdditionRun run;

        if (maxSteps <= 0 || !(x >= std::numeric_limits<Float>::min()) || !(x <= std::numeric_limits<Float>::max()))
            return run;

        int exponent = 0;
        std::frexp (x, &exponent); // x lies in [2^(exponent - 1), 2^exponent)
        const int ulpExponent = exponent - digits;

        const Float stepInUlps = std::ldexp (step, -ulpExponent); // exact: a power-of-two scaling
        if (!(std::abs (stepInUlps) < std::ldexp (Float (1), digits - 2)))
            return run; // leaves the binade at once, or not a number

        const Float rounded = std::nearbyint (stepInUlps);
        if (std::abs (stepInUlps - rounded) == Float (0.5))
            return run;

        const auto start = (std::int64_t) std::ldexp (x, -ulpExponent);
        const auto stride = (std::int64_t) rounded;
        const std::int64_t low = std::int64_t (1) << (digits - 1); // 2^(exponent - 1) in ulps
        const std::int64_t high = std::int64_t (1) << digits;      // 2^exponent in ulps

        // Every sum must round to a value in [low + 1, high - 1] ulps: then the exact sum,
        // within half an ulp of it, lies inside the binade too, where the grid is the ulp.
        std::int64_t steps = 0;
        if (stride > 0)
            steps = (high - 1 - start) / stride;
        else if (stride < 0)
            steps = start > low ? (start - low - 1) / -stride : 0;
        else
            steps = (start > low && start < high) ? maxSteps : 0;

        run.start = start;
        run.stride = stride;
        run.ulpExponent = ulpExponent;
        run.steps = (int) std::min (steps, (std::int64_t) maxSteps);
        return run;
    }
};

/** Plays one hit: a sample read from its first frame at a fixed speed (rate conversion plus a
    small random detune), mixed to mono, shaped by an envelope and scaled by the velocity,
    added into the engine's mono mix of the voices. Frees itself when the release after the
    sample's end has run out, or when a damp has faded it out. Never owns its sample; no lock of
    its own (the engine's lock covers every call).

    A voice renders whole runs of frames at once, but every value it adds is the one the plain
    per-frame loop gives (truncated read position advanced by a double add per frame, channel
    average, juce::ADSR level times gain times frame), bit for bit. The sample's values are kept
    at their recorded precision (SampleBuffer) and turned into floats where they are read, into
    exactly the floats JUCE's reader gives for them. A damped voice lasts only the tens of
    milliseconds of its fade: it takes that plain loop itself, the fade's level multiplied in
    after the gain, and leaves the run-wise paths of every other voice as they were. */
class VorluneVoice
{
public:
    /** The amplitude envelope. It is juce::ADSR's state machine with juce::ADSR's arithmetic,
        operation for operation, so its levels equal juce::ADSR's bit for bit; unlike
        juce::ADSR it lets the voice see its phase, level and rates, so that the voice can
        render a run of frames of one phase without a call per frame. */
    class Envelope
    {
    public:
        enum class State
        {
            idle,
            attack,
            decay,
            sustain,
            release
        };

        Envelope() noexcept { recalculateRates(); }

        void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
        void setParameters (const juce::ADSR::Parameters& newParameters) noexcept;
        void reset() noexcept;
        void noteOn() noexcept;
        void noteOff() noexcept;
        float getNextSample() noexcept;

        bool isActive() const noexcept { return state != State::idle; }
        State getState() const noexcept { return state; }
        float getLevel() const noexcept { return level; }
        float getReleaseRate() const noexcept { return releaseRate; }

        /** Sets the level reached after a run of release steps that the caller computed
            itself; ends the envelope when that level is not above 0, as a release step does. */
        void setReleaseLevel (float newLevel) noexcept;

    private:
        void recalculateRates() noexcept;
        void goToNextState() noexcept;

        State state = State::idle;
        juce::ADSR::Parameters parameters;
        double sampleRate = 44100.0;
        float level = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
    };

    VorluneVoice();

    /** Starts (or restarts, without resetting the envelope's level) a hit on the sample.
        Draws once from the generator for the detune (by default JUCE's shared one). A sample
        without frames leaves the voice silent and free at once. pitchRatio repitches the
        sample on top of the detune (tuning, a filled note); exactly 1 leaves the arithmetic
        untouched, so that an untuned hit is bit for bit what it always was. */
    void start (const SampleManager::SampleData* sampleToPlay, int note, float velocity,
                double deviceSampleRate, float pitchVariationSemitones,
                juce::Random& detuneRandom = juce::Random::getSystemRandom(), double pitchRatio = 1.0);

    /** Adds this voice into one mono block of numSamples frames, which must hold a sum of
        voices begun from a cleared block (zeros are skipped, as adding them to such a sum
        changes nothing). The engine sums all voices into such a block and adds it to every
        channel of its cleared output: the same floats as adding each voice to every channel. */
    void renderMono (float* destination, int numSamples) noexcept;

    /** Asks the memory system for the sample frames the next numSamples frames will read, so
        that they arrive while other voices render. Changes nothing. */
    void prefetch (int numSamples) const noexcept;

    /** A hand laid on the hit: from the next frame rendered it fades out over fadeFrames frames
        (at least one) along half a cosine (dampLevel), still reading its sample as it goes, and
        the voice is free after the last of them, whose level is 0. A voice already fading keeps
        its own fade; a free voice ignores the damp. A new start ends the damp. */
    void damp (int fadeFrames) noexcept;

    /** The level a damp's fade gives its frame j (1 to frames): 0.5 × (1 + cos (π j / frames)),
        in double, rounded to float; exactly 0 at the last frame. */
    static float dampLevel (int frame, int frames) noexcept;

    /** Packed 24-bit samples are read four values at a time with SSSE3's byte shuffle where the
        processor has it, else with SSE2's shifts; both give the same floats. Tests turn the
        shuffle off to check the other way. Returns whether the shuffle is used from now on. */
    static bool useByteShuffle (bool allowed) noexcept;

    bool isActive() const noexcept { return active; }
    bool isDamped() const noexcept { return dampFrames > 0; }
    int getNoteNumber() const noexcept { return noteNumber; }
    void stop() noexcept;

private:
    template <typename Sink>
    void renderFrames (Sink& sink, int numSamples) noexcept;

    template <SampleBuffer::Encoding encoding, typename Sink>
    void renderFramesOf (Sink& sink, int numSamples) noexcept;

    template <typename Reader, typename Sink>
    void renderWith (const Reader& read, Sink& sink, int numSamples) noexcept;

    template <typename Reader, typename Sink>
    int renderPlaying (const Reader& read, Sink& sink, int frame, int end) noexcept;

    template <typename Reader, typename Sink>
    int renderSustainRun (const Reader& read, Sink& sink, int frame, int end) noexcept;

    template <typename Reader, typename Sink>
    int renderReleasing (const Reader& read, Sink& sink, int frame, int end) noexcept;

    template <typename Reader, typename Sink>
    void renderDamped (const Reader& read, Sink& sink, int numSamples) noexcept;

    const SampleManager::SampleData* sample = nullptr;
    Envelope adsr;
    juce::ADSR::Parameters adsrParams;
    bool active = false;
    int noteNumber = -1;
    double position = 0.0;
    double increment = 1.0;
    float gain = 1.0f;
    bool released = false;  // the envelope was released for the current hit
    int dampFrames = 0;     // the length of the damp's fade; 0 while the hit is not damped
    int dampFramesDone = 0; // frames of the fade rendered so far
};
