#pragma once

// Standard MIDI files written byte by byte, for the render tests and the MIDI fuzz target:
// every construct a reader must handle (running status, system exclusive, meta events, SMPTE
// time, RIFF wrapping), and files built to cost a careless reader quadratic time.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace midifile
{
using Bytes = std::vector<std::uint8_t>;

/** One track's events, each written after its time step. */
class Track
{
public:
    /** A channel message; with runningStatus its status byte is left out (the caller makes
        sure the previous event had the same status). */
    Track& message (std::uint32_t delta, std::initializer_list<std::uint8_t> bytes, bool runningStatus = false)
    {
        timeStep (delta);
        auto it = bytes.begin();
        if (runningStatus)
            ++it;
        for (; it != bytes.end(); ++it)
            data.push_back (*it);
        return *this;
    }

    Track& noteOn (std::uint32_t delta, int note, int velocity, int channel = 0, bool runningStatus = false)
    {
        return message (delta, { (std::uint8_t) (0x90 | channel), (std::uint8_t) note, (std::uint8_t) velocity }, runningStatus);
    }

    Track& meta (std::uint32_t delta, std::uint8_t type, const Bytes& body)
    {
        timeStep (delta);
        data.push_back (0xff);
        data.push_back (type);
        variableLength ((std::uint32_t) body.size());
        data.insert (data.end(), body.begin(), body.end());
        return *this;
    }

    Track& tempo (std::uint32_t delta, std::uint32_t microsecondsPerQuarter)
    {
        return meta (delta, 0x51, { (std::uint8_t) (microsecondsPerQuarter >> 16), (std::uint8_t) (microsecondsPerQuarter >> 8), (std::uint8_t) microsecondsPerQuarter });
    }

    Track& timeSignature (std::uint32_t delta, int numerator, int denominatorPower)
    {
        return meta (delta, 0x58, { (std::uint8_t) numerator, (std::uint8_t) denominatorPower, 24, 8 });
    }

    Track& sysex (std::uint32_t delta, const Bytes& body, std::uint8_t status = 0xf0)
    {
        timeStep (delta);
        data.push_back (status);
        variableLength ((std::uint32_t) body.size());
        data.insert (data.end(), body.begin(), body.end());
        return *this;
    }

    Track& endOfTrack (std::uint32_t delta = 0) { return meta (delta, 0x2f, {}); }

    void timeStep (std::uint32_t delta) { variableLength (delta); }

    void variableLength (std::uint32_t value)
    {
        std::uint8_t groups[5];
        int n = 0;
        do
        {
            groups[n++] = (std::uint8_t) (value & 0x7f);
            value >>= 7;
        } while (value != 0);
        while (n-- > 0)
            data.push_back ((std::uint8_t) (groups[n] | (n > 0 ? 0x80 : 0)));
    }

    Bytes data;
};

inline void bigEndian (Bytes& out, std::uint32_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

inline void chunk (Bytes& out, const char* type, const Bytes& body)
{
    out.insert (out.end(), type, type + 4);
    bigEndian (out, (std::uint32_t) body.size(), 4);
    out.insert (out.end(), body.begin(), body.end());
}

/** A whole file: the header, then one track chunk per track. division is the header's word
    (ticks per quarter, or an SMPTE word such as 0xe728). */
inline Bytes file (int type, std::uint16_t division, const std::vector<Track>& tracks)
{
    Bytes header;
    bigEndian (header, (std::uint32_t) type, 2);
    bigEndian (header, (std::uint32_t) tracks.size(), 2);
    bigEndian (header, division, 2);

    Bytes out;
    chunk (out, "MThd", header);
    for (const auto& t : tracks)
        chunk (out, "MTrk", t.data);
    return out;
}

/** n note-ons at one tick, in running status: a reader or a MIDI buffer that looks for each
    event's place from the start spends n^2/2 steps on it. */
inline Bytes manyEventsAtOneTick (int n)
{
    Track track;
    track.noteOn (0, 50, 30);
    for (int i = 1; i < n; ++i)
        track.noteOn (0, 50, 30, 0, true);
    track.endOfTrack();
    return file (0, 480, { track });
}

/** n tempo changes one tick apart, a note every thousand ticks, at 30000 ticks per quarter
    note (a few seconds in all): converting each event's time by walking the tempo changes
    from the start costs n^2/2 steps. */
inline Bytes manyTempoChanges (int n)
{
    Track track;
    for (int i = 0; i < n; ++i)
    {
        track.tempo (i == 0 ? 0 : 1, 400000u + (std::uint32_t) (i % 1000));
        if (i % 1000 == 0)
            track.noteOn (0, 50, 30);
    }
    track.endOfTrack();
    return file (0, 30000, { track });
}

inline bool write (const juce::File& target, const Bytes& bytes)
{
    target.getParentDirectory().createDirectory();
    return target.replaceWithData (bytes.data(), bytes.size());
}
} // namespace midifile
