// A helper for the tests that run the plugins in Linux hosts (jalv, Ardour):
//
//   vorlune-plugin-test-tool lv2-state DIR FOLDER [DAMAGE]
//                                                    writes an LV2 state folder (manifest.ttl,
//                                                    state.ttl) that gives the plugin FOLDER, or
//                                                    a damaged one (DAMAGE: negative-length,
//                                                    overflowing-length, nested, foreign,
//                                                    wrong-type)
//   vorlune-plugin-test-tool notes WAV [THRESHOLD]    prints each hit found in a recording: its
//                                                    start in seconds, its strongest frequency and
//                                                    its peak in dBFS over its first quarter second
//   vorlune-plugin-test-tool finite WAV               exits 0 when every sample of a recording is
//                                                    finite (a float WAV can hold NaN), else 1
//   vorlune-plugin-test-tool ardour-fault WAV         exits 0 when a recording bears the mark of
//                                                    Ardour 7.3's broken export (below), else 1
//
// Both speak the plugin's own formats: the Vorlune state document inside JUCE's binary XML,
// carried as the LV2 state string JUCE's LV2 wrapper reads.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <iostream>
#include <memory>

namespace
{
constexpr const char* pluginUri = VORLUNE_LV2_URI;

/** The state string of a state giving the plugin the folder, or damaged as a session file
    may be: a length before the string's dot that is negative or overflows, a document nested
    100,000 deep, foreign elements and attributes around every parameter as NaN. Empty for a
    damage it does not know. */
juce::String stateString (const juce::File& sampleFolder, const juce::String& damage)
{
    juce::XmlElement document ("VorluneState");
    document.setAttribute ("stateVersion", 1);
    document.setAttribute ("sampleFolder", sampleFolder.getFullPathName());
    auto* parameters = document.createNewChildElement ("Parameters");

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

int writeLv2State (const juce::File& directory, const juce::File& sampleFolder, const juce::String& damage)
{
    const auto text = stateString (sampleFolder, damage);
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
    const auto rate = reader->sampleRate;

    constexpr int order = 14; // 16384 points: 3 Hz apart at 48 kHz
    constexpr int size = 1 << order;
    constexpr int hop = 256;
    juce::dsp::FFT fft (order);
    std::vector<float> spectrum ((size_t) size * 2);

    // An onset: a hop whose level is well above that of the hops just before it.
    auto level = [&] (int start)
    {
        float peak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = juce::jmax (peak, audio.getMagnitude (c, start, juce::jmin (hop, frames - start)));
        return peak;
    };

    float before = 0.0f;
    for (int start = 0; start + size < frames; start += hop)
    {
        const auto now = level (start);
        if (now > threshold && now > 3.0f * before)
        {
            std::fill (spectrum.begin(), spectrum.end(), 0.0f);
            for (int i = 0; i < size; ++i)
            {
                const auto window = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size);
                float sum = 0.0f;
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    sum += audio.getSample (c, start + i);
                spectrum[(size_t) i] = window * sum;
            }
            fft.performFrequencyOnlyForwardTransform (spectrum.data());

            int best = 1;
            for (int bin = 2; bin < size / 2; ++bin)
                if (spectrum[(size_t) bin] > spectrum[(size_t) best])
                    best = bin;

            const auto hitLength = (int) (0.25 * rate); // one hit, one line
            float peak = 0.0f;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                peak = juce::jmax (peak, audio.getMagnitude (c, start, juce::jmin (hitLength, frames - start)));

            // Between bins: the peak of the parabola through the strongest bin and its two
            // neighbours. Bins lie 2 % apart at D3, as wide as the tests' tolerance, so a hit
            // detuned by a few cents could otherwise land a whole bin away.
            auto frequency = best * rate / size;
            if (best + 1 < size / 2)
            {
                const auto left = spectrum[(size_t) best - 1], centre = spectrum[(size_t) best], right = spectrum[(size_t) best + 1];
                const auto curvature = left - 2.0f * centre + right;
                if (curvature < 0.0f)
                    frequency = (best + 0.5 * (left - right) / curvature) * rate / size;
            }

            std::cout << juce::String (start / rate, 3) << " " << juce::String (frequency, 1) << " "
                      << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << "\n";
            start += hitLength;
            before = level (start);
            continue;
        }
        before = juce::jmax (now, before * 0.9f);
    }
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
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);

    if ((args.size() == 3 || args.size() == 4) && args[0] == "lv2-state")
        return writeLv2State (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
                              juce::File::getCurrentWorkingDirectory().getChildFile (args[2]), args[3]);

    if ((args.size() == 2 || args.size() == 3) && args[0] == "notes")
        return printNotes (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]), args.size() == 3 ? args[2].getFloatValue() : 0.01f);

    if (args.size() == 2 && args[0] == "finite")
        return checkFinite (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    if (args.size() == 2 && args[0] == "ardour-fault")
        return findArdourExportFault (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    std::cerr << "usage: vorlune-plugin-test-tool lv2-state DIR FOLDER [DAMAGE] | notes WAV [THRESHOLD] | finite WAV | ardour-fault WAV\n";
    return 2;
}
