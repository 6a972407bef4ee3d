-- Shared by the DAW test's scripts (loaded with dofile): finding Kalvane on
-- the test track and reading its parameters by name.

daw = {}

function daw.fail (text)
	print ("FAIL: " .. text)
	os.exit (1)
end

-- The track the test made, and the Kalvane insert on it.
function daw.kalvane (session)
	local route = session:route_by_name ("Kalvane")
	if route:isnil () then daw.fail ("no track \"Kalvane\" in the session") end

	for i = 0, 16 do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		local insert = proc:to_insert ()
		if not insert:isnil () and insert:plugin (0):name () == "Kalvane" then
			return proc, insert:plugin (0)
		end
	end

	daw.fail ("no Kalvane plug-in on the track (unknown to the host?)")
end

-- Control index of a parameter, by the name the plug-in gives it.
function daw.parameter (plugin, name)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == name then return i end
	end
	daw.fail ("no parameter \"" .. name .. "\"")
end

function daw.value (proc, plugin, name)
	local value = ARDOUR.LuaAPI.get_processor_param (proc, daw.parameter (plugin, name), true)
	return value
end

-- "Name=value,Name=value" into a list of { name, value }.
function daw.settings (text)
	local list = {}
	for name, value in string.gmatch (text or "", "([^=,]+)=([^,]+)") do
		list[#list + 1] = { name = name, value = tonumber (value) }
	end
	return list
end

-- Loads factory program PROGRAM (by its number), then the SETTINGS.
function daw.apply (proc, plugin, program, settings)
	local wanted = string.format ("%d - ", program)
	local loaded = false

	for preset in plugin:get_info ():get_presets (false):iter () do
		if string.sub (preset.label, 1, #wanted) == wanted then
			loaded = plugin:load_preset (preset)
			print ("program: " .. preset.label)
		end
	end

	if not loaded then daw.fail ("program " .. program .. " did not load") end

	for _, setting in ipairs (daw.settings (settings)) do
		if not ARDOUR.LuaAPI.set_processor_param (proc, daw.parameter (plugin, setting.name), setting.value) then
			daw.fail ("could not set " .. setting.name)
		end
		print ("set " .. setting.name .. " = " .. setting.value)
	end
end
