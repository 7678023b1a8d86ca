-- A 1 kHz sine through the plug-in on two tracks, one at the defaults and one with the
-- given settings, each with a level probe before and after the plug-in.
-- Arguments: <scripts folder> <session folder> <session name> <Name=value>...

dofile (arg[1] .. "/common.lua")

local PROBE = "Vantro500 Level Probe"
local GENERATOR = "SinGen" -- Ardour's own Lua sine generator

local function add (track, processor, index, what)
	if processor:isnil () then fail ("could not create " .. what); return false end
	if track:add_processor_by_index (processor, index, nil, true) ~= 0 then fail ("could not insert " .. what); return false end
	return true
end

-- generator -> probe -> plug-in -> probe, in front of the fader
local function build_track (name, settings)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then fail ("could not add the track " .. name); return nil end
	local track = tracks:front ()

	local chain = {
		generator = ARDOUR.LuaAPI.new_luaproc (Session, GENERATOR),
		before = ARDOUR.LuaAPI.new_luaproc (Session, PROBE),
		plugin = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN_NAME, ARDOUR.PluginType.VST3, ""),
		after = ARDOUR.LuaAPI.new_luaproc (Session, PROBE),
	}
	if not (add (track, chain.generator, 0, GENERATOR) and add (track, chain.before, 1, PROBE)
	        and add (track, chain.plugin, 2, PLUGIN_NAME) and add (track, chain.after, 3, PROBE)) then
		return nil
	end

	-- SinGen's controls are in its own units: frequency in Hz, gain in dB.
	ARDOUR.LuaAPI.set_processor_param (chain.generator, 0, 1000)
	ARDOUR.LuaAPI.set_processor_param (chain.generator, 1, -18)

	if not apply_settings (chain.plugin, settings) then return nil end
	return chain
end

local function probe_memory (probe)
	return probe:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
end

local function run ()
	if not start_dummy_engine () then return end

	local session = create_session (arg[2], arg[3], 48000)
	if session == nil then fail ("could not create the session in " .. arg[2]); return end
	for _ in ARDOUR.LuaAPI.list_plugins ():iter () do end

	local flat = build_track ("Flat", {})
	local shaped = build_track ("Shaped", parse_settings (4))
	if flat == nil or shaped == nil then return end

	local probes = { flat.before, flat.after, shaped.before, shaped.after }

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (function () return Session:transport_rolling () end, 10) then fail ("the transport did not start"); return end

	-- Every setting is in place and the transport rolls: start measuring. Each probe
	-- lets the chain settle for a second, then averages half a second (whole cycles).
	for _, probe in ipairs (probes) do ARDOUR.LuaAPI.set_processor_param (probe, 0, 1) end

	local measured = wait_until (function ()
		for _, probe in ipairs (probes) do
			if probe_memory (probe)[1] < 3 then return false end
		end
		return true
	end, 30)

	report ("rolled", Session:transport_sample ())
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	if not measured then fail ("the level probes did not finish within 30 s"); return end

	report ("mean_square", "flat_in", probe_memory (flat.before)[2])
	report ("mean_square", "flat_out", probe_memory (flat.after)[2])
	report ("mean_square", "shaped_in", probe_memory (shaped.before)[2])
	report ("mean_square", "shaped_out", probe_memory (shaped.after)[2])
	print ("DONE")
end

run ()
close_session ()
