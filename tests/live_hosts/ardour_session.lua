-- Run by ardour7-lua for ardour.sh: a session at 44.1 kHz with one stereo
-- track, whose input records what jack-play plays (MIDSPLIT_SONG), then a
-- snapshot per plug-in setting, each exported by ardour7-export. Prints what
-- Ardour reports of the plug-ins: parameters, latency, presets.
local dir = assert(os.getenv("MIDSPLIT_SESSION"))
local song = assert(os.getenv("MIDSPLIT_SONG"))
local seconds = assert(tonumber(os.getenv("MIDSPLIT_SECONDS")))

assert(AudioEngine:set_backend("JACK", "", "") ~= nil, "no JACK backend")
assert(create_session(dir, "daw", 44100), "cannot create the session")
local track = Session:new_audio_track(2, 2, nil, 1, "song", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()

-- Record the song: the track armed, the transport rolling, then the player
-- started and its ports connected to the track's inputs.
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
local player = "jack-play-" .. io.popen("jack-play -c 3 '" .. song .. "' > /dev/null 2>&1 & echo $!"):read("*l")
local connected = false
for _ = 1, 300 do
  connected = track:input():audio(0):connect(player .. ":out_1") == 0 and
              track:input():audio(1):connect(player .. ":out_2") == 0
  if connected then break end
  ARDOUR.LuaAPI.usleep(10000)
end
assert(connected, "cannot connect " .. player .. " to the track")
ARDOUR.LuaAPI.usleep(math.floor((seconds + 1) * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
Session:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
Session:save_state("dry", false, false, false, false, false)

-- The parameter of that name, by Ardour's index.
local function parameter(plugin, name)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == name then return i end
  end
  error("no parameter " .. name)
end

-- snapshot NAME PROCESSOR {parameter name = value}: the plug-in on the track
-- with those settings, saved as snapshot NAME, then taken off again.
local function snapshot(name, proc, settings)
  assert(not proc:isnil(), "Ardour has no plug-in for " .. name)
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in for " .. name)
  local plugin = proc:to_insert():plugin(0)
  for label, value in pairs(settings) do
    assert(ARDOUR.LuaAPI.set_processor_param(proc, parameter(plugin, label), value), "cannot set " .. label)
  end
  ARDOUR.LuaAPI.usleep(1000000)  -- cycles for the plug-in to take the values and report its latency
  print(string.format("%s: %s, latency %d", name, proc:display_name(), proc:signal_latency()))
  Session:save_state(name, false, false, false, false, false)
  track:remove_processor(proc, nil, true)
end

local vst3 = ARDOUR.LuaAPI.new_plugin(Session, "Midsplit", ARDOUR.PluginType.VST3, "")
if not vst3:isnil() then
  local plugin = vst3:to_insert():plugin(0)
  local names = {}
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_input(i) then names[#names + 1] = plugin:parameter_label(i) end
  end
  print("VST3 parameters: " .. table.concat(names, ", "))
  local presets = {}
  for _, label in ipairs({"Default", "Karaoke", "Guide vocal", "A cappella", "Dialogue boost", "Wider",
                          "Karaoke (keep bass and drums)", "Dialogue"}) do
    if plugin:preset_by_label(label) then presets[#presets + 1] = label end
  end
  print("VST3 presets: " .. table.concat(presets, ", "))
end
snapshot("vst3-center", vst3, {Effect = 1})
snapshot("vst3-vocal-remover", ARDOUR.LuaAPI.new_plugin(Session, "Midsplit", ARDOUR.PluginType.VST3, ""), {Effect = 4})
snapshot("lv2-center", ARDOUR.LuaAPI.new_plugin(Session, "urn:midsplit:center", ARDOUR.PluginType.LV2, ""), {})
close_session()
