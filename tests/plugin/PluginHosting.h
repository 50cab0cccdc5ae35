#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** Hosting the built Vorlune plugin bundles with JUCE's own plugin hosting, as a DAW would:
    loaded from disk, fed MIDI and rendered block by block. */
namespace testsupport
{
/** One plugin format under test: its name and the bundle on disk. */
struct PluginBundle
{
    const char* format; // "LV2" or "VST3"
    const char* path;
};

/** A demo sample set of the notes (every velocity layer, takes takes of seconds each), made the
    first time its name is asked for, in a temporary folder that goes when the run ends. */
juce::File demoSet (const juce::String& name, const std::vector<int>& notes, int takes, double seconds);

/** The bundles this build made. */
std::vector<PluginBundle> builtPluginBundles();

/** A fresh instance of the bundle's plugin, prepared for the rate and block size; fails the
    current test (and returns null) when it cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const PluginBundle& bundle, double sampleRate, int blockSize);

/** The hosted parameter with this name ("Volume", "Reverb", "Tone", "Scale"), or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

/** True for an instance hosted as LV2 (false for VST3). */
bool isLv2 (juce::AudioPluginInstance& plugin);

/** A MIDI note-on at a frame of the whole performance. */
struct TimedNote
{
    juce::int64 frame;
    int note;
    int velocity; // 1 to 127
};

/** Any MIDI message at a frame of the whole performance. */
struct TimedMessage
{
    juce::int64 frame;
    juce::MidiMessage message;
};

/** Renders a performance in host blocks of the given size: each note-on is placed at its frame
    within its block. beforeBlock, when given, runs before each block with the block's first
    frame. Returns the left channel followed by the right, frames frames each. */
std::vector<float> renderPerformance (juce::AudioPluginInstance& plugin, const std::vector<TimedNote>& notes,
                                      juce::int64 frames, int blockSize,
                                      const std::function<void (juce::int64 firstFrame)>& beforeBlock = {});

/** The same for any messages, in the order given (their frames rising). */
std::vector<float> renderMessages (juce::AudioPluginInstance& plugin, const std::vector<TimedMessage>& messages,
                                   juce::int64 frames, int blockSize,
                                   const std::function<void (juce::int64 firstFrame)>& beforeBlock = {});

/** Makes the folder the plugin's sample folder through its state, as a host restoring a
    session does, and waits for it (see waitForSamples). */
bool loadSampleFolder (juce::AudioPluginInstance& plugin, const juce::File& folder, double sampleRate, int blockSize, int probeNote);

/** The plugin loads its folder in the background. Waits (rendering blocks, as a host keeps
    doing) until a probe hit on probeNote (a note only the awaited folder has) sounds, then releases and prepares the plugin again,
    so that the next render starts as a fresh instance with the folder loaded would. False when
    nothing sounded within the time. */
bool waitForSamples (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, int probeNote);

/** The plugin's own state inside a host's state of it. A host keeps what the plugin gives it
    in a wrapper of its own (an XML document for VST3, LV2 state Turtle for LV2); these reach
    through that wrapper to Vorlune's bytes. For LV2, setting leaves out the sample folder's
    path that the host keeps beside the plugin's bytes, as in a state an older version saved:
    the folder in the bytes is the one taken. */
juce::MemoryBlock getVorluneState (juce::AudioPluginInstance& plugin);
void setVorluneState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& vorluneState);

/** An LV2 host's state with the sample folder's path it keeps itself (state:mapPath) removed. */
juce::String withoutLv2SampleFolder (const juce::String& turtle);

/** The host's state of the plugin with Vorlune's bytes (for VST3: the whole state of the plugin's
    component, JUCE's trailer included, if any) replaced; for LV2, the state string JUCE's
    wrapper keeps them in replaced by any text. For handing the plugin states a host would not
    write itself. */
juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& vorluneState);
juce::MemoryBlock hostStateWithLv2String (juce::AudioPluginInstance& plugin, const juce::String& stateString);

/** For a VST3 instance: the plugin's preset file (.vstpreset, as a DAW's preset browser reads
    and writes it), and the host's loading of one. A preset made from the plugin's own holds a
    component state of our choosing; its chunk list may claim another size for it. */
juce::MemoryBlock getVst3Preset (juce::AudioPluginInstance& plugin);
juce::MemoryBlock vst3PresetWith (const juce::MemoryBlock& pluginsPreset, const juce::MemoryBlock& componentState,
                                  std::optional<juce::int64> claimedSize = {});
bool setVst3Preset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset);

/** For a VST3 instance: its Steinberg::Vst::IComponent, for calls a host makes that JUCE's
    hosting does not offer. Null for another format. */
void* getVst3Component (juce::AudioPluginInstance& plugin);

/** Vorlune's state document within its bytes, and back. */
std::unique_ptr<juce::XmlElement> parseVorluneState (const juce::MemoryBlock& vorluneState);
juce::MemoryBlock writeVorluneState (const juce::XmlElement& document);

/** True when the two renders are the same, sample for sample. */
bool sameSamples (const std::vector<float>& a, const std::vector<float>& b, juce::String& firstDifference);
} // namespace testsupport
