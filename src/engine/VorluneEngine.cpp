#include "VorluneEngine.h"

#include "engine/FiniteOutput.h"
#include "engine/MissingNoteFill.h"

#include <cmath>

namespace
{
/** Frames the voices' mono sum holds at least, so that tiny announced block sizes do not make
    long blocks render in many small parts. */
constexpr int minimumMixFrames = 512;

/** How many voices ahead of the one rendering sample frames are requested from memory. */
constexpr int prefetchDistance = 1;
} // namespace

VorluneEngine::VorluneEngine()
    : prepared (std::make_unique<Prepared>())
{
    prepared->voiceMix.assign ((size_t) minimumMixFrames, 0.0f);

    // The note mapping allocates a take counter the first time a note is hit. Hits reach it on
    // the audio thread, so every note a MIDI byte can name gets its counter now: a count of 0
    // creates the counter at 0 without advancing it, which is exactly the state a note that
    // was never hit is in.
    for (int note = 0; note < 256; ++note)
        noteMapping.select (note, 0.0f, 0);
}

VorluneEngine::~VorluneEngine() = default;

void VorluneEngine::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    const juce::ScopedLock setupGuard (setupLock);

    juce::Reverb::Parameters carriedOn;
    {
        // Messages sent before now take effect first, as they would have in a block.
        const juce::ScopedLock sl (lock);
        applyMessages();
        carriedOn = prepared->effects.getReverbParameters();
    }

    // Everything that allocates happens here, outside the engine lock.
    auto next = std::make_unique<Prepared>();
    next->sampleRate = newSampleRate;
    next->effects.prepare ({ newSampleRate, (juce::uint32) juce::jmax (0, maximumBlockSize), (juce::uint32) juce::jmax (0, numChannels) },
                           carriedOn,
                           InstrumentConstants::preparedReverbAmount,
                           InstrumentConstants::preparedTone);
    next->voiceMix.assign ((size_t) juce::jmax (minimumMixFrames, maximumBlockSize), 0.0f);
    next->dampFrames = InstrumentConstants::dampFrames (newSampleRate);

    {
        const juce::ScopedLock sl (lock);
        applyMessages();
        std::swap (prepared, next);
    }
    // The old effects are freed here, outside the lock.
}

void VorluneEngine::release()
{
    const juce::ScopedLock setupGuard (setupLock);

    auto fresh = std::make_unique<Prepared>();
    fresh->voiceMix.assign ((size_t) minimumMixFrames, 0.0f);

    {
        const juce::ScopedLock sl (lock);
        applyMessages();
        for (auto& voice : voices)
            voice.stop();
        std::swap (prepared, fresh);
        framesUntilTailsClear = 0;
    }
}

void VorluneEngine::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, MidiTiming timing)
{
    buffer.clear();

    const juce::ScopedLock sl (lock);

    applyMessages();

    const int numSamples = buffer.getNumSamples();
    int done = 0;

    // Only the messages that change something are looked at; the channel never is. Live play
    // acts on every message of a block at its first frame; a host's events each act at their
    // own frame, the block being rendered in parts between them. A message that changes
    // nothing splits no block, so that the sound stays what it was without it.
    for (const auto event : midi)
    {
        const auto* data = event.data;
        const auto size = event.numBytes;
        const bool noteOn = InstrumentConstants::isNoteOn (data, size);
        const bool soundOff = !noteOn && InstrumentConstants::isAllSoundOff (data, size);
        const bool noteOff = noteOffDamps && InstrumentConstants::isNoteOff (data, size);
        const bool notesOff = noteOffDamps && InstrumentConstants::isAllNotesOff (data, size);

        if (!(noteOn || soundOff || noteOff || notesOff))
            continue;

        if (timing == MidiTiming::sampleAccurate && numSamples > 0)
            renderUpTo (buffer, done, juce::jlimit (done, numSamples - 1, event.samplePosition));

        if (noteOn)
        {
            startHit (data[1], InstrumentConstants::noteOnVelocity (data));
        }
        else if (soundOff)
        {
            dampEveryVoice();
            framesUntilTailsClear = prepared->dampFrames;
        }
        else if (noteOff)
        {
            dampVoicesOf (data[1]);
        }
        else
        {
            dampEveryVoice();
        }
    }

    renderUpTo (buffer, done, numSamples);

    // The last guard: a block that is not finite is never heard, and the effects, whose
    // feedback would carry it on for good, start afresh.
    if (!FiniteOutput::isFinite (buffer, numSamples))
    {
        buffer.clear();
        prepared->effects.reset();
    }
}

void VorluneEngine::renderUpTo (juce::AudioBuffer<float>& buffer, int& done, int end) noexcept
{
    while (done < end)
    {
        // After All Sound Off the block is split where the last voice has faded out: from that
        // frame on the filter's and the reverb's tails are gone too, and everything is silent.
        const int length = framesUntilTailsClear > 0 ? juce::jmin (end - done, framesUntilTailsClear) : end - done;
        renderPart (buffer, done, length);
        done += length;

        if (framesUntilTailsClear > 0)
        {
            framesUntilTailsClear -= length;
            if (framesUntilTailsClear == 0)
                prepared->effects.reset();
        }
    }
}

void VorluneEngine::dampVoicesOf (int note) noexcept
{
    for (auto& voice : voices)
        if (voice.isActive() && voice.getNoteNumber() == note)
            voice.damp (prepared->dampFrames);
}

void VorluneEngine::dampEveryVoice() noexcept
{
    for (auto& voice : voices)
        voice.damp (prepared->dampFrames);
}

void VorluneEngine::applyMessages() noexcept
{
    using Kind = EngineCommandQueue::Command::Kind;
    const auto batch = messages.take();

    for (auto* message = batch.begin; message != batch.end; ++message)
    {
        switch (message->kind)
        {
            case Kind::hit:
                startHit (message->note, message->value);
                break;
            case Kind::masterVolume:
                masterGain = message->value;
                break;
            case Kind::reverbAmount:
                prepared->effects.setReverbAmount (message->value);
                break;
            case Kind::tone:
                prepared->effects.setTone (message->value);
                break;
            case Kind::tuning:
                if (std::isfinite (message->value))
                    tuningRatio = InstrumentConstants::tuningRatio (message->value);
                break;
            case Kind::fillMissingNotes:
                fillMissingNotes = message->value != 0.0f;
                break;
            case Kind::dampNote:
                dampVoicesOf (message->note);
                break;
            case Kind::dampAll:
                dampEveryVoice();
                break;
            case Kind::noteOffDamps:
                noteOffDamps = message->value != 0.0f;
                break;
        }
    }
}

void VorluneEngine::renderPart (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    // Without a sounding voice the part is still the cleared block's zeros, and once every
    // effect's history is exactly zero the effects have nothing to do.
    const bool voicesSounded = renderVoices (buffer, start, length);
    prepared->effects.process (buffer, start, length, !voicesSounded);
    buffer.applyGain (start, length, masterGain);
}

bool VorluneEngine::renderVoices (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    const int numChannels = buffer.getNumChannels();
    auto& voiceMix = prepared->voiceMix;
    const int partLength = (int) voiceMix.size();
    bool anySounded = false;

    // All voices are summed into one mono block, in voice order, and the sum is then added to
    // every channel: each frame gets the same float additions, in the same order, as when
    // every voice adds itself to every channel of the cleared block.
    for (int partStart = start; partStart < start + length; partStart += partLength)
    {
        const int partFrames = juce::jmin (partLength, start + length - partStart);
        std::array<VorluneVoice*, numVoices> sounding;
        int numSounding = 0;
        for (auto& voice : voices)
            if (voice.isActive())
                sounding[(size_t) numSounding++] = &voice;

        if (numSounding == 0)
            continue;

        anySounded = true;

        // Each voice's sample frames are requested while the voice before it renders, so that
        // they arrive from memory meanwhile.
        juce::FloatVectorOperations::clear (voiceMix.data(), partFrames);
        for (int i = 0; i < juce::jmin (prefetchDistance, numSounding); ++i)
            sounding[(size_t) i]->prefetch (partFrames);

        for (int i = 0; i < numSounding; ++i)
        {
            if (i + prefetchDistance < numSounding)
                sounding[(size_t) (i + prefetchDistance)]->prefetch (partFrames);
            sounding[(size_t) i]->renderMono (voiceMix.data(), partFrames);
        }

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::add (buffer.getWritePointer (channel, partStart), voiceMix.data(), partFrames);
    }

    return anySounded;
}

void VorluneEngine::triggerNote (int note, float velocity)
{
    messages.push (EngineCommandQueue::Command::Kind::hit, note, velocity);
}

bool VorluneEngine::hasSamples (int note) const noexcept
{
    for (int layer = 1; layer <= NoteMapping::highestVelocityLayer; ++layer)
        if (sampleManager.getRoundRobinCount (note, layer) > 0)
            return true;
    return false;
}

void VorluneEngine::startHit (int note, float velocity) noexcept
{
    // The note whose samples play, and how far they are repitched: by the tuning, and for a
    // filled note by the semitones to its neighbour. Exactly 1 when neither applies.
    int sourceNote = note;
    double pitchRatio = tuningRatio;
    if (fillMissingNotes)
    {
        sourceNote = MissingNoteFill::sourceNoteFor (note, [this] (int n)
                                                     { return hasSamples (n); });
        if (sourceNote < 0)
            return;
        if (sourceNote != note)
            pitchRatio *= std::pow (2.0, (double) (note - sourceNote) / 12.0);
    }

    const int takes = sampleManager.getRoundRobinCount (sourceNote, 1);
    auto selection = noteMapping.select (sourceNote, velocity, takes);
    selection.roundRobin = juce::jmax (1, selection.roundRobin);

    const auto* sample = sampleManager.getSample (selection);
    if (sample == nullptr)
        return;

    auto* voice = &voices[0]; // all voices sounding: voice 0 is cut off
    for (auto& candidate : voices)
    {
        if (!candidate.isActive())
        {
            voice = &candidate;
            break;
        }
    }

    voice->start (sample, note, velocity, prepared->sampleRate, pitchVariation, *detuneRandom, pitchRatio);

    // A hit after All Sound Off keeps the room: clearing its tail under the new note would click.
    framesUntilTailsClear = 0;
}

bool VorluneEngine::loadScale (const juce::File& folder, juce::String& errorMessage)
{
    return loadScale (folder, errorMessage, nullptr);
}

bool VorluneEngine::loadScale (const juce::File& folder, juce::String& errorMessage, SampleManager::LoadReport* report)
{
    const juce::ScopedLock loadGuard (loadLock);

    // The folder is decoded (or found already loaded) without the engine lock, while the voices
    // go on playing the set they have.
    SampleManager incoming;
    const bool loaded = incoming.loadScaleFolder (folder, errorMessage, report);

    // A load stopped before its end (a newer request took its place, or the loader closes)
    // changes nothing: the set playing plays on.
    if (!loaded && incoming.wasLastLoadCancelled())
        return false;

    {
        // Between two blocks: messages sent before now take effect first (a hit on the old set,
        // then cut off with the others), as they would have in a block; no voice may point into
        // the set that goes; the new set (or none, after a failed load) plays from the next
        // block on. The tails of the filter and the reverb ring on. A few assignments, nothing
        // allocated or freed under the lock.
        const juce::ScopedLock sl (lock);
        applyMessages();
        for (auto& voice : voices)
            voice.stop();
        sampleManager.swapSamples (incoming);
    }

    // The set played until now is let go here, on this thread: freed if no other engine holds
    // it, never on the audio thread.
    return loaded;
}

std::uint64_t VorluneEngine::getEffectsFramesProcessed() const
{
    const juce::ScopedLock sl (lock);
    return prepared->effects.getFramesProcessed();
}

void VorluneEngine::useOwnDetuneGenerator (juce::int64 seed)
{
    const juce::ScopedLock sl (lock);
    ownDetuneRandom.setSeed (seed);
    detuneRandom = &ownDetuneRandom;
}

void VorluneEngine::setMasterVolume (float gain)
{
    // A value that is no finite number never reaches the sound: the last one stays.
    if (!std::isfinite (gain))
        return;
    messages.push (EngineCommandQueue::Command::Kind::masterVolume, 0, gain);
}

void VorluneEngine::setReverbAmount (float amount)
{
    if (!std::isfinite (amount))
        return;
    messages.push (EngineCommandQueue::Command::Kind::reverbAmount, 0, amount);
}

void VorluneEngine::setTone (float tone)
{
    if (!std::isfinite (tone))
        return;
    messages.push (EngineCommandQueue::Command::Kind::tone, 0, tone);
}

void VorluneEngine::setTuning (float referenceHz)
{
    if (!std::isfinite (referenceHz))
        return;
    messages.push (EngineCommandQueue::Command::Kind::tuning, 0, referenceHz);
}

void VorluneEngine::setFillMissingNotes (bool shouldFill)
{
    messages.push (EngineCommandQueue::Command::Kind::fillMissingNotes, 0, shouldFill ? 1.0f : 0.0f);
}

void VorluneEngine::dampNote (int note)
{
    messages.push (EngineCommandQueue::Command::Kind::dampNote, note, 0.0f);
}

void VorluneEngine::dampAll()
{
    messages.push (EngineCommandQueue::Command::Kind::dampAll, 0, 0.0f);
}

void VorluneEngine::setNoteOffDamps (bool shouldDamp)
{
    messages.push (EngineCommandQueue::Command::Kind::noteOffDamps, 0, shouldDamp ? 1.0f : 0.0f);
}
