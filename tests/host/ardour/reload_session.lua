-- Second run: the saved session loaded again, the plug-in's values read back, and the
-- session saved once more so that the driver can see what the plug-in restored.
-- Arguments: <scripts folder> <session folder> <session name> <Name=value>...

dofile (arg[1] .. "/common.lua")

local function run ()
	if not start_dummy_engine () then return end

	local session = load_session (arg[2], arg[3])
	if session == nil then fail ("could not load the session " .. arg[3] .. " from " .. arg[2]); return end

	local route = Session:route_by_name (TRACK_NAME)
	if route:isnil () then fail ("the track " .. TRACK_NAME .. " is missing"); return end
	local plugin = find_plugin (route)
	if plugin == nil then fail ("the plug-in is missing from the track"); return end

	for _, s in ipairs (parse_settings (4)) do
		local j = parameter_index (plugin, s.name)
		if j == nil then
			fail ("no parameter labelled " .. s.name)
		else
			report ("reloaded", s.name, (ARDOUR.LuaAPI.get_processor_param (plugin, j)))
		end
	end

	-- The plug-in runs once more before it is asked for its state again.
	roll_save_and_finish (4800)
end

run ()
close_session ()
