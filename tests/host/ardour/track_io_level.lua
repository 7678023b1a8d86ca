-- A 1 kHz sine through the plug-in at its defaults on tracks of each kind Ardour makes:
-- mono and stereo, with strict I/O on from the start or switched on afterwards, each
-- with a level probe before and after the plug-in. Reports how Ardour set the plug-in
-- up on each track (its channels and its own natural ones) and the levels measured.
-- Arguments: <scripts folder> <session folder> <session name>

dofile (arg[1] .. "/common.lua")

local TRACKS = {
	-- name,             inputs, strict I/O
	{ "Mono strict",     1,      "before" },
	{ "Mono toggled",    1,      "after" },
	{ "Stereo strict",   2,      "before" },
	{ "Stereo",          2,      "off" },
}

local function run ()
	if not start_dummy_engine () then return end

	local session = create_session (arg[2], arg[3], 48000)
	if session == nil then fail ("could not create the session in " .. arg[2]); return end
	for _ in ARDOUR.LuaAPI.list_plugins ():iter () do end

	local chains, probes = {}, {}
	for _, t in ipairs (TRACKS) do
		local chain = build_sine_track (t[1], t[2], t[3], {})
		if chain == nil then return end
		chains[#chains + 1] = chain
		probes[#probes + 1] = chain.before
		probes[#probes + 1] = chain.after
	end

	if not measure_while_rolling (probes) then return end

	for i, t in ipairs (TRACKS) do
		local insert = chains[i].plugin:to_insert ()
		report ("track", t[1], chains[i].track:strict_io () and "strict" or "flexible",
		        insert:input_streams ():n_audio (), insert:output_streams ():n_audio (),
		        insert:natural_input_streams ():n_audio (), insert:natural_output_streams ():n_audio (),
		        probe_memory (chains[i].before)[2], probe_memory (chains[i].after)[2])
	end
	print ("DONE")
end

run ()
close_session ()
