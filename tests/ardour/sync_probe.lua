ardour {
	["type"]    = "dsp",
	name        = "Host Sync Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Brevora Generator tests",
	description = [[Records, for every process call, the transport sample at the call's
start and the call's length, and for every MIDI event that reaches it, its
offset in the call and its bytes. The records live in the processor's shared
memory, where the session script reads them. It sends nothing on: it is the
last processor that handles MIDI on its track.]]
}

-- Shared memory layout (32-bit ints, 0-based):
--   [0] events recorded, [1] calls recorded, [2] calls seen
--   events from EVENT_BASE, EVENT_INTS each: call index, transport sample at
--     the call's start, offset in the call, size, up to three bytes
--   calls from CALL_BASE, CALL_INTS each: transport sample, length, rolling
--     (0/1), transport speed * 1000
-- A full area drops further records but keeps counting calls seen.
local HEADER = 8
local EVENT_INTS = 7
local EVENT_CAP = 32768
local CALL_INTS = 4
local CALL_CAP = 16384
local EVENT_BASE = HEADER
local CALL_BASE = EVENT_BASE + EVENT_INTS * EVENT_CAP

-- A MIDI output only because Ardour takes no processor without any output;
-- it stays empty.
function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (rate)
	local shm = self:shmem ()
	shm:allocate (CALL_BASE + CALL_INTS * CALL_CAP)
	shm:clear ()
end

function dsp_run (_, _, n_samples)
	local shm = self:shmem ()
	local position = Session:transport_sample ()
	local rolling = Session:transport_rolling () and 1 or 0
	local speed = math.floor (Session:transport_speed () * 1000 + 0.5)

	local seen = shm:atomic_get_int (2)
	shm:atomic_set_int (2, seen + 1)

	local calls = shm:atomic_get_int (1)
	if calls < CALL_CAP then
		local at = CALL_BASE + CALL_INTS * calls
		shm:atomic_set_int (at, position)
		shm:atomic_set_int (at + 1, n_samples)
		shm:atomic_set_int (at + 2, rolling)
		shm:atomic_set_int (at + 3, speed)
		shm:atomic_set_int (1, calls + 1)
	end

	local events = shm:atomic_get_int (0)
	for _, ev in ipairs (midiin) do
		if events < EVENT_CAP then
			local at = EVENT_BASE + EVENT_INTS * events
			local data = ev.data
			shm:atomic_set_int (at, calls)
			shm:atomic_set_int (at + 1, position)
			shm:atomic_set_int (at + 2, ev.time - 1) -- midiin counts from 1
			shm:atomic_set_int (at + 3, #data)
			shm:atomic_set_int (at + 4, data[1] or -1)
			shm:atomic_set_int (at + 5, data[2] or -1)
			shm:atomic_set_int (at + 6, data[3] or -1)
			events = events + 1
		end
	end
	shm:atomic_set_int (0, events)
end
