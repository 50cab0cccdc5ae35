// A helper for the tests that run the plugins in Linux hosts (jalv, Ardour):
//
//   vorlune-plugin-test-tool lv2-state DIR FOLDER [SCALE_FILE]
//                                                    writes an LV2 state folder (manifest.ttl,
//                                                    state.ttl) that gives the plugin FOLDER, and
//                                                    the scale the file holds as the session's own
//   vorlune-plugin-test-tool lv2-damaged-state DIR FOLDER DAMAGE
//                                                    the same, damaged as a session file may be
//                                                    (DAMAGE: negative-length, overflowing-length,
//                                                    nested, foreign, wrong-type)
//   vorlune-plugin-test-tool notes WAV [THRESHOLD]    prints each hit found in a recording: its
//                                                    start in seconds, its strongest frequency and
//                                                    its peak in dBFS over its first quarter second
//   vorlune-plugin-test-tool finite WAV               exits 0 when every sample of a recording is
//                                                    finite (a float WAV can hold NaN), else 1
//   vorlune-plugin-test-tool ardour-fault WAV         exits 0 when a recording bears the mark of
//                                                    Ardour 7.3's broken export (below), else 1
//   vorlune-plugin-test-tool silent-after WAV SECONDS prints the peak in dBFS of the tenth of a
//                                                    second before SECONDS and of everything from
//                                                    it on; exits 0 when the sound was there
//                                                    before and is gone after (below)
//
// Both speak the plugin's own formats (it is built with the plugin's own state code): the
// Vorlune state document inside JUCE's binary XML, carried as the LV2 state string JUCE's LV2
// wrapper reads.

#include "NoteFinder.h"
#include "PluginParameters.h"
#include "PluginState.h"
#include "ScaleState.h"
#include "engine/scales/ScaleFile.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <memory>

namespace
{
constexpr const char* pluginUri = VORLUNE_LV2_URI;

/** The state string of a state giving the plugin the folder and, when a scale file is given,
    the scale it holds as the session's own (the plugin's own encoding of it, the Scale parameter
    on its last step); or damaged as a session file may be: a length before the string's dot that
    is negative or overflows, a document nested 100,000 deep, foreign elements and attributes
    around every parameter as NaN. Empty for a damage it does not know or a scale file it cannot
    read. */
juce::String stateString (const juce::File& sampleFolder, const juce::File& scaleFile, const juce::String& damage)
{
    juce::XmlElement document ("VorluneState");
    document.setAttribute ("stateVersion", 1);
    document.setAttribute ("sampleFolder", sampleFolder.getFullPathName());
    auto* parameters = document.createNewChildElement ("Parameters");

    if (scaleFile != juce::File())
    {
        const auto reading = ScaleFile::read (scaleFile);
        if (!reading.ok)
        {
            std::cerr << scaleFile.getFullPathName() << ": " << reading.problem << "\n";
            return {};
        }
        document.setAttribute ("stateVersion", PluginState::currentVersion);
        auto* scale = parameters->createNewChildElement ("PARAM");
        scale->setAttribute ("id", PluginParameters::scaleId);
        scale->setAttribute ("value", PluginParameters::sessionScaleChoice());
        document.addChildElement (ScaleState::toXml (reading.scale).release());
    }

    if (damage == "foreign")
    {
        document.setAttribute ("colour", "red");
        document.createNewChildElement ("Foreign")->createNewChildElement ("PARAM")->setAttribute ("id", "volume");
        for (const auto* id : { "volume", "reverb", "tone", "scale" })
        {
            auto* parameter = parameters->createNewChildElement ("PARAM");
            parameter->setAttribute ("id", id);
            parameter->setAttribute ("value", "nan");
            parameter->setAttribute ("note", "foreign");
        }
    }
    else if (damage.isNotEmpty() && damage != "negative-length" && damage != "overflowing-length" && damage != "nested" && damage != "wrong-type")
        return {};

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (document, state);
    if (damage == "nested")
    {
        // Written as text: JUCE's own XML writer (and destructor) would recurse that deep.
        auto text = document.toString (juce::XmlElement::TextFormat().singleLine()).upToLastOccurrenceOf ("</VorluneState>", false, false);
        text += juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000) + "</VorluneState>";
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        state = out.getMemoryBlock();
    }
    const auto text = state.toBase64Encoding();
    if (damage == "negative-length")
        return "-1." + text.fromFirstOccurrenceOf (".", false, false);
    if (damage == "overflowing-length")
        return "99999999999999999999." + text.fromFirstOccurrenceOf (".", false, false);
    return text;
}

int writeLv2State (const juce::File& directory, const juce::File& sampleFolder, const juce::File& scaleFile, const juce::String& damage)
{
    const auto text = stateString (sampleFolder, scaleFile, damage);
    if (text.isEmpty())
        return 2;
    // A number where the string belongs: lilv hands it over as an integer.
    const auto state = damage == "wrong-type" ? juce::String ("42") : "\"" + text + "\"";

    if (!directory.createDirectory())
        return 1;

    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

    const auto manifestOk = directory.getChildFile ("manifest.ttl")
                                .replaceWithText (prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + pluginUri + "> ;\n\trdfs:seeAlso <state.ttl> .\n");
    const auto stateOk = directory.getChildFile ("state.ttl")
                             .replaceWithText (prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + pluginUri + "> ;\n\tstate:state [\n\t\t<" + pluginUri + ":StateString> " + state + "\n\t] .\n");
    return manifestOk && stateOk ? 0 : 1;
}

int printNotes (const juce::File& recording, float threshold)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (recording.createInputStream().release(), true));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << recording.getFullPathName() << "\n";
        return 1;
    }

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);
    reader->read (&audio, 0, frames, 0, true, true);

    for (const auto& hit : testsupport::findHits (audio, reader->sampleRate, threshold))
        std::cout << juce::String (hit.seconds, 3) << " " << juce::String (hit.frequency, 1) << " "
                  << juce::String (hit.peakDecibels, 2) << "\n";
    return 0;
}
int checkFinite (const juce::File& recording)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (recording.createInputStream().release(), true));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << recording.getFullPathName() << "\n";
        return 2;
    }
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite (audio.getSample (c, i)))
            {
                std::cerr << "channel " << c + 1 << ", frame " << i << ": " << audio.getSample (c, i) << "\n";
                return 1;
            }
    return 0;
}

/** Ardour 7.3 now and then exports a file in which one channel's sample at every 2048th frame
    (frame 2048, 4096, ... to the end; never frame 0) is replaced by full scale, negative in some
    broken files and positive in others, the rest of the file being what it should be. Seen with
    Ardour's own synth in a session without any Vorlune plugin as well, so it is Ardour's: a test
    may export again when it sees it. */
int findArdourExportFault (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return 2;

    constexpr int stride = 2048;
    const auto frames = (int) reader->lengthInSamples;
    if (frames <= 2 * stride)
        return 1;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);
    reader->read (&audio, 0, frames, 0, true, true);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        // One sign throughout: what lands in those frames is the same garbage each time.
        const auto first = audio.getSample (channel, stride);
        bool everyOne = std::abs (first) >= 0.9999f;
        for (int frame = 2 * stride; frame < frames && everyOne; frame += stride)
            everyOne = audio.getSample (channel, frame) == first;

        if (everyOne)
        {
            std::cout << "channel " << channel + 1 << ": " << (first < 0.0f ? "negative" : "positive")
                      << " full scale at every " << stride << "th frame (Ardour's broken export)\n";
            return 0;
        }
    }
    return 1;
}
/** A recording falls silent at a moment: loud (above -40 dBFS) in the tenth of a second before
    it, and from it on no louder than the dither of a 16-bit export (below -60 dBFS). */
int checkSilentAfter (const juce::File& file, double seconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return 2;

    const auto frames = (int) reader->lengthInSamples;
    const auto at = (int) (seconds * reader->sampleRate);
    const auto before = juce::jmax (0, at - (int) (0.1 * reader->sampleRate));
    if (at >= frames)
        return 2;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);
    reader->read (&audio, 0, frames, 0, true, true);
    const auto peakOf = [&] (int start, int length)
    {
        float peak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = juce::jmax (peak, audio.getMagnitude (c, start, length));
        return juce::Decibels::gainToDecibels (peak, -200.0f);
    };

    const auto loudBefore = peakOf (before, at - before);
    const auto loudAfter = peakOf (at, frames - at);
    std::cout << "peak before " << juce::String (seconds, 3) << " s: " << juce::String (loudBefore, 1) << " dBFS, from it on: "
              << juce::String (loudAfter, 1) << " dBFS\n";
    return loudBefore > -40.0f && loudAfter < -60.0f ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);

    if ((args.size() == 3 || args.size() == 4) && args[0] == "lv2-state")
        return writeLv2State (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
                              juce::File::getCurrentWorkingDirectory().getChildFile (args[2]),
                              args.size() == 4 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[3]) : juce::File(), {});

    if (args.size() == 4 && args[0] == "lv2-damaged-state")
        return writeLv2State (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
                              juce::File::getCurrentWorkingDirectory().getChildFile (args[2]), {}, args[3]);

    if ((args.size() == 2 || args.size() == 3) && args[0] == "notes")
        return printNotes (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]), args.size() == 3 ? args[2].getFloatValue() : 0.01f);

    if (args.size() == 2 && args[0] == "finite")
        return checkFinite (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    if (args.size() == 2 && args[0] == "ardour-fault")
        return findArdourExportFault (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    if (args.size() == 3 && args[0] == "silent-after")
        return checkSilentAfter (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]), args[2].getDoubleValue());

    std::cerr << "usage: vorlune-plugin-test-tool lv2-state DIR FOLDER [SCALE_FILE] | lv2-damaged-state DIR FOLDER DAMAGE | notes WAV [THRESHOLD] | finite WAV | ardour-fault WAV | silent-after WAV SECONDS\n";
    return 2;
}
