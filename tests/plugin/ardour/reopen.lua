-- Second process: the saved session opened again. The plugin's state must come back whole: the
-- folder, Volume and scale in the state the plugin gives when the session is saved again (as the
-- snapshot "reopened"), and the Volume the first process set as Ardour shows it. Then the
-- session is closed, which must end cleanly.
dofile (os.getenv ("VORLUNE_ARDOUR_SCRIPTS") .. "/common.lua")
dofile (os.getenv ("VORLUNE_ARDOUR_SCRIPTS") .. "/state.lua")

local directory = vorlune.env ("VORLUNE_SESSION_DIR")
local name = vorlune.env ("VORLUNE_SESSION_NAME")

if not load_session (directory, name) then
	vorlune.fail ("Ardour could not open the saved session")
end

-- Every reference to the session's objects lives inside this function: Ardour 7.3 deletes the
-- session in close_session while objects a script still holds stay alive, and their
-- destructors then use the deleted session.
local function check ()
	local track = vorlune.track ()
	local insert = vorlune.instrument (track)
	-- What Ardour shows. It keeps a VST3 parameter's value in the session; an LV2 property's
	-- value lives only in the plugin's own state, and Ardour 7.3's control shows 0 for it
	-- after a reopen, so ardour.sh checks this for VST3 only.
	vorlune.result ("volume", vorlune.control (insert, "Volume"):get_value ())

	if Session:save_state ("reopened", false, false, false, false, false) ~= 0 then
		vorlune.fail ("the reopened session could not be saved")
	end
	local document = vorlune_state.saved_document (directory, "reopened", vorlune.env ("VORLUNE_FORMAT"))
	vorlune.result ("folder", document:match ('sampleFolder="([^"]*)"'))
	vorlune.result ("state-volume", document:match ('<PARAM id="volume" value="([^"]*)"'))
	vorlune.result ("scale-name", document:match ('<Scale name="([^"]*)"'))
	vorlune.result ("scale-notes", document:match ('<Scale [^>]*notes="([^"]*)"'))
end

check ()
collectgarbage ()
close_session ()
vorlune.result ("closed", 1)
