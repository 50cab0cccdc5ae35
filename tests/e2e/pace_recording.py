#!/usr/bin/env python3
"""Plays the part of a sound card for an end-to-end test.

ALSA's `type file` PCM pipes the program's output here as a WAV stream (header, then frames).
Over the `null` PCM nothing paces the program's audio thread, which would then render as fast
as the CPU allows; this script reads the frames at the stream's own rate, so that the pipe
fills and the program runs at the speed of a real device. It keeps what it read:

    PREFIX.raw     the frames as they came (interleaved, as the header says)
    PREFIX.format  "rate channels bits" from the header
    PREFIX.times   one line per read: wall-clock time (seconds) and frames read so far, so a
                   moment of the test can be matched to a frame of the recording
"""
import fcntl
import os
import struct
import sys
import time

F_SETPIPE_SZ = 1031  # Linux: a small pipe buffer keeps the recording close to real time


def read_exactly(fd, count):
    data = b""
    while len(data) < count:
        chunk = os.read(fd, count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_header(fd):
    riff = read_exactly(fd, 12)
    if riff[0:4] != b"RIFF" or riff[8:12] != b"WAVE":
        raise ValueError("not a WAV stream")
    rate = channels = bits = None
    while True:
        chunk_id, size = struct.unpack("<4sI", read_exactly(fd, 8))
        if chunk_id == b"data":
            return rate, channels, bits
        body = read_exactly(fd, size)
        if chunk_id == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])


def main():
    prefix = sys.argv[1]
    fd = sys.stdin.fileno()

    try:
        rate, channels, bits = read_header(fd)
    except (EOFError, ValueError):
        return
    frame_bytes = channels * bits // 8
    with open(prefix + ".format", "w") as f:
        f.write("%d %d %d\n" % (rate, channels, bits))

    raw = open(prefix + ".raw", "wb")
    times = open(prefix + ".times", "w")
    frames = 0
    pending = b""

    def keep(chunk):
        nonlocal frames, pending
        pending += chunk
        whole = len(pending) // frame_bytes * frame_bytes
        if whole:
            raw.write(pending[:whole])
            frames += whole // frame_bytes
            pending = pending[whole:]
            times.write("%.6f %d\n" % (time.time(), frames))

    # The program filled the pipe while this script started. Take that in at once, until the
    # pipe can be made small: a full pipe cannot shrink, and a large one would put a delay of
    # some 0.2 s between the program and this "sound card".
    small = False
    for _ in range(64):
        try:
            fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
            small = True
            break
        except OSError:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            keep(chunk)
    if not small:
        sys.stderr.write("pace_recording: could not make the pipe small; the delays measured include it\n")

    start = time.time()
    start_frames = frames
    while True:
        # Read what a device would have played by now, and a little ahead.
        due = start_frames + int((time.time() - start) * rate) + 256 - frames
        if due <= 0:
            time.sleep(0.002)
            continue
        try:
            chunk = os.read(fd, max(frame_bytes, due * frame_bytes - len(pending)))
        except InterruptedError:
            continue
        if not chunk:
            break
        keep(chunk)
    raw.close()
    times.close()


if __name__ == "__main__":
    main()
