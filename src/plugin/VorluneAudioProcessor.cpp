#include "VorluneAudioProcessor.h"

#include "PluginParameters.h"
#include "PluginState.h"
#include "VorluneAudioProcessorEditor.h"
#include "engine/InstrumentConstants.h"
#include "engine/ProjectInfo.h"

#include <cmath>

namespace
{
/** The release after a sample's end plus the reverb's audible tail. */
constexpr double tailSeconds = 4.0;

std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}

juce::StringArray idsOf (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray ids;
    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);
    return ids;
}
} // namespace

VorluneAudioProcessor::VorluneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "Parameters", PluginParameters::createLayout (presetManager.getPresets()))
    , volume (rawValue (parameters, PluginParameters::volumeId))
    , reverb (rawValue (parameters, PluginParameters::reverbId))
    , tone (rawValue (parameters, PluginParameters::toneId))
    , scale (rawValue (parameters, PluginParameters::scaleId))
    , parameterIds (idsOf (getParameters()))
    , loader ([this] (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)
              { return engine.loadScale (folder, error, &report); })
{
    engine.useOwnDetuneGenerator (detuneSeed);
}

VorluneAudioProcessor::~VorluneAudioProcessor() = default;

const juce::String VorluneAudioProcessor::getName() const
{
    return ProjectInfo::projectName;
}

double VorluneAudioProcessor::getTailLengthSeconds() const
{
    return tailSeconds;
}

bool VorluneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // An instrument: no input, one mono or stereo output.
    if (layouts.inputBuses.size() > 0 && !layouts.getMainInputChannelSet().isDisabled())
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

void VorluneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, juce::jmax (1, getTotalNumOutputChannels()));
    engine.useOwnDetuneGenerator (detuneSeed);

    // prepare applied the engine's fixed reverb and tone: the host's values must come back.
    resendParameters = true;
}

void VorluneAudioProcessor::releaseResources()
{
    // The host is done playing for now: voices stop and the effects' memory goes, and the next
    // prepareToPlay starts as the first one did.
    engine.release();
}

void VorluneAudioProcessor::applyParametersToEngine()
{
    const auto force = resendParameters.exchange (false);
    const auto send = [force] (float value, float& sent, auto&& setter)
    {
        if (force || value != sent)
        {
            sent = value;
            setter (value);
        }
    };

    send (volume.load(), sentVolume, [this] (float v)
          { engine.setMasterVolume (v); });
    send (reverb.load(), sentReverb, [this] (float v)
          { engine.setReverbAmount (v); });
    send (tone.load(), sentTone, [this] (float v)
          { engine.setTone (v); });
}

void VorluneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The changes become engine messages, which the render below applies before anything else.
    applyParametersToEngine();

    // A host places each event at its frame: every note-on starts there.
    engine.render (buffer, midi, VorluneEngine::MidiTiming::sampleAccurate);
}

std::vector<int> VorluneAudioProcessor::getActiveScaleNotes() const
{
    const auto& presets = presetManager.getPresets();
    const auto index = juce::jlimit (0, (int) presets.size() - 1, juce::roundToInt (scale.load()));
    return presets[(size_t) index].toMidiNotes();
}

void VorluneAudioProcessor::hit (int note, float velocity)
{
    engine.triggerNote (note, velocity);
}

void VorluneAudioProcessor::chooseSampleFolder (const juce::File& folder)
{
    {
        const juce::ScopedLock sl (stateLock);
        sampleFolder = folder.getFullPathName();
        stateProblem.clear();
    }
    loader.load (folder);
}

juce::String VorluneAudioProcessor::getSampleFolder() const
{
    const juce::ScopedLock sl (stateLock);
    return sampleFolder;
}

juce::String VorluneAudioProcessor::getProblem() const
{
    juce::String folder;
    {
        const juce::ScopedLock sl (stateLock);
        if (stateProblem.isNotEmpty())
            return stateProblem;
        folder = sampleFolder;
    }

    // No folder chosen yet is no problem: the drum waits for one.
    if (folder.isEmpty())
        return {};

    if (!juce::File::isAbsolutePath (folder))
        return "Sample folder does not exist: " + folder;

    const auto status = loader.getStatus();
    return status.phase == SampleFolderLoader::Status::Phase::failed ? status.error : juce::String();
}

void VorluneAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // Every parameter's value goes in, read from the parameter itself: after a restored state
    // that lacked a value, the value tree state keeps that parameter's node without one until
    // the parameter next changes, and a session saved then would come back at the default.
    auto tree = parameters.copyState();
    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto node = tree.getChildWithProperty ("id", withId->paramID);
            if (!node.isValid())
            {
                node = juce::ValueTree ("PARAM", { { "id", withId->paramID } });
                tree.appendChild (node, nullptr);
            }
            // A value that is no finite number is never saved: the parameter would come back at
            // its default anyway.
            const auto value = withId->convertFrom0to1 (withId->getValue());
            if (std::isfinite (value))
                node.setProperty ("value", value, nullptr);
            else
                node.removeProperty ("value", nullptr);
        }
    }
    destination = PluginState::write (getSampleFolder(), tree);
}

void VorluneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, {});
}

void VorluneAudioProcessor::restoreState (const void* data, int sizeInBytes, const juce::String& folderFromHost)
{
    // Read whole before anything changes: a state is taken or refused as a whole.
    auto state = PluginState::read (data, sizeInBytes, parameters.state.getType(), parameterIds);
    if (state.accepted && folderFromHost.isNotEmpty())
        state.sampleFolder = folderFromHost;

    if (!state.accepted)
    {
        // The instrument goes back to its defaults: every parameter, and no sample folder.
        for (auto* parameter : getParameters())
            if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                withId->setValueNotifyingHost (withId->getDefaultValue());
    }
    else
    {
        parameters.replaceState (state.parameters);
    }

    {
        const juce::ScopedLock sl (stateLock);
        sampleFolder = state.sampleFolder;
        stateProblem = state.problem;
    }

    // The folder loads on the loader's thread, never on the host's; the newest state wins. A
    // state without a folder empties the instrument, as one saved before any folder was chosen.
    loader.load (juce::File::isAbsolutePath (state.sampleFolder) ? juce::File (state.sampleFolder) : juce::File());
}

juce::AudioProcessorEditor* VorluneAudioProcessor::createEditor()
{
    return new VorluneAudioProcessorEditor (*this);
}
