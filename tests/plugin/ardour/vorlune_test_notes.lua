ardour {
	["type"]    = "dsp",
	name        = "Vorlune Test Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Vorlune",
	description = [[Plays a fixed pattern of notes at fixed places of the timeline while the transport rolls, then All Sound Off, so that every export of the same range holds the same notes and the same silence at its end. MIDI from the track's input passes through.]]
}

-- Seconds from the session's start and the note: D3 and D4 twice, a second apart; then All Sound
-- Off while the last one still rings. Keep in step with the checks in ardour.sh.
local hits = { { 0.5, 50 }, { 1.5, 62 }, { 2.5, 50 }, { 3.5, 62 } }
local velocity = 100
local held = 0.25 -- seconds from note-on to note-off
local sound_off = 4.0

local rate = 48000

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (sample_rate)
	rate = sample_rate
end

function dsp_run (_, _, n_samples)
	local count = 0
	local function send (offset, data)
		count = count + 1
		midiout[count] = { ["time"] = offset, ["data"] = data }
	end

	for _, event in pairs (midiin) do
		send (event["time"], event["data"])
	end

	if not Session:transport_rolling () then
		return
	end

	-- Event times count from 1, the cycle's first sample.
	local first = Session:transport_sample ()
	for _, hit in ipairs (hits) do
		local on = math.floor (hit[1] * rate)
		local off = on + math.floor (held * rate)
		if on >= first and on < first + n_samples then
			send (on - first + 1, { 0x90, hit[2], velocity })
		end
		if off >= first and off < first + n_samples then
			send (off - first + 1, { 0x80, hit[2], 0 })
		end
	end

	local silence = math.floor (sound_off * rate)
	if silence >= first and silence < first + n_samples then
		send (silence - first + 1, { 0xb0, 120, 0 })
	end
end
