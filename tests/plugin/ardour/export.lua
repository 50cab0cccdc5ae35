-- A later process: the reopened session's notes exported again, once the plugin sounds.
dofile (os.getenv ("VORLUNE_ARDOUR_SCRIPTS") .. "/common.lua")

if not load_session (vorlune.env ("VORLUNE_SESSION_DIR"), vorlune.env ("VORLUNE_SESSION_NAME")) then
	vorlune.fail ("Ardour could not open the saved session")
end
vorlune.wait_until_sounding (60)
vorlune.export (vorlune.env ("VORLUNE_EXPORT"))
vorlune.done_and_wait ()
