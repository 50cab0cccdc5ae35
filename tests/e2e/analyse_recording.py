#!/usr/bin/env python3
"""Checks the sound of an end-to-end run against the moments the test acted.

    analyse_recording.py PREFIX EVENTS SUMMARY

PREFIX is what pace_recording.py wrote; EVENTS has one line per action, "name wall_time",
in order; names starting with "quiet-" must stay silent, "hit-" must sound, "damp-" must end
in silence. Checks:
  - every frame read before the first hit is exactly 0 (nothing sounds before the load);
  - after each hit an onset appears before the next action (and within 2.5 s): the first
    64-frame block whose level jumps well above the level just before the action; its delay
    from the action
    (key press or click to the frame reaching the "sound card") is reported;
  - a hit named ...-centre is louder than the hit of the same zone named ...-edge;
  - a hit named ...-noteNN sounds MIDI note NN: the strongest frequency within two and a half
    semitones of it, found by the peak of a parabola through the strongest of a fine grid of
    Goertzel filters over the hit's first half second, lies within 1.5 % of the note's pitch
    (A4 = 440 Hz; a semitone is 6 %).
  - after each damp, within 1 s, the recording falls exactly silent for at least 0.3 s (the
    test turns the reverb off first); a damp named ...-ringing must have had sound just before
    it. The delay from the action to the silence is reported.
Writes a readable summary and a WAV copy of the recording; exits 1 when a check fails.
"""
import array
import bisect
import math
import struct
import sys

BLOCK = 64
SEARCH_SECONDS = 2.5


def load(prefix):
    with open(prefix + ".format") as f:
        rate, channels, bits = (int(v) for v in f.read().split())
    if bits != 32:
        raise SystemExit("expected 32-bit float frames, got %d bits" % bits)
    samples = array.array("f")
    with open(prefix + ".raw", "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    mono = [max(abs(samples[i + c]) for c in range(channels)) for i in range(0, len(samples) - channels + 1, channels)]
    times, counts = [], []
    with open(prefix + ".times") as f:
        for line in f:
            t, n = line.split()
            times.append(float(t))
            counts.append(int(n))
    return rate, channels, samples, mono, times, counts


def strongest_frequency(signal, rate, expected):
    """The peak frequency near expected (within 2.5 semitones) of a Hann-windowed signal."""
    n = len(signal)
    windowed = [v * (0.5 - 0.5 * math.cos(2.0 * math.pi * i / n)) for i, v in enumerate(signal)]
    low, high = expected * 2 ** (-2.5 / 12), expected * 2 ** (2.5 / 12)
    steps = 60
    grid = [low * (high / low) ** (k / steps) for k in range(steps + 1)]
    powers = []
    for f in grid:
        coefficient = 2.0 * math.cos(2.0 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in windowed:
            s1, s2 = v + coefficient * s1 - s2, s1
        powers.append(s1 * s1 + s2 * s2 - coefficient * s1 * s2)
    best = max(range(len(powers)), key=powers.__getitem__)
    if 0 < best < steps:
        left, centre, right = (math.sqrt(max(p, 0.0)) for p in powers[best - 1:best + 2])
        curvature = left - 2.0 * centre + right
        if curvature < 0:
            offset = 0.5 * (left - right) / curvature
            return grid[best] * (high / low) ** (offset / steps)
    return grid[best]


def write_wav(path, rate, channels, samples):
    data = samples.tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, rate, rate * channels * 4, channels * 4, 32))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def main():
    prefix, events_path, summary_path = sys.argv[1:4]
    rate, channels, samples, mono, times, counts = load(prefix)
    write_wav(prefix + ".wav", rate, channels, samples)

    events = []
    with open(events_path) as f:
        for line in f:
            if line.strip():
                name, t = line.split()
                events.append((name, float(t)))

    def frame_at(t):
        """The last frame read by the time t (frames are read as a device would play them)."""
        i = bisect.bisect_right(times, t)
        return counts[i - 1] if i > 0 else 0

    def time_of(frame):
        """When the frame was read."""
        i = bisect.bisect_left(counts, frame + 1)
        return times[min(i, len(times) - 1)]

    def rms(start, end):
        start, end = max(0, start), min(len(mono), end)
        if end <= start:
            return 0.0
        return math.sqrt(sum(v * v for v in mono[start:end]) / (end - start))

    lines = ["recording: %d frames at %d Hz, %d channels, %.1f s" % (len(mono), rate, channels, len(mono) / rate)]
    failures = []

    if any(not math.isfinite(v) for v in samples):
        failures.append("the recording holds values that are not finite")

    hits = [(n, t) for n, t in events if n.startswith("hit-")]
    if not hits:
        failures.append("no hits in the events")
    else:
        quiet_end = frame_at(hits[0][1])
        loud = [i for i in range(quiet_end) if mono[i] != 0.0]
        if loud:
            failures.append("sound before the first hit after the load: frame %d (%.3f s)" % (loud[0], loud[0] / rate))
        lines.append("silent before the load and its hits: frames 0..%d (%.1f s) all exactly 0: %s"
                     % (quiet_end, quiet_end / rate, "yes" if not loud else "NO"))

    delays = []
    peaks = {}
    for index, (name, t) in enumerate(hits):
        start = frame_at(t)
        # Up to the next action at most, so that its sound never stands in for a missing one.
        end = min(len(mono), start + int(SEARCH_SECONDS * rate))
        if index + 1 < len(hits):
            end = min(end, frame_at(hits[index + 1][1]))
        before = rms(start - rate // 10, start)
        threshold = max(3e-4, 3.0 * before)
        onset = None
        for b in range(start, end, BLOCK):
            if rms(b, b + BLOCK) > threshold:
                onset = b
                break
        if onset is None:
            failures.append("%s: no onset before the next action or within %.1f s" % (name, SEARCH_SECONDS))
            lines.append("%-24s no onset (level before %.5f)" % (name, before))
            continue
        delay = time_of(onset) - t
        delays.append(delay)
        peak = max(mono[onset:onset + rate // 4])
        peaks[name] = peak
        lines.append("%-24s onset at %8.3f s, %6.1f ms after the action, peak %.4f (level before %.5f)"
                     % (name, onset / rate, delay * 1000.0, peak, before))
        if "-note" in name:
            note = int(name.rsplit("-note", 1)[1])
            expected = 440.0 * 2 ** ((note - 69) / 12)
            first = onset + rate // 50
            signal = [samples[i * channels] for i in range(first, min(len(mono), first + rate // 2))]
            found = strongest_frequency(signal, rate, expected)
            lines.append("%-24s sounds %.2f Hz; MIDI note %d is %.2f Hz" % (name, found, note, expected))
            if abs(found / expected - 1.0) > 0.015:
                failures.append("%s sounds %.2f Hz, not MIDI note %d (%.2f Hz)" % (name, found, note, expected))

    for name in list(peaks):
        if name.endswith("-centre"):
            edge = name[: -len("-centre")] + "-edge"
            if edge in peaks:
                ratio = peaks[name] / max(peaks[edge], 1e-9)
                lines.append("%s is %.1f times as loud as %s" % (name, ratio, edge))
                if ratio < 2.0:
                    failures.append("%s not clearly louder than %s (ratio %.2f)" % (name, edge, ratio))

    for name, t in events:
        if not name.startswith("damp-"):
            continue
        start = frame_at(t)
        quiet = int(0.3 * rate)
        silent_from = None
        run = 0
        for i in range(start, min(len(mono), start + int(1.0 * rate) + quiet)):
            run = run + 1 if mono[i] == 0.0 else 0
            if run >= quiet:
                silent_from = i - quiet + 1
                break
        before = rms(start - rate // 10, start)
        if silent_from is None:
            failures.append("%s: no exact silence within 1 s of the damp" % name)
            lines.append("%-24s no silence after it (level before %.5f)" % (name, before))
            continue
        if name.endswith("-ringing") and before < 3e-4:
            failures.append("%s: nothing rang before the damp (level %.5f)" % (name, before))
        lines.append("%-24s silent from %8.3f s, %6.1f ms after the action (level before %.5f)"
                     % (name, silent_from / rate, (time_of(silent_from) - t) * 1000.0, before))

    if delays:
        delays.sort()
        lines.append("action to onset: min %.1f ms, median %.1f ms, max %.1f ms over %d hits"
                     % (delays[0] * 1000, delays[len(delays) // 2] * 1000, delays[-1] * 1000, len(delays)))
    lines += ["FAIL: " + f for f in failures]
    with open(summary_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
