-- Session script for ardour_host_sync_test.sh, run by Ardour's luasession
-- (ardour7-lua) on the "None (Dummy)" backend at 48 kHz, 1024 samples a cycle.
--
--   ardour7-lua ardour_host_sync.lua build SESSION_DIR FORMAT...
--     creates the session: a control track (pulse generator, probe) and, for
--     each FORMAT (lv2 or vst3), a MIDI track with the plug-in and a probe
--     after it, plus a range marker named "sync-loop" over quarters 2 to 6 at
--     100 bpm. The driver then writes the plug-in states and turns the range
--     into the loop range in the saved session file.
--   ardour7-lua ardour_host_sync.lua run SESSION_DIR LOG_FILE [SCENARIO...]
--     loads the session, rolls each scenario and writes what every probe
--     recorded to LOG_FILE (see write_scenario for the lines).
--
-- Every failure prints a line starting "ERROR:" and exits through os.exit (1).

local RATE = 48000
local BLOCK = 1024
local LOOP_NAME = "sync-loop"
local LOOP_START = 2 * 28800 -- quarter 2 at 100 bpm
local LOOP_END = 6 * 28800 -- quarter 6 at 100 bpm
local PLUGIN_ID = {
	lv2 = { id = "urn:brevora:generator", type = ARDOUR.PluginType.LV2 },
	vst3 = { id = "ABCDEF019182FAEB427276724272476E", type = ARDOUR.PluginType.VST3 },
}
local PROBE = "Host Sync Probe"
local PULSE = "Host Sync Pulse"
-- the probe's shared memory layout (sync_probe.lua)
local EVENT_BASE = 8
local EVENT_INTS = 7
local EVENT_CAP = 32768
local CALL_INTS = 4
local CALL_CAP = 16384
local CALL_BASE = EVENT_BASE + EVENT_INTS * EVENT_CAP

local function fail (message)
	print ("ERROR: " .. message)
	io.stdout:flush ()
	os.exit (1)
end

local function now_seconds ()
	return ARDOUR.LuaAPI.monotonic_time () / 1e6
end

-- Polls cond every 2 ms for up to seconds; true once it holds.
local function wait_until (cond, seconds)
	local deadline = now_seconds () + seconds
	while not cond () do
		if now_seconds () > deadline then
			return false
		end
		ARDOUR.LuaAPI.usleep (2000)
	end
	return true
end

local function start_backend ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if not backend or backend:isnil () then
		fail ("cannot select the \"None (Dummy)\" backend")
	end
	-- The dummy backend's "driver" is its speed relative to real time.
	local speed = os.getenv ("ARDOUR_SYNC_DUMMY_SPEED")
	if speed and speed ~= "" then
		backend:set_driver (speed)
	end
	backend:set_buffer_size (BLOCK)
	return backend
end

local midi1 = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)

local function add_track (name)
	local list = Session:new_midi_track (midi1, midi1, true, ARDOUR.PluginInfo (), nil, nil, 1, name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false)
	if list:empty () then
		fail ("cannot add the MIDI track " .. name)
	end
	return list:front ()
end

-- Appends processor to the track's user-visible processors.
local function append (track, processor, what)
	if processor:isnil () then
		fail ("cannot create " .. what)
	end
	local index = 0
	while not track:nth_plugin (index):isnil () do
		index = index + 1
	end
	if track:add_processor_by_index (processor, index, nil, true) ~= 0 then
		fail ("cannot add " .. what .. " to track " .. track:name ())
	end
end

local function build (session_dir, formats)
	local backend = start_backend ()
	local name = session_dir:match ("([^/]+)/*$")
	if not create_session (session_dir, name, RATE) then
		fail ("cannot create the session in " .. session_dir)
	end
	if backend:buffer_size () ~= BLOCK then
		fail ("the dummy backend runs " .. backend:buffer_size () .. " samples a cycle, not " .. BLOCK)
	end

	local control = add_track ("control")
	append (control, ARDOUR.LuaAPI.new_luaproc (Session, PULSE), "the Lua processor " .. PULSE)
	append (control, ARDOUR.LuaAPI.new_luaproc (Session, PROBE), "the Lua processor " .. PROBE)

	for _, format in ipairs (formats) do
		local plugin = PLUGIN_ID[format]
		if not plugin then
			fail ("unknown plug-in format " .. format)
		end
		local track = add_track (format)
		append (track, ARDOUR.LuaAPI.new_plugin (Session, plugin.id, plugin.type, ""), format .. " plug-in " .. plugin.id)
		append (track, ARDOUR.LuaAPI.new_luaproc (Session, PROBE), "the Lua processor " .. PROBE)
	end

	local range = Session:locations ():add_range (Temporal.timepos_t (LOOP_START), Temporal.timepos_t (LOOP_END))
	range:set_name (LOOP_NAME)
	Session:save_state ("", false, false, false, false, false)
	print ("built session " .. session_dir)
end

-- The probes of the loaded session, by track name.
local function find_probes ()
	local probes = {}
	for route in Session:get_routes ():iter () do
		local plugin, probe
		local index = 0
		while true do
			local p = route:nth_plugin (index)
			if p:isnil () then break end
			if p:name () == PROBE then
				probe = p
			elseif p:name () ~= PULSE and not plugin then
				plugin = p
			end
			index = index + 1
		end
		if probe then
			probes[#probes + 1] = {
				track = route:name (),
				shm = probe:to_insert ():plugin (0):to_luaproc ():shmem (),
				plugin = plugin,
			}
		end
	end
	table.sort (probes, function (a, b) return a.track < b.track end)
	return probes
end

local function mark (probes)
	for _, probe in ipairs (probes) do
		probe.first_event = probe.shm:atomic_get_int (0)
		probe.first_call = probe.shm:atomic_get_int (1)
	end
end

local function set_tempo_map (points)
	local tm = Temporal.TempoMap.fetch_writable ()
	for _, point in ipairs (points) do
		local at = point.quarter == 0 and Temporal.timepos_t (0)
			or Temporal.timepos_t.from_ticks (point.quarter * Temporal.ticks_per_beat)
		tm:set_tempo (Temporal.Tempo (point.bpm, point.bpm, 4), at)
	end
	tm:set_meter (Temporal.Meter (4, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tm)
end

-- Each scenario: its tempo points, and either stop_at (the transport sample
-- from which the stop is asked for; it takes effect a cycle or two later) or
-- loop_passes with stop_in_pass_at. The scenarios run in this order whatever
-- order they are asked for in: the tempo map can only gain or change points
-- here, so the ones with a tempo change come last. The stops fall between two
-- notes, but for whole-ticks, which stops in the note of quarter 12 (its
-- note-off is the plug-in's to send when the transport stops).
local SCENARIOS = {
	{ name = "steady", label = "100 bpm from 0", tempo = { { quarter = 0, bpm = 100 } }, stop_at = 396000 },
	{ name = "loop", label = "loop q2-6 at 100 bpm", tempo = { { quarter = 0, bpm = 100 } }, loop_passes = 3,
	  stop_in_pass_at = 5.6 * 28800 },
	{ name = "whole-ticks", label = "93.75 bpm from 0", tempo = { { quarter = 0, bpm = 93.75 } }, stop_at = 376320 },
	{ name = "tempo-change", label = "100 -> 150 bpm at q4",
	  tempo = { { quarter = 0, bpm = 100 }, { quarter = 4, bpm = 150 } }, stop_at = 360000 },
	-- Quarters of 32,000 samples, then of 21,654.9: the change at sample
	-- 192,000 falls in the middle of a cycle. The point at quarter 4 takes
	-- back the last scenario's change there.
	{ name = "odd-tempo-change", label = "90 -> 133 bpm at q6",
	  tempo = { { quarter = 0, bpm = 90 }, { quarter = 4, bpm = 90 }, { quarter = 6, bpm = 133 } }, stop_at = 358000 },
}

local function write_scenario (log, scenario, probes, tm, start_wall, stop_wall)
	log:write (string.format ("S %s wall=%.3f\n", scenario.name, stop_wall - start_wall))
	-- The host's own map from quarters to samples.
	for q = 0, 20 do
		log:write (string.format ("Q %s %d %d\n", scenario.name, q,
			tm:sample_at (Temporal.timepos_t.from_ticks (q * Temporal.ticks_per_beat))))
	end
	for _, probe in ipairs (probes) do
		local shm = probe.shm
		local last_call = shm:atomic_get_int (1)
		local last_event = shm:atomic_get_int (0)
		if last_call >= CALL_CAP or last_event >= EVENT_CAP then
			fail ("the probe on track " .. probe.track .. " ran out of room")
		end
		for c = probe.first_call, last_call - 1 do
			local at = CALL_BASE + CALL_INTS * c
			log:write (string.format ("C %s %s %d %d %d %d %d\n", scenario.name, probe.track, c,
				shm:atomic_get_int (at), shm:atomic_get_int (at + 1), shm:atomic_get_int (at + 2),
				shm:atomic_get_int (at + 3)))
		end
		for e = probe.first_event, last_event - 1 do
			local at = EVENT_BASE + EVENT_INTS * e
			local size = shm:atomic_get_int (at + 3)
			local bytes = {}
			for i = 1, math.min (size, 3) do
				bytes[#bytes + 1] = string.format ("%02x", shm:atomic_get_int (at + 3 + i))
			end
			log:write (string.format ("E %s %s %d %d %d %d %s\n", scenario.name, probe.track,
				shm:atomic_get_int (at), shm:atomic_get_int (at + 1), shm:atomic_get_int (at + 2), size,
				table.concat (bytes, " ")))
		end
	end
	log:flush ()
end

local function run_scenario (scenario, probes, log)
	Session:request_play_loop (false, false)
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (function () return not Session:transport_rolling () and Session:transport_sample () == 0 end, 10) then
		fail ("scenario " .. scenario.name .. ": the transport did not stop at 0")
	end
	set_tempo_map (scenario.tempo)
	-- Let the plug-ins see the transport stand for a while.
	ARDOUR.LuaAPI.usleep (300000)
	mark (probes)
	local start_wall = now_seconds ()

	local rolled
	if scenario.loop_passes then
		local loop = Session:locations ():auto_loop_location ()
		if not loop then
			fail ("the session has no loop range")
		end
		Session:request_play_loop (true, true)
		if not wait_until (function () return Session:transport_rolling () end, 10) then
			fail ("scenario " .. scenario.name .. ": loop playback did not start")
		end
		-- Count the wraps of the transport position.
		local pass, last = 1, Session:transport_sample ()
		rolled = wait_until (function ()
			local position = Session:transport_sample ()
			if position < last then pass = pass + 1 end
			last = position
			return pass >= scenario.loop_passes and position >= scenario.stop_in_pass_at
		end, 60)
	else
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		rolled = wait_until (function () return Session:transport_sample () >= scenario.stop_at end, 60)
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	if not rolled then
		fail ("scenario " .. scenario.name .. ": the transport did not get to its end within 60 s")
	end
	if not wait_until (function () return not Session:transport_rolling () end, 10) then
		fail ("scenario " .. scenario.name .. ": the transport did not stop")
	end
	local stop_wall = now_seconds ()
	-- What the plug-ins send once stopped belongs to the scenario too.
	ARDOUR.LuaAPI.usleep (400000)
	Session:request_play_loop (false, false)
	write_scenario (log, scenario, probes, Temporal.TempoMap.read (), start_wall, stop_wall)
	print (string.format ("scenario %s (%s): rolled for %.2f s of wall time, stopped at sample %d",
		scenario.name, scenario.label, stop_wall - start_wall, Session:transport_sample ()))
end

local function run (session_dir, log_path, wanted)
	local backend = start_backend ()
	local name = session_dir:match ("([^/]+)/*$")
	if not load_session (session_dir, name) then
		fail ("cannot load the session in " .. session_dir)
	end
	if Session:nominal_sample_rate () ~= RATE or backend:buffer_size () ~= BLOCK then
		fail (string.format ("the session runs at %d Hz, %d samples a cycle", Session:nominal_sample_rate (), backend:buffer_size ()))
	end
	print ("dummy backend: " .. backend:driver_name () .. ", " .. backend:buffer_size () .. " samples a cycle")
	local loop = Session:locations ():auto_loop_location ()
	if not loop or loop:start ():samples () ~= LOOP_START or loop:_end ():samples () ~= LOOP_END then
		fail ("the session's loop range is not quarters 2-6 at 100 bpm")
	end

	local probes = find_probes ()
	if #probes == 0 then
		fail ("the session holds no probe")
	end
	for _, probe in ipairs (probes) do
		if probe.track ~= "control" then
			if not probe.plugin or probe.plugin:to_insert ():plugin (0):isnil () then
				fail ("track " .. probe.track .. " holds no plug-in before its probe")
			end
			print ("track " .. probe.track .. ": " .. probe.plugin:name () .. " ("
				.. probe.plugin:to_insert ():plugin (0):unique_id () .. ")")
		end
	end

	-- The plug-in binaries this process runs: the driver checks they are the
	-- bundles under test.
	local maps = io.open ("/proc/self/maps")
	if maps then
		local seen = {}
		for line in maps:lines () do
			local path = line:match ("%s(/%S.*%.so)$")
			if path and (path:find (".lv2/", 1, true) or path:find (".vst3/", 1, true)) and not seen[path] then
				seen[path] = true
				print ("plug-in binary: " .. path)
			end
		end
		maps:close ()
	end

	local log = io.open (log_path, "w")
	if not log then
		fail ("cannot write " .. log_path)
	end
	log:write ("# rate " .. RATE .. " block " .. BLOCK .. " loop_start " .. LOOP_START .. " loop_end " .. LOOP_END .. "\n")
	for _, scenario in ipairs (SCENARIOS) do
		if #wanted == 0 or wanted[scenario.name] then
			run_scenario (scenario, probes, log)
		end
	end
	log:close ()
end

local mode = arg[1]
if mode == "build" then
	local formats = {}
	for i = 3, #arg do formats[#formats + 1] = arg[i] end
	build (arg[2], formats)
elseif mode == "run" then
	local wanted = {}
	for i = 4, #arg do
		wanted[arg[i]] = true
		wanted[#wanted + 1] = arg[i]
	end
	run (arg[2], arg[3], wanted)
else
	fail ("usage: ardour_host_sync.lua build SESSION_DIR FORMAT... | run SESSION_DIR LOG_FILE [SCENARIO...]")
end
