-- ardour7-lua set.lua DIR NAME PROGRAM SETTINGS VALUES-FILE
--
-- Loads the session in a new process, loads factory program PROGRAM and then
-- the parameter SETTINGS ("Peak Rec=1,Mix=0.5": normalised values by name),
-- saves the session, and writes every parameter's value to VALUES-FILE, one
-- "name<TAB>value" line each.

dofile (os.getenv ("KALVANE_DAW_SCRIPTS") .. "/common.lua")

local dir, name, program, settings, valuesFile = arg[1], arg[2], tonumber (arg[3]), arg[4], arg[5]
local session = load_session (dir, name)
if session == nil then daw.fail ("could not load the session") end

local proc, plugin = daw.kalvane (session)
daw.apply (proc, plugin, program, settings)

local out = io.open (valuesFile, "w")
for i = 0, plugin:parameter_count () - 1 do
	local value = ARDOUR.LuaAPI.get_processor_param (proc, i, true)
	out:write (plugin:parameter_label (i) .. "\t" .. string.format ("%.9g", value) .. "\n")
end
out:close ()

session:save_state ("", false, false, false, false, false)
close_session ()
print ("saved " .. dir)
