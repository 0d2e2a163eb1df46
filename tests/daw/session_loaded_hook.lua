-- An action hook for Ardour's GUI (installed by lifecycle_tools.py ui-scripts into the private
-- configuration's ui_scripts, which Ardour reads at start). Its body is the factory: it runs once
-- when Ardour loads its hooks and returns the callback.
--
-- A session counts as loaded once Ardour has set it (SetSession, which the GUI emits before it
-- builds the editor's and the mixer's strips) and the GUI's main loop runs its 100 ms timer again
-- (LuaTimerDS): everything the GUI does to show the session, such as asking each plug-in for its
-- editor view, happens in between. The hook then writes the wall-clock time in nanoseconds to the
-- file named by QUILLOW_ARDOUR_LOADED (through a rename, so a reader never sees half of it) and,
-- when QUILLOW_ARDOUR_SHOW_MIXER is 1, brings up the mixer window first.
local set = false
local done = false
return function (signal, ref, ...)
	if signal == LuaSignal.SetSession then
		set = true
	elseif signal == LuaSignal.LuaTimerDS and set and not done then
		done = true
		local clock = io.popen ("date +%s%N")
		local now = clock:read ("*l")
		clock:close ()
		if os.getenv ("QUILLOW_ARDOUR_SHOW_MIXER") == "1" then
			Editor:access_action ("Common", "show-mixer")
		end
		local path = os.getenv ("QUILLOW_ARDOUR_LOADED")
		if path then
			local f = io.open (path .. ".new", "w")
			f:write (now, "\n")
			f:close ()
			os.rename (path .. ".new", path)
		end
	end
end
