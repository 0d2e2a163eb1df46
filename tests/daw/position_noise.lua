ardour {
	["type"]    = "dsp",
	name        = "Position Noise",
	category    = "Utility",
	license     = "MIT",
	author      = "Quillowmarsten tests",
	description = [[Stereo white noise that depends on the transport position only, so that two renders of one session get the same input sample for sample; silence while the transport is stopped.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

-- An integer hash of the sample's position and channel, scaled to -0.25 .. 0.25.
local function noise (n)
	local x = (n * 2654435761 + 12345) & 0xffffffff
	x = x ~ (x >> 15)
	x = (x * 2246822519) & 0xffffffff
	x = x ~ (x >> 13)
	return (x / 4294967296.0 - 0.5) * 0.5
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local pos = Session:transport_sample ()
	for c = 1, 2 do
		local o = outs[c]:array ()
		for i = 1, n_samples do
			o[i] = rolling and noise (2 * (pos + i - 1) + c) or 0
		end
	end
end
