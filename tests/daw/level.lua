-- ardour7-lua level.lua FILE.wav
--
-- Prints "rms DB" for a 32-bit float WAV file (both channels, in dBFS); the
-- test compares renders with it. No session is needed.

local path = arg[1]
local file = io.open (path, "rb")
if file == nil then print ("FAIL: can't read " .. path) os.exit (1) end
local data = file:read ("a")
file:close ()

if string.sub (data, 1, 4) ~= "RIFF" or string.sub (data, 9, 12) ~= "WAVE" then
	print ("FAIL: " .. path .. " is not a WAV file") os.exit (1)
end

local position, format, bits, body, bodySize = 13, nil, nil, nil, nil

while position + 8 <= #data do
	local id = string.sub (data, position, position + 3)
	local size = string.unpack ("<I4", data, position + 4)

	if id == "fmt " then
		format, _, _, _, _, bits = string.unpack ("<I2I2I4I4I2I2", data, position + 8)
	elseif id == "data" then
		body, bodySize = position + 8, math.min (size, #data - position - 7)
	end

	position = position + 8 + size + (size % 2)
end

-- 3: IEEE float; 0xFFFE: extensible (Ardour writes it for float too).
if body == nil or bits ~= 32 or (format ~= 3 and format ~= 0xFFFE) then
	print ("FAIL: " .. path .. " is not 32-bit float audio") os.exit (1)
end

local sum, count = 0.0, bodySize // 4

for offset = 0, count - 1 do
	local x = string.unpack ("<f", data, body + 4 * offset)
	sum = sum + x * x
end

if count == 0 then print ("FAIL: " .. path .. " holds no samples") os.exit (1) end
local rms = math.sqrt (sum / count)
print (string.format ("rms %.3f", rms > 0 and 20 * math.log (rms, 10) or -999))
