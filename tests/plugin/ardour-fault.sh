# The Ardour tests export again when a file bears Ardour 7.3's broken-export mark, so the tool
# that recognises the mark must know it in both signs it has been seen in, and nothing short of
# it: a file it took for broken would hide a real fault behind a retry.
#
#   ardour-fault.sh TOOL
set -euo pipefail
tool="$1"
source "$(dirname "$0")/hosts-common.sh"
host_skip_unless python3
host_setup ardour-fault

# write WAV CHANNEL VALUE [SPARE]: 5 s of a 16-bit stereo 48 kHz tone whose CHANNEL (0 left,
# 1 right, -1 none) holds VALUE at every 2048th frame, except at frame SPARE.
write() {
    python3 - "$@" << 'PY'
import array, math, sys, wave
path, channel, value = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
spare = int(sys.argv[4]) if len(sys.argv) > 4 else -1
frames = 240000
samples = array.array("h", [0]) * (2 * frames)
for i in range(frames):
    samples[2 * i] = samples[2 * i + 1] = int(12000 * math.sin(2 * math.pi * 146.83 * i / 48000))
if channel >= 0:
    for i in range(2048, frames, 2048):
        if i != spare:
            samples[2 * i + channel] = value
with wave.open(path, "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(48000)
    out.writeframes(samples.tobytes())
PY
}

# name, channel, value, spare frame, expected exit status (0: the mark)
failed=0
while read -r name channel value spare expected; do
    wav="$HOST_ARTIFACTS/$name.wav"
    write "$wav" "$channel" "$value" "$spare"
    status=0
    "$tool" ardour-fault "$wav" > "$HOST_ARTIFACTS/$name.txt" || status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $name: exit status $status, expected $expected ($(cat "$HOST_ARTIFACTS/$name.txt"))" >&2
        failed=1
    fi
done << 'CASES'
clean                -1      0     -1  1
right-negative        1 -32768     -1  0
right-positive        1  32767     -1  0
left-negative         0 -32768     -1  0
one-frame-spared      1 -32768 131072  1
short-of-full-scale   1  30000     -1  1
CASES
[ "$failed" -eq 0 ] || exit 1
echo "the mark is recognised in both signs, and nothing short of it"
