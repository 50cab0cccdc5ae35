-- The plugin's state as the session files carry it, in plain Lua (5.3): the instrument's state
-- document (JUCE's binary XML) inside an LV2 state string (JUCE's own base64) or inside a VST3
-- preset stream (standard base64 in the session file).

vorlune_state = {}

local function read_file (path)
	local file = io.open (path, "rb")
	if not file then
		return nil
	end
	local text = file:read ("a")
	file:close ()
	return text
end
vorlune_state.read_file = read_file

-- JUCE's MemoryBlock::toBase64Encoding: "<size>.<characters>", six bits per character taken
-- from the bytes' lowest bits upwards.
function vorlune_state.decode_juce_base64 (text)
	local size, characters = text:match ("^(%d+)%.(.*)$")
	assert (size, "not JUCE base64")
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local bytes, bits, count = {}, 0, 0
	for c in characters:gmatch (".") do
		local value = alphabet:find (c, 1, true)
		assert (value, "not JUCE base64")
		bits = bits | ((value - 1) << count)
		count = count + 6
		while count >= 8 do
			bytes[#bytes + 1] = string.char (bits & 0xff)
			bits = bits >> 8
			count = count - 8
		end
	end
	return table.concat (bytes):sub (1, tonumber (size))
end

-- RFC 4648 base64, as GLib writes it.
function vorlune_state.decode_base64 (text)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local bytes, bits, count = {}, 0, 0
	for c in text:gsub ("[^%w%+/]", ""):gmatch (".") do
		bits = (bits << 6) | (alphabet:find (c, 1, true) - 1)
		count = count + 6
		if count >= 8 then
			count = count - 8
			bytes[#bytes + 1] = string.char ((bits >> count) & 0xff)
		end
	end
	return table.concat (bytes)
end

-- The state document JUCE's binary XML holds: "VC2!", a 32-bit length, the UTF-8 text.
function vorlune_state.document (bytes)
	local at = bytes:find ("VC2!", 1, true)
	assert (at, "no JUCE binary XML in the state")
	local length = string.unpack ("<I4", bytes, at + 4)
	return bytes:sub (at + 8, at + 8 + length - 1):gsub ("%z.*$", "")
end

-- The state string an LV2 state.ttl holds for the plugin.
function vorlune_state.lv2_state_string (ttl)
	local value = ttl:match ("StateString>%s*\"([^\"]*)\"")
	assert (value, "no state string in the LV2 state")
	return value
end

-- RFC 4648 base64 with padding, as GLib reads it.
function vorlune_state.encode_base64 (bytes)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local out = {}
	for i = 1, #bytes, 3 do
		local a, b, c = bytes:byte (i, i + 2)
		local n = (a << 16) | ((b or 0) << 8) | (c or 0)
		for k = 0, 3 do
			if k <= 1 or (k == 2 and b) or (k == 3 and c) then
				local index = (n >> (18 - 6 * k)) & 63
				out[#out + 1] = alphabet:sub (index + 1, index + 1)
			else
				out[#out + 1] = "="
			end
		end
	end
	return table.concat (out)
end

-- A VST3 preset stream holding the component state, as Ardour keeps one in its session:
-- header "VST3", version 1, the class ID as 32 hex digits, the chunk list's offset; the data;
-- the chunk list.
function vorlune_state.vstpreset (class_id, component)
	assert (#class_id == 32, "a VST3 class ID has 32 hex digits")
	local header_size = 4 + 4 + 32 + 8
	local list = "List" .. string.pack ("<i4", 1) .. "Comp" .. string.pack ("<i8<i8", header_size, #component)
	return "VST3" .. string.pack ("<i4", 1) .. class_id .. string.pack ("<i8", header_size + #component) .. component .. list
end

-- Replaces the component state of the one VST3 plugin in a saved session file.
function vorlune_state.put_vst3_component_state (session_file, component)
	local session = read_file (session_file)
	assert (session, "no session file " .. session_file)
	local class_id = session:match ('<Processor [^>]-type="vst3" unique%-id="(%x+)"')
	assert (class_id, "the session holds no VST3 plugin")
	local chunk = vorlune_state.encode_base64 (vorlune_state.vstpreset (class_id, component))
	local replaced, count = session:gsub ("<chunk>[^<]*</chunk>", function () return "<chunk>" .. chunk .. "</chunk>" end)
	assert (count == 1, "the session holds no single VST3 state")
	local file = assert (io.open (session_file, "wb"))
	file:write (replaced)
	file:close ()
end

-- The plugin's state document as the session's snapshot saved it: for LV2 the state folder the
-- snapshot names, for VST3 the preset stream inside the snapshot.
function vorlune_state.saved_document (directory, snapshot, format)
	local session = read_file (directory .. "/" .. snapshot .. ".ardour")
	assert (session, "no snapshot " .. snapshot)
	if format == "lv2" then
		local id, state_dir = session:match ('<Processor id="(%d+)"[^>]-type="lv2".-<lv2 [^>]-state%-dir="([^"]+)"')
		assert (id, "the snapshot holds no LV2 plugin state")
		local ttl = read_file (directory .. "/plugins/" .. id .. "/" .. state_dir .. "/state.ttl")
		assert (ttl, "the LV2 state folder is missing")
		return vorlune_state.document (vorlune_state.decode_juce_base64 (vorlune_state.lv2_state_string (ttl)))
	end
	local chunk = session:match ('type="vst3".-<chunk>%s*([^<]+)%s*</chunk>')
	assert (chunk, "the snapshot holds no VST3 plugin state")
	return vorlune_state.document (vorlune_state.decode_base64 (chunk))
end
