-- A 1 kHz sine through the plug-in on two tracks, one at the defaults and one with the
-- given settings, each with a level probe before and after the plug-in.
-- Arguments: <scripts folder> <session folder> <session name> <Name=value>...

dofile (arg[1] .. "/common.lua")

local function run ()
	if not start_dummy_engine () then return end

	local session = create_session (arg[2], arg[3], 48000)
	if session == nil then fail ("could not create the session in " .. arg[2]); return end
	for _ in ARDOUR.LuaAPI.list_plugins ():iter () do end

	local flat = build_sine_track ("Flat", 2, false, {})
	local shaped = build_sine_track ("Shaped", 2, false, parse_settings (4))
	if flat == nil or shaped == nil then return end

	local probes = { flat.before, flat.after, shaped.before, shaped.after }

	if not measure_while_rolling (probes) then return end

	report ("mean_square", "flat_in", probe_memory (flat.before)[2])
	report ("mean_square", "flat_out", probe_memory (flat.after)[2])
	report ("mean_square", "shaped_in", probe_memory (shaped.before)[2])
	report ("mean_square", "shaped_out", probe_memory (shaped.after)[2])
	print ("DONE")
end

run ()
close_session ()
