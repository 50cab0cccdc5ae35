-- What the Ardour session scripts share. ardour.sh runs each script in its own ardour7-lua
-- process and passes everything through the environment:
--   VORLUNE_SESSION_DIR, VORLUNE_SESSION_NAME   the session
--   VORLUNE_FORMAT                              lv2 or vst3
--   VORLUNE_PLUGIN_ID                           the LV2 URI, or the VST3 plugin's name
--   VORLUNE_PRESET                              the label of the prepared state (a preset)
--   VORLUNE_VOLUME                              the non-default Volume the session keeps
--   VORLUNE_EXPORT                              the WAV file an export writes
--
-- Lines starting with "RESULT " are what ardour.sh reads back; everything else is a log.

vorlune = {}

function vorlune.env (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing environment variable " .. name)
	return value
end

function vorlune.log (text)
	io.stderr:write ("[ardour] " .. text .. "\n")
	io.stderr:flush ()
end

function vorlune.result (key, value)
	io.stdout:write ("RESULT " .. key .. " " .. tostring (value) .. "\n")
	io.stdout:flush ()
end

function vorlune.fail (text)
	vorlune.result ("failed", text)
	error (text)
end

function vorlune.plugin_type ()
	if vorlune.env ("VORLUNE_FORMAT") == "vst3" then
		return ARDOUR.PluginType.VST3
	end
	return ARDOUR.PluginType.LV2
end

vorlune.track_name = "Hand Drum"

-- The session's MIDI track with the plugin.
function vorlune.track ()
	local route = Session:route_by_name (vorlune.track_name)
	if route:isnil () then
		vorlune.fail ("the session has no track " .. vorlune.track_name)
	end
	return route:to_track ()
end

-- The plugin insert named Vorlune on the track, and its plugin.
function vorlune.instrument (track)
	local i = 0
	while true do
		local processor = track:nth_plugin (i)
		if processor:isnil () then
			break
		end
		local insert = processor:to_insert ()
		if insert:plugin (0):name () == "Vorlune" then
			return insert, insert:plugin (0)
		end
		i = i + 1
	end
	vorlune.fail ("the track holds no Vorlune plugin")
end

-- The automation control of a parameter by its name: LV2 names its parameters' controls by the
-- property URI ("...:volume"), VST3 by the parameter's title ("Volume").
function vorlune.control (insert, name)
	local automatable = insert:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		local label = control:name ()
		if label == name or label:lower ():match (":" .. name:lower () .. "$") then
			return control
		end
	end
	vorlune.fail ("the plugin has no parameter " .. name)
end

-- Stops the transport and puts it at the session's start. Ardour drops a request that meets
-- another transport change at the same sample, so one that has not taken effect is made again.
function vorlune.stop_at_start ()
	local started = ARDOUR.LuaAPI.monotonic_time ()
	local requested = nil
	while Session:transport_rolling () or Session:transport_sample () ~= 0 do
		local now = ARDOUR.LuaAPI.monotonic_time ()
		if now - started > 10e6 then
			vorlune.fail ("timed out waiting for the transport to stop at the start")
		end
		if not requested or now - requested > 0.5e6 then
			if Session:transport_rolling () then
				Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
			else
				Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
			end
			requested = now
		end
		ARDOUR.LuaAPI.usleep (10000)
	end
end

-- Rolls the transport from the start in real time until the plugin sounds (the note script
-- plays the first hit half a second in), at most `seconds` long.
-- The plugin loads its sample folder in the background after a state is restored; until it
-- is loaded it is silent, so an export must wait for this.
function vorlune.wait_until_sounding (seconds)
	-- The master bus's meter: what an export records. (A MIDI track's meter counts the MIDI
	-- passing through it as its first channel.)
	local meter = Session:master_out ():peak_meter ()
	local started = ARDOUR.LuaAPI.monotonic_time ()
	local attempts = 0
	while ARDOUR.LuaAPI.monotonic_time () - started < seconds * 1e6 do
		attempts = attempts + 1
		vorlune.stop_at_start ()
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		-- Until the transport has played the hits at 0.5 s and 1.5 s, or the plugin sounds.
		local loudest = -200
		local roll_started = ARDOUR.LuaAPI.monotonic_time ()
		while loudest <= -40 and Session:transport_sample () < 2 * Session:nominal_sample_rate ()
			and ARDOUR.LuaAPI.monotonic_time () - roll_started < 10e6 do
			ARDOUR.LuaAPI.usleep (20000)
			loudest = math.max (loudest, meter:meter_level (0, ARDOUR.MeterType.MeterPeak))
		end
		if loudest > -40 then
			vorlune.stop_at_start ()
			vorlune.log (string.format ("the plugin sounds (peak %.1f dBFS) after %d roll(s)", loudest, attempts))
			return
		end
	end
	vorlune.fail ("the plugin stayed silent for " .. seconds .. " s of playback")
end

-- One export of the session's first five seconds as WAV at the session's rate. Ardour 7.3's
-- export corrupts the heap as its export objects are torn down (see DEVELOPERS.md), so each
-- process exports once and keeps the export object until ardour.sh ends the process.
vorlune.exports = {}

function vorlune.export (path)
	vorlune.stop_at_start ()
	local export = Session:simple_export ()
	vorlune.exports[#vorlune.exports + 1] = export
	local folder, name = path:match ("^(.*)/([^/]+)%.wav$")
	export:set_folder (folder)
	export:set_name (name)
	export:set_range (0, 5 * Session:nominal_sample_rate ())
	if not export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") then -- "WAV @ session-rate"
		vorlune.fail ("Ardour has no WAV export preset")
	end
	if not export:run_export () then
		vorlune.fail ("the export failed")
	end
	vorlune.log ("exported " .. path)
end

-- Tells ardour.sh that everything is written, then waits to be ended from outside.
function vorlune.done_and_wait ()
	vorlune.result ("done", 1)
	while true do
		ARDOUR.LuaAPI.usleep (1000000)
	end
end
