#include "VorluneAudioProcessor.h"

#include "PluginParameters.h"
#include "PluginState.h"
#include "VorluneAudioProcessorEditor.h"
#include "engine/InstrumentConstants.h"
#include "engine/ProjectInfo.h"
#include "engine/scales/ScaleLibrary.h"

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
    , parameters (*this, nullptr, "Parameters", PluginParameters::createLayout())
    , volume (rawValue (parameters, PluginParameters::volumeId))
    , reverb (rawValue (parameters, PluginParameters::reverbId))
    , tone (rawValue (parameters, PluginParameters::toneId))
    , tuning (rawValue (parameters, PluginParameters::tuningId))
    , fillMissingNotes (rawValue (parameters, PluginParameters::fillMissingNotesId))
    , noteOffDamps (rawValue (parameters, PluginParameters::noteOffDampsId))
    , parameterIds (idsOf (getParameters()))
    , loader ([this] (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)
              { return loadFolder (folder, error, report); })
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
    send (tuning.load(), sentTuning, [this] (float v)
          { engine.setTuning (v); });
    send (fillMissingNotes.load(), sentFill, [this] (float v)
          { engine.setFillMissingNotes (v >= 0.5f); });
    send (noteOffDamps.load(), sentNoteOffDamps, [this] (float v)
          { engine.setNoteOffDamps (v >= 0.5f); });
}

void VorluneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The changes become engine messages, which the render below applies before anything else.
    applyParametersToEngine();

    // A host places each event at its frame: every note-on starts there.
    engine.render (buffer, midi, VorluneEngine::MidiTiming::sampleAccurate);
}

namespace
{
/** A parameter's value as it holds it, already when its listeners hear of a change (the value
    tree state's copy of it follows a little later). */
int currentStep (const juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* parameter = state.getParameter (id);
    return juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));
}
} // namespace

ScalePreset VorluneAudioProcessor::getActiveScale() const
{
    const auto choice = currentStep (parameters, PluginParameters::scaleId);
    if (choice == PluginParameters::sessionScaleChoice())
    {
        const juce::ScopedLock sl (stateLock);
        if (sessionScale.has_value())
            return *sessionScale;
    }

    // A step that names no built-in scale yet plays the first one.
    const auto* builtIn = ScaleLibrary::findById (choice);
    return builtIn != nullptr ? *builtIn : ScaleLibrary::getScales().front();
}

std::vector<int> VorluneAudioProcessor::getActiveScaleNotes() const
{
    return getActiveScale().toMidiNotes (currentStep (parameters, PluginParameters::transposeId));
}

void VorluneAudioProcessor::chooseScale (const ScalePreset& chosen)
{
    auto choice = chosen.id;
    if (chosen.id == ScalePreset::noId)
    {
        const juce::ScopedLock sl (stateLock);
        sessionScale = chosen;
        choice = PluginParameters::sessionScaleChoice();
    }

    auto* parameter = parameters.getParameter (PluginParameters::scaleId);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) choice));
    parameter->endChangeGesture();

    // The session's own scale lives outside the parameters: the host must know the session changed.
    if (chosen.id == ScalePreset::noId)
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

std::optional<ScalePreset> VorluneAudioProcessor::getSessionScale() const
{
    const juce::ScopedLock sl (stateLock);
    return sessionScale;
}

VorluneAudioProcessor::LoadedFolder VorluneAudioProcessor::getLoadedFolder() const
{
    const juce::ScopedLock sl (stateLock);
    return loadedFolder;
}

bool VorluneAudioProcessor::loadFolder (const juce::File& folder, juce::String& error, SampleManager::LoadReport& report)
{
    // On the loader's thread: the samples, then what else the folder offers the drum.
    const bool loaded = engine.loadScale (folder, error, &report);
    LoadedFolder found { SampleCoverage::of (report, loaded), UserScales::readSampleFolderLayout (folder) };
    {
        const juce::ScopedLock sl (stateLock);
        std::swap (loadedFolder, found);
    }
    ++loadedFolderGeneration;
    return loaded;
}

void VorluneAudioProcessor::hit (int note, float velocity)
{
    engine.triggerNote (note, velocity);
}

void VorluneAudioProcessor::damp (int note)
{
    engine.dampNote (note);
}

void VorluneAudioProcessor::dampAll()
{
    engine.dampAll();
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
    destination = PluginState::write (getSampleFolder(), tree, getActiveScale());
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

    // The session's own scale comes from the state alone, never from its file: the drum is the
    // one the session was saved with.
    const bool sessionScaleChosen = state.accepted && currentStep (parameters, PluginParameters::scaleId) == PluginParameters::sessionScaleChoice();
    auto problem = state.problem;
    if (sessionScaleChosen && !(state.scale.has_value() && state.scale->id == ScalePreset::noId))
        problem = "The session's scale could not be read" + (state.scaleProblem.isNotEmpty() ? " (" + state.scaleProblem + ")" : juce::String()) + "; the drum plays " + ScaleLibrary::getScales().front().name + ".";

    {
        const juce::ScopedLock sl (stateLock);
        sampleFolder = state.sampleFolder;
        stateProblem = problem;
        if (state.scale.has_value() && state.scale->id == ScalePreset::noId)
            sessionScale = state.scale;
        else
            sessionScale.reset();
    }

    // The folder loads on the loader's thread, never on the host's; the newest state wins. A
    // state without a folder empties the instrument, as one saved before any folder was chosen.
    loader.load (juce::File::isAbsolutePath (state.sampleFolder) ? juce::File (state.sampleFolder) : juce::File());
}

juce::AudioProcessorEditor* VorluneAudioProcessor::createEditor()
{
    return new VorluneAudioProcessorEditor (*this);
}
