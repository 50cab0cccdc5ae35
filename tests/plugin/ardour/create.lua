-- First process: a new session (48 kHz) with a MIDI track playing the plugin, the note script
-- in front of it, the prepared state (the demo folder) given to the plugin and Volume set to a
-- value that is not its default; then the session is saved and its first five seconds exported.
dofile (os.getenv ("VORLUNE_ARDOUR_SCRIPTS") .. "/common.lua")
dofile (os.getenv ("VORLUNE_ARDOUR_SCRIPTS") .. "/state.lua")

local directory = vorlune.env ("VORLUNE_SESSION_DIR")
local name = vorlune.env ("VORLUNE_SESSION_NAME")
local volume = tonumber (vorlune.env ("VORLUNE_VOLUME"))

if not create_session (directory, name, 48000) then
	vorlune.fail ("Ardour could not create the session")
end
vorlune.result ("rate", Session:nominal_sample_rate ())

local format = vorlune.env ("VORLUNE_FORMAT")

-- The track with the plugin and the note script in front of it.
local function build ()
	local info = ARDOUR.LuaAPI.new_plugin_info (vorlune.env ("VORLUNE_PLUGIN_ID"), vorlune.plugin_type ())
	if info:isnil () then
		vorlune.fail ("Ardour does not know the plugin " .. vorlune.env ("VORLUNE_PLUGIN_ID"))
	end
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	                                       true, info, nil, nil, 1, vorlune.track_name,
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tracks:size () ~= 1 then
		vorlune.fail ("Ardour did not make the MIDI track")
	end
	local track = vorlune.track ()
	vorlune.instrument (track)

	-- The notes come from a script processor in front of the instrument: Lua cannot make an
	-- empty MIDI region to write notes into.
	local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Vorlune Test Notes")
	if notes:isnil () or track:add_processor_by_index (notes, 0, nil, true) ~= 0 then
		vorlune.fail ("the note script could not be put in front of the plugin")
	end
end

-- The prepared state: an LV2 preset bundle, which Ardour lists as it starts.
local function load_lv2_preset ()
	local _, plugin = vorlune.instrument (vorlune.track ())
	local preset = plugin:preset_by_label (vorlune.env ("VORLUNE_PRESET"))
	if not preset or not preset.valid then
		vorlune.fail ("Ardour does not list the prepared state " .. vorlune.env ("VORLUNE_PRESET"))
	end
	if not plugin:load_preset (preset) then
		vorlune.fail ("the prepared state could not be loaded")
	end
end

-- Ardour 7.3 cannot load a VST3 preset into a plugin that reports new parameter values while
-- its state is set (as JUCE's wrapper does): load_preset holds a lock that the plugin's
-- restartComponent call then waits for, forever. So the same state goes into the saved
-- session instead, and the session is opened again.
local function put_vst3_state ()
	local ttl = vorlune_state.read_file (vorlune.env ("VORLUNE_STATE_DIR") .. "/state.ttl")
	local bytes = vorlune_state.decode_juce_base64 (vorlune_state.lv2_state_string (ttl))
	vorlune_state.put_vst3_component_state (directory .. "/" .. name .. ".ardour", bytes)
end

-- Once the plugin sounds (the state is in and its folder loaded), Volume away from its default;
-- the plugin takes it in while it plays, and then the session is saved and exported.
local function set_volume_save_export ()
	local control = vorlune.control (vorlune.instrument (vorlune.track ()), "Volume")
	vorlune.wait_until_sounding (60)
	control:set_value (volume, PBD.GroupControlDisposition.NoGroup)
	vorlune.wait_until_sounding (10)
	vorlune.result ("volume", control:get_value ())

	-- Ardour hands a plugin a new value when the plugin next runs, and saves what the plugin
	-- holds: the session counts as saved once its saved state holds the new Volume. A saved state
	-- that never does fails the test.
	local started = ARDOUR.LuaAPI.monotonic_time ()
	while true do
		if Session:save_state ("", false, false, false, false, false) ~= 0 then
			vorlune.fail ("the session could not be saved")
		end
		local saved = vorlune_state.saved_document (directory, name, format):match ('<PARAM id="volume" value="([^"]*)"')
		if saved and math.abs (tonumber (saved) - volume) < 0.001 then
			break
		end
		if ARDOUR.LuaAPI.monotonic_time () - started > 20e6 then
			vorlune.fail ("the saved state keeps Volume " .. tostring (saved) .. ", not " .. volume)
		end
		vorlune.log ("the saved state holds Volume " .. tostring (saved) .. ": playing on, then saving again")
		vorlune.wait_until_sounding (10)
	end
	vorlune.result ("saved", name)

	vorlune.export (vorlune.env ("VORLUNE_EXPORT"))
end

build ()
if format == "vst3" then
	if Session:save_state ("", false, false, false, false, false) ~= 0 then
		vorlune.fail ("the session could not be saved")
	end
	collectgarbage ()
	close_session ()
	put_vst3_state ()
	if not load_session (directory, name) then
		vorlune.fail ("Ardour could not open the session with the prepared state")
	end
else
	load_lv2_preset ()
end
set_volume_save_export ()
vorlune.done_and_wait ()
