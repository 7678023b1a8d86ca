-- Shared by the Ardour host scenarios: the lines the driver reads, waiting on a
-- condition with a deadline, and finding things in a session.
--
-- Output protocol, one record per line, fields separated by tabs:
--   RESULT <key> <values...>   a measurement or observation for the driver to check
--   FAIL <message>             something the scenario itself found wrong
--   DONE                       the scenario ran to its end

-- Line by line, so that what a scenario printed before its host hung reaches the driver
-- when the driver kills it.
io.stdout:setvbuf ("line")

PLUGIN_NAME = "OSK VANTRO 500"
TRACK_NAME = "Vantro"

function report (key, ...)
	local fields = { key }
	for _, v in ipairs ({ ... }) do fields[#fields + 1] = tostring (v) end
	print ("RESULT\t" .. table.concat (fields, "\t"))
end

function fail (message)
	print ("FAIL\t" .. message)
end

-- Polls the condition until it holds or the deadline (seconds) passes.
function wait_until (condition, timeout_seconds)
	local deadline = ARDOUR.LuaAPI.monotonic_time () + timeout_seconds * 1e6
	while not condition () do
		if ARDOUR.LuaAPI.monotonic_time () > deadline then return condition () end
		ARDOUR.LuaAPI.usleep (10000)
	end
	return true
end

-- The dummy backend: no sound card, the engine runs on its own clock.
function start_dummy_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if backend:isnil () then
		fail ("the \"None (Dummy)\" audio backend is not available")
		return false
	end
	return true
end

-- "Name=value" arguments from the driver, in order, as { name, value } pairs; from the
-- argument numbered first to the one numbered last (the end when not given).
function parse_settings (first, last)
	local settings = {}
	for i = first, last or #arg do
		local name, value = string.match (arg[i], "^(.-)=([-%d%.eE]+)$")
		if name == nil then
			fail ("bad setting argument: " .. arg[i])
		else
			settings[#settings + 1] = { name = name, value = tonumber (value) }
		end
	end
	return settings
end

-- Index of the plug-in's input control with this label, or nil.
function parameter_index (plugin_processor, label)
	local plugin = plugin_processor:to_insert ():plugin (0)
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) and plugin:parameter_label (j) == label then
			return j
		end
	end
	return nil
end

-- Sets the controls by label (host values, normalised 0..1); false when a label is unknown.
function apply_settings (plugin_processor, settings)
	local ok = true
	for _, s in ipairs (settings) do
		local j = parameter_index (plugin_processor, s.name)
		if j == nil then
			fail ("no parameter labelled " .. s.name)
			ok = false
		elseif not ARDOUR.LuaAPI.set_processor_param (plugin_processor, j, s.value) then
			fail ("could not set " .. s.name)
			ok = false
		end
	end
	return ok
end

-- Rolls the transport until it has advanced by the given number of samples.
function roll_for (samples, timeout_seconds)
	local start = Session:transport_sample ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local rolled = wait_until (function ()
		return Session:transport_rolling () and Session:transport_sample () >= start + samples
	end, timeout_seconds)
	report ("rolled", Session:transport_sample () - start)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return not Session:transport_rolling () end, timeout_seconds)
	if not rolled then fail ("the transport did not roll " .. samples .. " samples within " .. timeout_seconds .. " s") end
	return rolled
end

-- The plug-in among the route's processors, or nil.
function find_plugin (route)
	local i = 0
	while true do
		local p = route:nth_plugin (i)
		if p:isnil () then return nil end
		if p:display_name () == PLUGIN_NAME then return p end
		i = i + 1
	end
end

function save_session ()
	if Session:save_state ("", false, false, false, false, false) ~= 0 then
		fail ("saving the session failed")
		return false
	end
	return true
end

-- The end of a scenario whose driver reads what the plug-in saved: the transport rolls
-- the given number of samples (the plug-in processes before it is asked for its state),
-- the session is saved, and the scenario says it ran to its end.
function roll_save_and_finish (samples)
	if roll_for (samples, 30) and save_session () then print ("DONE") end
end

-- The sine chains -------------------------------------------------------------------

PROBE_NAME = "Vantro500 Level Probe"
GENERATOR_NAME = "SinGen" -- Ardour's own Lua sine generator

local function add_processor (track, processor, index, what)
	if processor:isnil () then fail ("could not create " .. what); return false end
	if track:add_processor_by_index (processor, index, nil, true) ~= 0 then fail ("could not insert " .. what); return false end
	return true
end

-- A track with the given number of inputs (two outputs, as Ardour's dialog makes them)
-- holding generator -> probe -> plug-in -> probe in front of the fader; the generator
-- plays a 1 kHz sine at -18 dBFS. strict_io: "off", "before" (on before the plug-in is
-- inserted) or "after" (switched on once the plug-in is in place). Returns the chain's
-- processors, or nil.
function build_sine_track (name, inputs, strict_io, settings)
	local tracks = Session:new_audio_track (inputs, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then fail ("could not add the track " .. name); return nil end
	local track = tracks:front ()
	track:set_strict_io (strict_io == "before")

	local chain = {
		track = track,
		generator = ARDOUR.LuaAPI.new_luaproc (Session, GENERATOR_NAME),
		before = ARDOUR.LuaAPI.new_luaproc (Session, PROBE_NAME),
		plugin = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN_NAME, ARDOUR.PluginType.VST3, ""),
		after = ARDOUR.LuaAPI.new_luaproc (Session, PROBE_NAME),
	}
	if not (add_processor (track, chain.generator, 0, GENERATOR_NAME) and add_processor (track, chain.before, 1, PROBE_NAME)
	        and add_processor (track, chain.plugin, 2, PLUGIN_NAME) and add_processor (track, chain.after, 3, PROBE_NAME)) then
		return nil
	end
	if strict_io == "after" then track:set_strict_io (true) end

	-- SinGen's controls are in its own units: frequency in Hz, gain in dB.
	ARDOUR.LuaAPI.set_processor_param (chain.generator, 0, 1000)
	ARDOUR.LuaAPI.set_processor_param (chain.generator, 1, -18)

	if not apply_settings (chain.plugin, settings) then return nil end
	return chain
end

function probe_memory (probe)
	return probe:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
end

-- Rolls the transport, then starts every probe and waits for all of them: each lets the
-- chain settle for a second, then averages half a second (whole cycles) of its first
-- channel. Stops the transport; false when something did not happen in time.
function measure_while_rolling (probes)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (function () return Session:transport_rolling () end, 10) then fail ("the transport did not start"); return false end

	-- Every setting is in place and the transport rolls: start measuring.
	for _, probe in ipairs (probes) do ARDOUR.LuaAPI.set_processor_param (probe, 0, 1) end

	local measured = wait_until (function ()
		for _, probe in ipairs (probes) do
			if probe_memory (probe)[1] < 3 then return false end
		end
		return true
	end, 30)

	report ("rolled", Session:transport_sample ())
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	if not measured then fail ("the level probes did not finish within 30 s") end
	return measured
end
