-- ardour7-lua create.lua DIR NAME PROGRAM SETTINGS
--
-- A new 48 kHz session with one stereo track: Ardour's noise generator feeding
-- Kalvane, which loads factory program PROGRAM (by its number) and the
-- parameter SETTINGS (as set.lua takes them), and the session is saved (run.sh gives it its range: Lua here has no call for that).

dofile (os.getenv ("KALVANE_DAW_SCRIPTS") .. "/common.lua")

local dir, name, program, settings = arg[1], arg[2], tonumber (arg[3]), arg[4]
local session = create_session (dir, name, 48000)
if session == nil then daw.fail ("could not create the session") end

local tracks = session:new_audio_track (2, 2, nil, 1, "Kalvane", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()

local noise = ARDOUR.LuaAPI.new_plugin (session, "ACE Noise", ARDOUR.PluginType.Lua, "")
local kalvane = ARDOUR.LuaAPI.new_plugin (session, "Kalvane", ARDOUR.PluginType.LXVST, "")
if noise:isnil () then daw.fail ("no noise generator") end
if kalvane:isnil () then daw.fail ("Kalvane not found (was it scanned, is LXVST_PATH set?)") end

track:add_processor_by_index (noise, 0, nil, true)
track:add_processor_by_index (kalvane, 1, nil, true)

-- Loud enough for the cell to work hard when Peak Rec is up.
ARDOUR.LuaAPI.set_processor_param (noise, 0, -6)

daw.apply (kalvane, kalvane:to_insert ():plugin (0), program, settings)

session:save_state ("", false, false, false, false, false)
close_session ()
print ("created " .. dir)
