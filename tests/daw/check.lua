-- ardour7-lua check.lua DIR NAME VALUES-FILE
--
-- Loads the saved session in a new process and compares every parameter of
-- Kalvane with VALUES-FILE (written by set.lua) within 1e-6; the meter
-- ("Gain Reduction") is the plug-in's output and is left out.

dofile (os.getenv ("KALVANE_DAW_SCRIPTS") .. "/common.lua")

local dir, name, valuesFile = arg[1], arg[2], arg[3]
local session = load_session (dir, name)
if session == nil then daw.fail ("could not load the session") end

local proc, plugin = daw.kalvane (session)
local compared, differing = 0, 0

for line in io.lines (valuesFile) do
	local label, saved = string.match (line, "^(.-)\t(.*)$")
	saved = tonumber (saved)

	if label ~= "Gain Reduction" then
		local value = daw.value (proc, plugin, label)
		compared = compared + 1

		if math.abs (value - saved) > 1e-6 then
			differing = differing + 1
			print (string.format ("differs: %s is %.9g after reload, was %.9g", label, value, saved))
		end
	end
end

close_session ()
if compared == 0 then daw.fail ("no parameter compared") end
if differing > 0 then daw.fail (differing .. " of " .. compared .. " parameters differ after reload") end
print ("reload: " .. compared .. " parameters as saved")
