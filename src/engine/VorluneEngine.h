#pragma once

#include "engine/EngineCommandQueue.h"
#include "engine/InstrumentConstants.h"
#include "engine/NoteMapping.h"
#include "engine/VorluneVoice.h"
#include "engine/effects/EffectsChain.h"
#include "engine/samples/SampleManager.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The instrument's sound: 64 voices mixed, then a tone low-pass, a reverb and a master gain.

    Threads: render runs on the audio thread. Every other operation may come from any other
    thread, and none of them makes the audio thread wait for its work:
    - triggerNote and the three setters only post a message (a few assignments under a spin
      lock); the next block applies them first, in the order they were sent. A hit sent when no
      block is being rendered waits for the next one (up to EngineCommandQueue::capacity).
    - prepare builds the new effects outside every lock and swaps them in under the engine lock.
    - loadScale holds the engine lock only to stop the voices and to mark the load's start and
      end: while the files are decoded, render returns silent blocks at once and hits are
      dropped.
    - prepare and loadScale first apply the messages still waiting, under the engine lock, as
      the next block would have: the order of everything sent to the engine is kept.
    The engine lock is held by render for its whole block, so the other threads' short holds
    may wait for one block, but never the other way round. */
class VorluneEngine
{
public:
    /** Where a block's MIDI note-ons start sounding. */
    enum class MidiTiming
    {
        startOfBlock,   // every note-on of the block sounds from its first frame, as in live play
        sampleAccurate, // each note-on sounds from its own frame in the block, as a host places it
    };

    VorluneEngine();
    ~VorluneEngine();

    /** Sets the engine up for a device: its rate, largest block and channel count. Applies
        reverb amount 0.25 and tone 0.5, whatever the controls show. Allocates. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Stops every voice and frees what prepare made, as when the device goes away: the effects
        are back to a new engine's, so that the next prepare starts exactly as a first one
        does. The samples stay loaded. Not for the audio thread. */
    void release();

    /** Audio thread. Fills every frame of every channel of the block: first the messages other
        threads sent, then the MIDI note-ons (velocity above 0, any channel) as hits, then the
        voices, the tone filter, the reverb and the master gain. Allocates nothing; blocks longer
        than prepare announced are rendered in parts. While no voice sounds and the filter's and
        reverb's histories are exactly zero, those two are skipped: they would give back the
        same zeros. */
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, MidiTiming timing = MidiTiming::startOfBlock);

    /** A hit, played from the next block on. Any thread. */
    void triggerNote (int note, float velocity);

    /** Stops every voice and loads the folder; see SampleManager::loadScaleFolder. Any thread but
        the audio thread; loads from several threads run one after the other. While the files are
        decoded, render gives silent blocks and hits are dropped. A load on another thread must
        have returned (a report's onProgress can stop it early) before the engine is destroyed. */
    bool loadScale (const juce::File& folder, juce::String& errorMessage);
    bool loadScale (const juce::File& folder, juce::String& errorMessage, SampleManager::LoadReport* report);

    /** From now on, the random detune of the hits comes from a generator of this engine's own,
        seeded with the given number, instead of JUCE's shared one: the same seed and the same
        hits give the same sound, and engines on several audio threads (plugin instances) never
        share a generator. Not while render runs. */
    void useOwnDetuneGenerator (juce::int64 seed);

    /** The frames on which the tone filter or the reverb really ran since the last prepare or
        release: a silent engine whose effects have come to rest runs neither. For tests and
        benchmarks; not for the audio thread. */
    std::uint64_t getEffectsFramesProcessed() const;

    /** The controls, applied from the next block on. Any thread. */
    void setMasterVolume (float gain);
    void setReverbAmount (float amount);
    void setTone (float tone);

    /** The reference pitch of A4 in hertz (InstrumentConstants' range, 440 by default): every
        hit from then on plays its sample repitched by referenceHz / 440, whatever sent it. At
        440 nothing is repitched. A value that is not a number is ignored. Any thread. */
    void setTuning (float referenceHz);

    /** Whether a note without samples plays the nearest recorded note within two semitones,
        repitched (MissingNoteFill); off by default: such a note is silent. Any thread. */
    void setFillMissingNotes (bool shouldFill);

private:
    /** What prepare makes for a device: the effects and the voices' scratch mix. */
    struct Prepared
    {
        double sampleRate = 44100.0;
        EffectsChain effects;
        std::vector<float> voiceMix; // the voices' mono sum for a part of a block
    };

    void applyMessages() noexcept;
    void startHit (int note, float velocity) noexcept;
    bool hasSamples (int note) const noexcept;
    void renderPart (juce::AudioBuffer<float>& buffer, int start, int length) noexcept;
    bool renderVoices (juce::AudioBuffer<float>& buffer, int start, int length) noexcept; // true if any voice sounded

    static constexpr int numVoices = InstrumentConstants::numVoices;

    // Audio thread, and loadScale with the lock held.
    std::array<VorluneVoice, numVoices> voices;
    NoteMapping noteMapping;
    SampleManager sampleManager;
    float masterGain = InstrumentConstants::initialMasterGain;
    double tuningRatio = 1.0;      // reference pitch / 440: exactly 1 at the default
    bool fillMissingNotes = false; // a note without samples borrows a neighbour's
    const float pitchVariation = InstrumentConstants::pitchVariationSemitones;
    std::unique_ptr<Prepared> prepared; // swapped by prepare under the lock
    juce::Random ownDetuneRandom;
    juce::Random* detuneRandom = &juce::Random::getSystemRandom();

    mutable juce::CriticalSection lock; // held by render for a block; by the others for assignments
    bool loading = false;               // a folder is being decoded (guarded by lock)
    bool effectsNeedReset = false;      // a load began: the next block clears the tails (guarded by lock)

    EngineCommandQueue messages;     // hits and control changes from other threads
    juce::CriticalSection loadLock;  // one load at a time; never taken by render
    juce::CriticalSection setupLock; // one prepare at a time; never taken by render
};
