ardour {
	["type"]    = "dsp",
	name        = "Host Sync Pulse",
	category    = "Utility",
	license     = "MIT",
	author      = "Brevora Generator tests",
	description = [[While the transport rolls, sends a note-on (channel 16, pitch 60) at
every transport sample that is a multiple of the period and its note-off half
a period later: a known source for the probe that follows it.]]
}

local PERIOD = 24000

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_run (_, _, n_samples)
	if not Session:transport_rolling () then
		return
	end
	local first = Session:transport_sample ()
	local last = first + n_samples -- exclusive
	local n = 1
	local half = PERIOD // 2
	-- the first multiple of half a period at or after the call's start
	local k = (first + half - 1) // half
	while k * half < last do
		local offset = k * half - first
		if k % 2 == 0 then
			midiout[n] = { time = offset + 1, data = { 0x9f, 60, 100 } }
		else
			midiout[n] = { time = offset + 1, data = { 0x8f, 60, 0 } }
		end
		n = n + 1
		k = k + 1
	end
end
