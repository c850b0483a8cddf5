-- Drives one MAME run of the viewer's emulator test. Reads plan.txt, whose lines are
-- "FRAME ACTION ARGUMENTS", and carries each out once that many frames are done:
--   load FILE                  loads the .xex FILE as DOS does, with the start-up ROM's help
--   snap                       a snapshot (snap/MACHINE/0000.png, 0001.png, ... in order)
--   key TEXT                   types TEXT ("space" for a space)
--   console NAME 1|0           holds or lets go of START, SELECT or OPTION
--   press PORT MASK 1|0        holds or lets go of the input MASK of PORT (":keyboard.0 8" is BREAK)
--   poke ADDRESS BYTE          writes BYTE at ADDRESS (both in hexadecimal)
--   dump ADDRESS LENGTH FILE   writes that memory to FILE (ADDRESS in hexadecimal)
--   exit
-- Loading: the segments are written into memory up to the one that sets INITAD; the ROM is then
-- asked (LoaderCommand = 1) to call the init routine, and loading goes on only once it has
-- returned (LoaderCommand back to 0), as under DOS. After the last segment it is asked (2) to
-- run the program at RUNAD.
local space = manager.machine.devices[":maincpu"].spaces["program"]
local LoaderCommand = 0x0700

local plan = {}
local plan_file = assert(io.open("plan.txt", "r"))
for line in plan_file:read("a"):gmatch("[^\n]+") do
  local frame, action, rest = line:match("^(%d+)%s+(%S+)%s*(.*)$")
  if frame then table.insert(plan, {frame = tonumber(frame), action = action, rest = rest}) end
end
plan_file:close()

local loader = nil
local function word(data, at) return data:byte(at) + 256 * data:byte(at + 1) end
local function load_more()
  local data = loader.data
  while loader.at + 3 <= #data do
    local first = word(data, loader.at)
    if first == 0xFFFF then
      loader.at = loader.at + 2
      first = word(data, loader.at)
    end
    local last = word(data, loader.at + 2)
    loader.at = loader.at + 4
    for address = first, last do
      space:write_u8(address, data:byte(loader.at))
      loader.at = loader.at + 1
    end
    if first <= 0x2E3 and last >= 0x2E2 then
      space:write_u8(LoaderCommand, 1)
      return
    end
  end
  space:write_u8(LoaderCommand, 2)
  loader = nil
end

local function console_field(name)
  for field_name, field in pairs(manager.machine.ioport.ports[":console"].fields) do
    if field_name:find(name) then return field end
  end
  error("no console key " .. name)
end

local frame = 0
emu.register_frame_done(function()
  frame = frame + 1
  if loader and space:read_u8(LoaderCommand) == 0 then load_more() end
  for _, step in ipairs(plan) do
    if step.frame == frame then
      if step.action == "load" then
        local file = assert(io.open(step.rest, "rb"))
        loader = {data = file:read("a"), at = 1}
        file:close()
        load_more()
      elseif step.action == "snap" then
        manager.machine.video:snapshot()
      elseif step.action == "key" then
        manager.machine.natkeyboard:post(step.rest == "space" and " " or step.rest)
      elseif step.action == "console" then
        local name, value = step.rest:match("^(%S+)%s+(%d)$")
        console_field(name):set_value(tonumber(value))
      elseif step.action == "press" then
        local port, mask, value = step.rest:match("^(%S+)%s+(%d+)%s+(%d)$")
        local field = assert(manager.machine.ioport.ports[port]:field(tonumber(mask)), "no input " .. step.rest)
        field:set_value(tonumber(value))
      elseif step.action == "poke" then
        local address, byte = step.rest:match("^(%x+)%s+(%x+)$")
        space:write_u8(tonumber(address, 16), tonumber(byte, 16))
      elseif step.action == "dump" then
        local address, length, name = step.rest:match("^(%x+)%s+(%d+)%s+(%S+)$")
        local out = assert(io.open(name, "wb"))
        for i = 0, tonumber(length) - 1 do out:write(string.char(space:read_u8(tonumber(address, 16) + i))) end
        out:close()
      elseif step.action == "exit" then
        -- At once: MAME's own exit, after a script has written files, now and then crashes
        -- while it shuts down. Snapshots and dumps are written by then.
        os.exit(0)
      end
    end
  end
end)
