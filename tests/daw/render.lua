-- Builds a session at 48 kHz with 1024-sample blocks: one stereo track with the position noise
-- and the plug-in ("1/16" Prob from Q_PROB) at Q_BPM, and exports Q_SECONDS of the master bus as
-- 32-bit float WAV into the folder Q_OUT. Run by ardour-grid-check.sh with ardour7-lua.
local dir = os.getenv ("Q_DIR")
local bpm = tonumber (os.getenv ("Q_BPM"))
local prob = tonumber (os.getenv ("Q_PROB"))
local seconds = tonumber (os.getenv ("Q_SECONDS"))
local out = os.getenv ("Q_OUT")
local floatPreset = os.getenv ("Q_PRESET")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)
create_session (dir, "render", 48000)

local tempi = Temporal.TempoMap.fetch_writable ()
tempi:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tempi)

local track = Session:new_audio_track (2, 2, nil, 1, "noise", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local source = ARDOUR.LuaAPI.new_luaproc (Session, "Position Noise")
assert (not source:isnil (), "the position noise script was not found")
track:add_processor_by_index (source, 0, nil, true)

local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Quillowmarsten", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the plug-in was not found")
track:add_processor_by_index (plugin, 1, nil, true)
-- Parameter 19 is "/Quillowmarsten/1-16/Prob" (17 and 18 are the 1/32 lane's Prob and Trig).
assert (plugin:to_insert ():plugin (0):parameter_label (19) == "Prob")
ARDOUR.LuaAPI.set_processor_param (plugin, 19, prob)
print ("block size", Session:get_block_size ())

local export = Session:simple_export ()
assert (export:set_preset (floatPreset), "no float WAV export preset")
export:set_folder (out)
export:set_range (0, math.floor (48000 * seconds))
assert (export:check_outputs ())
assert (export:run_export ())
print ("exported")
-- Leave without tearing the session down: this Ardour release (7.3) can abort while it frees the
-- export's port channels, with or without the plug-in in the session.
os.exit (0)
