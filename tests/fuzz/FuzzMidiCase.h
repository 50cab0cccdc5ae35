#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

/** One run of the MIDI fuzzer, shared by the libFuzzer target and the regression tests: the
    input bytes are a MIDI file as vorlune-render reads it.

    The bytes are read (MidiPerformance::loadFromBytes); a file that is read must make a sound
    time line (events in time order, finite times, channel messages of their proper lengths,
    the note-on count right). It is then rendered through the instrument with a one-sample kit
    for up to maxBlocks blocks, in the timing the input's length picks, and every frame must be
    finite. A refused file must say why and hold nothing. */
namespace fuzzmidi
{
constexpr int maxBlocks = 8;
constexpr int blockSize = 512;

struct Outcome
{
    std::string failure; // empty when every expectation held, otherwise what broke
    bool read = false;   // the bytes were read as a MIDI file
    int blocksRendered = 0;
};

/** Writes the kit the renders play (a short tone for note 50, D3) into the folder. */
bool writeKit (const juce::File& folder);

Outcome run (const std::uint8_t* data, std::size_t size, const juce::File& kitFolder);
} // namespace fuzzmidi
