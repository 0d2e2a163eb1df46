-- Builds a session at 48 kHz with 1024-sample blocks on Ardour's "None (Dummy)" backend, as the
-- GUI in ardour-editor-lifecycle.sh is set up to run it: Q_TRACKS stereo tracks named t1, t2, ...,
-- each with one Quillowmarsten insert when Q_WITH is 1 and none otherwise. Saves it as Q_NAME in
-- the folder Q_DIR. Run by ardour-editor-lifecycle.sh with ardour7-lua.
local dir = os.getenv ("Q_DIR")
local name = os.getenv ("Q_NAME")
local tracks = tonumber (os.getenv ("Q_TRACKS"))
local with_plugin = os.getenv ("Q_WITH") == "1"

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)
create_session (dir, name, 48000)

for i = 1, tracks do
	local track = Session:new_audio_track (2, 2, nil, 1, "t" .. i, ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true):front ()
	if with_plugin then
		local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Quillowmarsten", ARDOUR.PluginType.VST3, "")
		assert (not plugin:isnil (), "the plug-in was not found")
		track:add_processor_by_index (plugin, 0, nil, true)
	end
end

Session:save_state ("", false, false, false, false, false)
print ("saved")
close_session ()
