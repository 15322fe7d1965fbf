-- Run by ardour7-lua: loads Aurelo (VST 2.4) on a stereo track of a new session,
-- feeds it the Dummy backend's sine wave, reads the track's meter, then saves the
-- session with bypass on, reopens it and reads the settings back.
local sessionDir, pluginName = arg[1], "Aurelo"

local function fail(message)
  print("RESULT FAIL " .. message)
  close_session()
  os.exit(1)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then print("RESULT FAIL no Dummy backend"); os.exit(1) end
backend:set_device_name("Sine Wave")

local s = create_session(sessionDir, "aurelo", 48000)
if not s then print("RESULT FAIL cannot create a session"); os.exit(1) end

local track = s:new_audio_track(2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true, false):front()
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == pluginName and p.type == ARDOUR.PluginType.LXVST then info = p end
end
if not info then fail("Ardour did not find the VST2 plug-in") end
if info.unique_id ~= tostring(0x41753031) then fail("unique id " .. info.unique_id .. " is not Au01") end

local proc = ARDOUR.LuaAPI.new_plugin(s, pluginName, ARDOUR.PluginType.LXVST, "")
if proc:isnil() then fail("cannot instantiate the plug-in") end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot add the plug-in to the track") end

local plugin = proc:to_insert():plugin(0)
if plugin:parameter_count() ~= 30 then fail("parameter count " .. plugin:parameter_count()) end

-- Highest peak at the track's meter (after the plug-in) over half a second.
local function level()
  ARDOUR.LuaAPI.usleep(300000)
  track:peak_meter():reset_max()
  ARDOUR.LuaAPI.usleep(500000)
  return track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterMaxPeak)
end

local running = level()
print(string.format("level with the start settings: %.1f dBFS", running))
if not (running > -60 and running < 0) then fail("no plausible signal through the plug-in") end

ARDOUR.LuaAPI.set_processor_param(proc, 28, 0)  -- Out Gain to its minimum
local silenced = level()
print(string.format("level with Out Gain at 0: %.1f dBFS", silenced))
if silenced > -90 then fail("Out Gain at 0 does not silence the output") end

ARDOUR.LuaAPI.set_processor_param(proc, 28, 0.5)  -- back to unity
local restored = level()
print(string.format("level with Out Gain back at unity: %.1f dBFS", restored))
-- The chain's compressors, delay and reverb keep moving, so only roughly the same.
if not (restored > -60 and math.abs(restored - running) < 6) then fail("the level does not come back") end

-- Saved and reopened with bypass on and Drive moved: the session brings both back.
ARDOUR.LuaAPI.set_processor_param(proc, 9, 0.6)   -- Drive
ARDOUR.LuaAPI.set_processor_param(proc, 29, 1)    -- Bypass
ARDOUR.LuaAPI.usleep(200000)
s:save_state("", false, false, false, false, false)
close_session()

s = load_session(sessionDir, "aurelo")
if not s then print("RESULT FAIL cannot reopen the saved session"); os.exit(1) end
local reopened = s:route_by_name("Vocal")
if reopened:isnil() then fail("the reopened session has no Vocal track") end
proc = reopened:nth_plugin(0)
if proc:isnil() then fail("the reopened track has no plug-in") end
local bypassValue = ARDOUR.LuaAPI.get_processor_param(proc, 29, true)
local driveValue = ARDOUR.LuaAPI.get_processor_param(proc, 9, true)
print(string.format("after reopening: Bypass %.2f, Drive %.2f", bypassValue, driveValue))
if bypassValue < 0.5 then fail("bypass did not come back on with the session") end
if math.abs(driveValue - 0.6) > 0.01 then fail("Drive did not come back with the session") end

print("RESULT PASS")
close_session()
