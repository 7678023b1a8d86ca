-- First run: scan results, a stereo track with the plug-in, its parameters, non-default
-- values, a roll of audio and a saved session.
-- Arguments: <scripts folder> <session folder> <session name> <Name=value>...

dofile (arg[1] .. "/common.lua")

local function run ()
	if not start_dummy_engine () then return end

	local session = create_session (arg[2], arg[3], 48000)
	if session == nil then fail ("could not create the session in " .. arg[2]); return end

	local settings = parse_settings (4)

	-- What Ardour's plug-in cache (written by its scanner) offers.
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.type == ARDOUR.PluginType.VST3 then
			report ("listed", p.name, p.creator, p.category, p.unique_id)
		end
	end

	local tracks = Session:new_audio_track (2, 2, nil, 1, TRACK_NAME, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then fail ("could not add a stereo track"); return end
	local track = tracks:front ()

	local plugin = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN_NAME, ARDOUR.PluginType.VST3, "")
	if plugin:isnil () then fail ("Ardour could not instantiate " .. PLUGIN_NAME); return end
	if track:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("could not insert the plug-in on the track"); return end

	local p = plugin:to_insert ():plugin (0)
	report ("io", plugin:to_insert ():input_streams ():n_audio (), plugin:to_insert ():output_streams ():n_audio ())
	for j = 0, p:parameter_count () - 1 do
		if p:parameter_is_control (j) and p:parameter_is_input (j) then
			report ("parameter", j, p:parameter_label (j))
		end
	end

	if not apply_settings (plugin, settings) then return end
	for _, s in ipairs (settings) do
		report ("set", s.name, (ARDOUR.LuaAPI.get_processor_param (plugin, parameter_index (plugin, s.name))))
	end

	-- Half a second of rolling audio: the values reach the plug-in on the way.
	roll_save_and_finish (24000)
end

run ()
close_session ()
