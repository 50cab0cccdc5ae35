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
    - triggerNote, the damps and the setters only post a message (a few assignments under a spin
      lock); the next block applies them first, in the order they were sent. A hit sent when no
      block is being rendered waits for the next one (up to EngineCommandQueue::capacity).
    - prepare builds the new effects outside every lock and swaps them in under the engine lock.
    - loadScale decodes the folder (or finds it loaded by another engine of the process) without
      the engine lock, while the voices play on from the set they have; then, between two
      blocks, it stops the voices and swaps in the new set under the engine lock (a few
      assignments), and lets the old set go outside it, on its own thread.
    - prepare and loadScale's swap first apply the messages still waiting, under the engine
      lock, as the next block would have: the order of everything sent to the engine is kept.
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
        threads sent, then the MIDI, then the voices, the tone filter, the reverb and the master
        gain. From the MIDI (any channel) it takes:
        - note-ons with a velocity above 0: hits;
        - All Sound Off (controller 120): every voice fades out over the damp's time, and then
          the filter's and the reverb's tails are cleared, so that everything is exactly silent
          from dampFrames after the event on. A hit that starts before then keeps the tails
          (clearing them under it would click);
        - when note-offs damp (setNoteOffDamps): note-offs (and note-ons with velocity 0) damp
          their note, All Notes Off (controller 123) damps every voice; the room rings on.
        Everything else is ignored. A block that would hold a sample that is not finite comes
        out silent instead, and the effects start afresh, so that one bad block cannot poison
        the reverb for the blocks after it. Allocates nothing; blocks longer than prepare
        announced are rendered in parts. While no voice sounds and the filter's and reverb's
        histories are exactly zero, those two are skipped: they would give back the same
        zeros. */
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, MidiTiming timing = MidiTiming::startOfBlock);

    /** A hit, played from the next block on. Any thread. */
    void triggerNote (int note, float velocity);

    /** A hand laid on a note, from the next block on: every voice sounding it fades out over
        InstrumentConstants::dampSeconds, still reading its sample; the reverb's tail rings on,
        as a room's does. Any thread. */
    void dampNote (int note);

    /** A hand laid on the whole drum: every voice fades out as in dampNote; the room rings on.
        Any thread. */
    void dampAll();

    /** Whether MIDI note-offs (and All Notes Off) damp, from the next block on. Off by default:
        note-offs are then ignored, as they always were. Any thread. */
    void setNoteOffDamps (bool shouldDamp);

    /** Loads the folder (see SampleManager::loadScaleFolder) and plays it from the next block
        on. Any thread but the audio thread; loads from several threads run one after the other.

        While the files are decoded the engine plays on from the set it has, hits included; when
        the new set is ready, every voice stops and the new set plays from the next block on
        (the filter's and the reverb's tails ring on). A failed load leaves no samples, as it
        always did; a cancelled one (its report's onProgress said stop) changes nothing. Both
        sets are held meanwhile, unless they are the same. A load on another thread must have
        returned (a report's onProgress can stop it early) before the engine is destroyed. */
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

    /** The controls, applied from the next block on. Any thread. A value that is not a finite
        number is ignored: the control keeps its last value. */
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
        int dampFrames = InstrumentConstants::dampFrames (44100.0);
    };

    void applyMessages() noexcept;
    void startHit (int note, float velocity) noexcept;
    bool hasSamples (int note) const noexcept;
    void dampVoicesOf (int note) noexcept;
    void dampEveryVoice() noexcept;
    void renderUpTo (juce::AudioBuffer<float>& buffer, int& done, int end) noexcept;
    void renderPart (juce::AudioBuffer<float>& buffer, int start, int length) noexcept;
    bool renderVoices (juce::AudioBuffer<float>& buffer, int start, int length) noexcept; // true if any voice sounded

    static constexpr int numVoices = InstrumentConstants::numVoices;

    // Audio thread, and loadScale with the lock held.
    std::array<VorluneVoice, numVoices> voices;
    NoteMapping noteMapping;
    SampleManager sampleManager; // the set playing; swapped by loadScale, never let go by render
    float masterGain = InstrumentConstants::initialMasterGain;
    double tuningRatio = 1.0;      // reference pitch / 440: exactly 1 at the default
    bool fillMissingNotes = false; // a note without samples borrows a neighbour's
    const float pitchVariation = InstrumentConstants::pitchVariationSemitones;
    std::unique_ptr<Prepared> prepared; // swapped by prepare under the lock
    juce::Random ownDetuneRandom;
    juce::Random* detuneRandom = &juce::Random::getSystemRandom();
    bool noteOffDamps = false;
    int framesUntilTailsClear = 0; // after All Sound Off: frames until the effects are cleared; 0 when none is due

    mutable juce::CriticalSection lock; // held by render for a block; by the others for assignments

    EngineCommandQueue messages;     // hits and control changes from other threads
    juce::CriticalSection loadLock;  // one load at a time; never taken by render
    juce::CriticalSection setupLock; // one prepare at a time; never taken by render
};
