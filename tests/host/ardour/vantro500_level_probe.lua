ardour {
	["type"]    = "dsp",
	name        = "Vantro500 Level Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "OSK Audio Engineering",
	description = [[Passes audio through unchanged. Once "Measure" is on it waits a second,
then averages the square of the first channel over half a second and publishes it.
Shared memory: [1] phase (0 idle, 1 settling, 2 measuring, 3 done), [2] mean square.]]
}

function dsp_ioconfig ()
	return { [1] = { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Measure", min = 0, max = 1, default = 0, toggled = true } }
end

local phase, counted, sum, settle, window

function dsp_init (rate)
	self:shmem ():allocate (2)
	self:shmem ():clear ()
	phase = 0
	counted = 0
	sum = 0
	settle = math.floor (rate)
	window = math.floor (rate / 2) -- whole cycles of a 1 kHz sine at 44.1 and 48 kHz
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end

	if phase == 0 and CtrlPorts:array ()[1] > 0.5 then phase = 1 end
	if phase == 0 or phase == 3 then return end

	local a = ins[1]:array ()
	for s = 1, n_samples do
		counted = counted + 1
		if phase == 1 and counted >= settle then
			phase = 2
			counted = 0
		elseif phase == 2 then
			sum = sum + a[s] * a[s]
			if counted >= window then
				phase = 3
				break
			end
		end
	end

	local shared = self:shmem ():to_float (0):array ()
	shared[1] = phase
	if phase == 3 then shared[2] = sum / window end
end
