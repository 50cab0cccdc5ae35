/*
 * Hosts plugin bundles through JUCE's format classes, sends them MIDI, collects their sound and
 * rewrites the state they save. An instance comes from loadPlugin already prepared, and both
 * render functions end in the block loop of renderMessages. A state change is a round trip: take
 * the plugin's bytes out of the host's wrapper, parse them to XML, edit, serialise, and put them
 * back into a freshly fetched wrapper. Loading a sample folder joins the two halves, as it edits
 * the state and then renders probe notes until one is heard. Failed expectations are recorded
 * without stopping the test, so callers must still handle null or empty results.
 */
#include "PluginHosting.h"

#include "DemoSampleSet.h"
#include "TemporaryFolder.h"

#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include <cmath>

namespace testsupport
{
juce::File demoSet (const juce::String& name, const std::vector<int>& notes, int takes, double seconds)
{
    static const TemporaryFolder root;
    static std::mutex madeLock;
    static std::map<juce::String, juce::File> made;

    // The lock is held while the set is written, so a second caller asking for the same name waits
    // for the finished folder. The name alone is the key: asking again with other notes, takes or
    // seconds returns the folder first made under that name.
    const std::scoped_lock lock (madeLock);
    if (const auto found = made.find (name); found != made.end())
        return found->second;

    DemoSampleSet::Options options;
    options.notes = notes;
    options.takesPerLayer = takes;
    options.seconds = seconds;
    juce::String error;
    const auto folder = root / name;
    EXPECT_TRUE (DemoSampleSet::write (folder, options, error)) << error;
    return made[name] = folder;
}

std::vector<PluginBundle> builtPluginBundles()
{
    return { { "LV2", VORLUNE_LV2_BUNDLE }, { "VST3", VORLUNE_VST3_BUNDLE } };
}

namespace
{
std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    // Any name other than "LV2" gets the VST3 format.
    if (name == "LV2")
        return std::make_unique<juce::LV2PluginFormat>();
    return std::make_unique<juce::VST3PluginFormat>();
}

/** Where, in the text of an LV2 state, the plugin's own state string lies. */
juce::Range<int> stateStringIn (const juce::String& turtle)
{
    const auto key = turtle.indexOf ("StateString");
    if (key < 0)
        return {};
    // The range covers the text between the first pair of quotes after the key, without the
    // quotes. In StateString "AB" the quotes are at 12 and 15, which gives 13 to 15. A missing
    // key, a missing quote and an empty string all give an empty range, so callers cannot tell
    // them apart.
    const auto open = turtle.indexOfChar (key, '"');
    const auto close = open >= 0 ? turtle.indexOfChar (open + 1, '"') : -1;
    return close > open ? juce::Range<int> (open + 1, close) : juce::Range<int>();
}
} // namespace

bool isLv2 (juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const PluginBundle& bundle, double sampleRate, int blockSize)
{
    auto format = makeFormat (bundle.format);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle.path);
    EXPECT_EQ (found.size(), 1) << bundle.format << " bundle " << bundle.path;
    // Only an empty result stops here. With several types found the expectation has failed, but
    // the first one is still loaded.
    if (found.isEmpty())
        return nullptr;

    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the released format.
    formats.addFormat (format.release());
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return nullptr;

    // The bus layout has to be settled before prepareToPlay, because the plugin sets itself up for
    // the layout it has at that moment.
    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    return plugin;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // The first match wins. Names are asked for with a limit of 64 characters, so a longer one may
    // come back cut and not match.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

std::vector<float> renderPerformance (juce::AudioPluginInstance& plugin, const std::vector<TimedNote>& notes,
                                      juce::int64 frames, int blockSize, const std::function<void (juce::int64)>& beforeBlock)
{
    std::vector<TimedMessage> messages;
    // Only note-ons on channel 1 are sent, so a note rings until the plugin itself ends it. The
    // cast to uint8 picks the noteOn overload that takes 0 to 127 rather than the one that takes a
    // float from 0 to 1.
    for (const auto& note : notes)
        messages.push_back ({ note.frame, juce::MidiMessage::noteOn (1, note.note, (juce::uint8) note.velocity) });
    return renderMessages (plugin, messages, frames, blockSize, beforeBlock);
}

std::vector<float> renderMessages (juce::AudioPluginInstance& plugin, const std::vector<TimedMessage>& messages,
                                   juce::int64 frames, int blockSize, const std::function<void (juce::int64)>& beforeBlock)
{
    // At least two channels, because channels 0 and 1 are both read below whatever the plugin's
    // layout.
    const auto channels = juce::jmax (2, plugin.getTotalNumOutputChannels());
    std::vector<float> left, right;
    left.reserve ((size_t) frames);
    right.reserve ((size_t) frames);

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    // Runs on across the blocks, so each message is sent at most once. This relies on the messages
    // being sorted by frame: one with a later frame holds back those listed after it.
    size_t next = 0;

    for (juce::int64 start = 0; start < frames; start += blockSize)
    {
        // The last block may be short: 1000 frames in blocks of 512 are rendered as 512 and 488.
        const auto length = (int) juce::jmin ((juce::int64) blockSize, frames - start);
        if (beforeBlock != nullptr)
            beforeBlock (start);

        midi.clear();
        // A block takes the frames from start up to, but not including, start + length. With
        // blocks of 512, frame 600 falls in the second one at offset 88. A message whose frame has
        // already passed is placed at offset 0, and one at or beyond the end of the render is
        // never sent.
        for (; next < messages.size() && messages[next].frame < start + length; ++next)
            midi.addEvent (messages[next].message, (int) juce::jmax ((juce::int64) 0, messages[next].frame - start));

        // The last argument keeps the memory already allocated when the final block shrinks. The
        // clear is needed because the buffer still holds the previous block's output, which the
        // plugin would otherwise receive as input.
        block.setSize (channels, length, false, false, true);
        block.clear();
        {
            // As JUCE's own players do: whoever must not run alongside a block takes this lock.
            const juce::ScopedLock processing (plugin.getCallbackLock());
            plugin.processBlock (block, midi);
        }
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + length);
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + length);
    }

    // With n frames rendered, frame i of the right channel ends up at index n + i.
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

bool loadSampleFolder (juce::AudioPluginInstance& plugin, const juce::File& folder, double sampleRate, int blockSize, int probeNote)
{
    auto document = parseVorluneState (getVorluneState (plugin));
    if (document == nullptr)
        return false;
    // Only this attribute changes; the rest of the document goes back as the plugin gave it.
    document->setAttribute ("sampleFolder", folder.getFullPathName());
    setVorluneState (plugin, writeVorluneState (*document));
    return waitForSamples (plugin, sampleRate, blockSize, probeNote);
}

bool waitForSamples (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, int probeNote)
{
    // Hits are dropped while the folder decodes: probe until one sounds.
    const auto started = juce::Time::getMillisecondCounter();
    const auto deadline = started + 120000;
    bool sounded = false;
    while (!sounded && juce::Time::getMillisecondCounter() < deadline)
    {
        // Each try plays one hit at frame 0 and renders four blocks. Any value other than exact
        // zero counts as sounding, so the plugin must be silent before the hit: a voice still
        // ringing from earlier would end the wait too soon.
        const auto probe = renderPerformance (plugin, { { 0, probeNote, 100 } }, blockSize * 4, blockSize);
        for (const auto value : probe)
            sounded = sounded || value != 0.0f;
        if (!sounded)
            juce::Thread::sleep (20);
    }
    if (!sounded)
        return false;

    // Counted from the first probe and taken before the release below, so it covers the load
    // alone. A load of 300 ms makes the LV2 wait below 2 * 300 + 500 = 1100 ms.
    const auto loadMilliseconds = (int) (juce::Time::getMillisecondCounter() - started);

    // Releasing stops the probe's voice and drops the effects; the new prepare then starts them,
    // and the detune sequence, as a first one does.
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, blockSize);

    // JUCE's LV2 host makes a new instance of the plugin at every prepare (as REAPER does) and
    // hands it the old one's state, so the folder loads once more, in the background, where no
    // probe may follow it without leaving a trace. The same folder loaded a moment ago: twice
    // that time, and then some, is enough (a render of a half-loaded set would not match anyway).
    if (isLv2 (plugin))
        juce::Thread::sleep (2 * loadMilliseconds + 500);
    return true;
}

juce::MemoryBlock getVorluneState (juce::AudioPluginInstance& plugin)
{
    // When the wrapper lacks the expected entry the result stays an empty block, which
    // parseVorluneState turns into null.
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    juce::MemoryBlock vorluneState;

    if (isLv2 (plugin))
    {
        const auto turtle = hostState.toString();
        const auto range = stateStringIn (turtle);
        // This is JUCE's own base64 form, which starts with the byte count and a dot. Standard
        // base64 text does not decode here.
        if (!range.isEmpty())
            vorluneState.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd()));
    }
    else if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (const auto* component = xml->getChildByName ("IComponent"))
            vorluneState.fromBase64Encoding (component->getAllSubText());
    }

    return vorluneState;
}

juce::String withoutLv2SampleFolder (const juce::String& turtle)
{
    // "<...:SampleFolder> <file:///...>", with the ";" that joins it to the state string.
    const auto key = turtle.indexOf (":SampleFolder>");
    if (key < 0)
        return turtle;
    // The marker is 14 characters long, so key + 14 is just past it. The cut runs from the "<"
    // that opens the property's name to the ">" that closes its value.
    const auto start = turtle.substring (0, key).lastIndexOfChar ('<');
    const auto valueEnd = turtle.indexOfChar (turtle.indexOfChar (key + 14, '<'), '>');
    if (start < 0 || valueEnd < 0)
        return turtle;

    // Exactly one separator goes with the pair, or the Turtle would no longer parse. In "A ; F ;
    // B" the ";" before F is dropped and the one after it still joins A to B. When F comes first
    // there is none before it, so the one after it is removed instead.
    const auto before = turtle.substring (0, start).trimEnd();
    const auto after = turtle.substring (valueEnd + 1).trimStart();
    if (before.endsWithChar (';'))
        return before.dropLastCharacters (1) + "\n" + after;
    return before + "\n" + (after.startsWithChar (';') ? after.substring (1) : after);
}

juce::MemoryBlock hostStateWithLv2String (juce::AudioPluginInstance& plugin, const juce::String& stateString)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // The folder is removed before the state string is looked up, because the removal shifts the
    // positions of what follows.
    auto turtle = withoutLv2SampleFolder (hostState.toString());
    const auto range = stateStringIn (turtle);
    EXPECT_FALSE (range.isEmpty()) << "no plugin state in the LV2 state";
    // The new text may have any length and goes in as it stands, without escaping, so a quote
    // within it would end the string early.
    turtle = turtle.replaceSection (range.getStart(), range.getLength(), stateString);
    return { turtle.toRawUTF8(), turtle.getNumBytesAsUTF8() };
}

juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& vorluneState)
{
    if (isLv2 (plugin))
        return hostStateWithLv2String (plugin, vorluneState.toBase64Encoding());

    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    EXPECT_NE (xml, nullptr);
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    EXPECT_NE (component, nullptr);
    if (component == nullptr)
        return {};
    // The old text must go first: added text becomes a further child element, and a reader joining
    // all the text would get both states run together.
    component->deleteAllTextElements();
    component->addTextElement (vorluneState.toBase64Encoding());
    juce::MemoryBlock newHostState;
    juce::AudioProcessor::copyXmlToBinary (*xml, newHostState);
    return newHostState;
}

void setVorluneState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& vorluneState)
{
    const auto hostState = hostStateWith (plugin, vorluneState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

namespace
{
/** Runs the function with the VST3 side of the instance, if it has one. */
void withVst3Client (juce::AudioPluginInstance& plugin, std::function<void (const juce::ExtensionsVisitor::VST3Client&)> function)
{
    // For an instance that is not VST3 the visitor's method is not called, so the function never
    // runs and callers keep the value they started with. Otherwise it runs before getExtensions
    // returns, which is why the callers' lambdas can capture locals by reference.
    struct Visitor final : juce::ExtensionsVisitor
    {
        std::function<void (const VST3Client&)> function;
        void visitVST3Client (const VST3Client& client) override { function (client); }
    } visitor;
    visitor.function = std::move (function);
    plugin.getExtensions (visitor);
}

// A .vstpreset file: "VST3", a version, the class ID in 32 characters and the chunk list's
// offset (48 bytes in all), the chunks, then the list: "List", a count, and for each chunk
// its ID, offset and size.
constexpr size_t presetHeaderBytes = 48;
} // namespace

juce::MemoryBlock getVst3Preset (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock preset;
    withVst3Client (plugin, [&preset] (const auto& client)
                    { preset = client.getPreset(); });
    return preset;
}

juce::MemoryBlock vst3PresetWith (const juce::MemoryBlock& pluginsPreset, const juce::MemoryBlock& componentState,
                                  std::optional<juce::int64> claimedSize)
{
    EXPECT_GE (pluginsPreset.getSize(), presetHeaderBytes);
    if (pluginsPreset.getSize() < presetHeaderBytes)
        return {};

    juce::MemoryOutputStream out;
    out.write (pluginsPreset.getData(), presetHeaderBytes - 8); // "VST3", version, class ID
    // The list follows the component state directly: a state of 100 bytes puts it at 148. JUCE
    // writes these integers in little-endian order, as the preset format needs.
    out.writeInt64 ((juce::int64) (presetHeaderBytes + componentState.getSize()));
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    // The list names a single chunk, so anything else the plugin's own preset held is left out.
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 ((juce::int64) presetHeaderBytes);
    // A claimed size changes this entry only. The list's offset above still follows the real size,
    // so the list can be found even when the entry is false.
    out.writeInt64 (claimedSize.value_or ((juce::int64) componentState.getSize()));
    return out.getMemoryBlock();
}

bool setVst3Preset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
{
    bool loaded = false;
    withVst3Client (plugin, [&] (const auto& client)
                    { loaded = client.setPreset (preset); });
    return loaded;
}

void* getVst3Component (juce::AudioPluginInstance& plugin)
{
    // No reference is added to the component, so the pointer must not be used once the plugin
    // instance is gone.
    void* component = nullptr;
    withVst3Client (plugin, [&component] (const auto& client)
                    { component = client.getIComponentPtr(); });
    return component;
}

std::unique_ptr<juce::XmlElement> parseVorluneState (const juce::MemoryBlock& vorluneState)
{
    // Null unless the bytes start with the header that copyXmlToBinary writes. The text length is
    // stored in that header, so bytes after the document are ignored.
    return juce::AudioProcessor::getXmlFromBinary (vorluneState.getData(), (int) vorluneState.getSize());
}

juce::MemoryBlock writeVorluneState (const juce::XmlElement& document)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (document, bytes);
    return bytes;
}

bool sameSamples (const std::vector<float>& a, const std::vector<float>& b, juce::String& firstDifference)
{
    // Checking the lengths first keeps the loop below within both vectors. The difference text is
    // left untouched when the renders match.
    if (a.size() != b.size())
    {
        firstDifference = "lengths " + juce::String ((juce::int64) a.size()) + " and " + juce::String ((juce::int64) b.size());
        return false;
    }

    for (size_t i = 0; i < a.size(); ++i)
    {
        // The comparison is exact, with no tolerance. NaN is unequal even to itself, so two NaNs
        // at the same place are accepted explicitly.
        if (a[i] != b[i] && !(std::isnan (a[i]) && std::isnan (b[i])))
        {
            // The index counts through both channels: in a render of 1000 frames, sample 1500 is
            // frame 500 of the right channel.
            firstDifference = "sample " + juce::String ((juce::int64) i) + ": " + juce::String (a[i], 9) + " against " + juce::String (b[i], 9);
            return false;
        }
    }
    return true;
}
} // namespace testsupport
