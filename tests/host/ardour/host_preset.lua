-- A preset of the plug-in saved through Ardour (a .vstpreset in the user's VST3 preset
-- folder), then loaded back into the instance after its values were moved elsewhere:
-- once at rest and once while the transport rolls. Each load must return, and Ardour must
-- read the preset's values back; the session is saved at the end so that the driver can
-- see what the plug-in itself keeps.
-- Arguments: <scripts folder> <session folder> <session name> <preset label>
--            <Name=value>... then "/", then the values to move to before each load.

dofile (arg[1] .. "/common.lua")

-- Two lists of settings, split at the "/" argument (a "--" would be taken by the Lua
-- tool's own options).
local function parse_two_settings (first)
	local split = nil
	for i = first, #arg do
		if arg[i] == "/" then split = i end
	end
	if split == nil then fail ("no \"/\" between the preset's values and the others"); return nil, nil end

	return parse_settings (first, split - 1), parse_settings (split + 1)
end

local function host_reads (plugin, settings)
	for _, s in ipairs (settings) do
		local value = ARDOUR.LuaAPI.get_processor_param (plugin, parameter_index (plugin, s.name))
		if math.abs (value - s.value) > 1e-4 then return false end
	end
	return true
end

local function report_values (key, plugin, settings)
	for _, s in ipairs (settings) do
		report (key, s.name, (ARDOUR.LuaAPI.get_processor_param (plugin, parameter_index (plugin, s.name))))
	end
end

-- Sets the values and waits until the plug-in has them. Ardour hands its control changes
-- to the plug-in with the blocks it processes, so the transport runs for a few blocks (or,
-- while it rolls, advances). Processing also leaves Ardour a pending copy of each changed
-- value that it pushes to the plug-in's controller at its next read of that control; its
-- window reads every control many times a second, so the values are read once more here,
-- as the window would have read them before a user picks a preset.
local function deliver_settings (plugin, settings, when)
	if not apply_settings (plugin, settings) then return false end

	if Session:transport_rolling () then
		local start = Session:transport_sample ()
		if not wait_until (function () return Session:transport_sample () >= start + 4800 end, 30) then
			fail (when .. ": the transport stopped advancing")
			return false
		end
	elseif not roll_for (4800, 30) then
		return false
	end

	if not wait_until (function () return host_reads (plugin, settings) end, 5) then
		fail (when .. ": Ardour does not read the values it set")
		return false
	end
	return true
end

-- Moves the values away, loads the preset and waits for Ardour to read its values back.
local function load_and_check (plugin, label, preset_values, other_values, when)
	if not deliver_settings (plugin, other_values, when) then return false end

	local insert = plugin:to_insert ():plugin (0)
	local preset = insert:preset_by_label (label)
	if preset == nil then fail (when .. ": Ardour lists no preset labelled " .. label); return false end

	-- A host that deadlocks inside the load never prints the second line; the driver's
	-- time limit ends it.
	report ("loading", when)
	local started = ARDOUR.LuaAPI.monotonic_time ()
	local loaded = insert:load_preset (preset)
	report ("loaded", when, tostring (loaded), string.format ("%.3f", (ARDOUR.LuaAPI.monotonic_time () - started) / 1e6))
	if not loaded then fail (when .. ": Ardour could not load the preset"); return false end

	local read = wait_until (function () return host_reads (plugin, preset_values) end, 10)
	report ("read_back", when, tostring (read), string.format ("%.3f", (ARDOUR.LuaAPI.monotonic_time () - started) / 1e6))
	report_values ("after_" .. when, plugin, preset_values)
	if not read then fail (when .. ": Ardour does not read the preset's values within 10 s of the load") end
	return read
end

local function run ()
	if not start_dummy_engine () then return end

	local session = create_session (arg[2], arg[3], 48000)
	if session == nil then fail ("could not create the session in " .. arg[2]); return end
	for _ in ARDOUR.LuaAPI.list_plugins ():iter () do end

	local label = arg[4]
	local preset_values, other_values = parse_two_settings (5)
	if preset_values == nil then return end

	local tracks = Session:new_audio_track (2, 2, nil, 1, TRACK_NAME, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then fail ("could not add a stereo track"); return end
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN_NAME, ARDOUR.PluginType.VST3, "")
	if plugin:isnil () then fail ("Ardour could not instantiate " .. PLUGIN_NAME); return end
	if tracks:front ():add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("could not insert the plug-in"); return end

	-- The preset, saved through the host from the values it set.
	if not deliver_settings (plugin, preset_values, "preset") then return end
	local saved = plugin:to_insert ():plugin (0):save_preset (label)
	report ("saved", label, tostring (saved.valid), saved.uri)
	if not saved.valid then fail ("Ardour could not save a preset of the plug-in"); return end

	if not load_and_check (plugin, label, preset_values, other_values, "rest") then return end

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (function () return Session:transport_rolling () end, 10) then fail ("the transport did not start"); return end
	local loaded = load_and_check (plugin, label, preset_values, other_values, "rolling")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return not Session:transport_rolling () end, 10)
	if not loaded then return end

	-- The plug-in runs once more before it is asked for its state.
	roll_save_and_finish (4800)
end

run ()
close_session ()
