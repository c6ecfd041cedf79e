-- The window script's support library: the window system's constants, the tables of the
-- message loop and the script-level functions screens and dialogs are built with. It runs
-- once, when the window script starts, after the native functions and window classes.

LUA_PATH = "?;../?;../../?"

kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8

kPush = 0
kToggle = 1
kRadio = 2

kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128

kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

kUserMessageBase = 1000

gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}

-- Message types, as the engine numbers them.
kGeneric = 0
kCloseWindow = 1
kDefaultAction = 2
kButtonPress = 3
kPressAnyKey = 4
kQuitNow = 5
kModalClosed = 6
kTextEditChanged = 7
kCommandOnly = 8
kSliderValChanged = 9
kSliderMouseUp = 10
kSliderPageUp = 11
kSliderPageDown = 12

-- Names of game-state values and settings.
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"
kCheatMode = "cheatmode"
kComputerId = "computerid"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

function Color(r, g, b, a)
  if not a then return { r / 255, g / 255, b / 255, 1 } end
  return { r / 255, g / 255, b / 255, a / 255 }
end

function FColor(r, g, b, a)
  return { r, g, b, a or 1 }
end

function Push(w)
  table.insert(gParent, 1, w)
end

function Pop()
  table.remove(gParent, 1)
end

function DoWindow(t)
  t.beginGroup = gBeginGroup
  gBeginGroup = 0
  GenericCreate(t)
  MakeDialog(t)
  PopWindow()
end

function DoDialogCommand(i, f)
  f()
end

function MakeDialog(t)
  local style = gCurrentDefaultStyle
  if t.name and t.name ~= "" then SetWindowName(t.name) end
  table.foreachi(t, DoDialogCommand)
  typename = t.typename
  gCurrentDefaultStyle = style
  if typename then PostCreate(t, typename) end
end

-- Called by every generated window constructor.
function Creating(name, t)
end

function SetBeginGroup()
  gBeginGroup = 1
end

function BeginGroup()
  return function() SetBeginGroup() end
end

function GetTag(t, key, inherited)
  if t[key] then return t[key] end
  if not inherited then return GetTag(gCurrentDefaultStyle, key, true) end
  if t.parent then return GetTag(t.parent, key, true) end
  return nil
end

function SetDefaultStyle(s)
  gCurrentDefaultStyle = s
end

function SetStyle(s)
  return function() SetDefaultStyle(s) end
end

function AppendStyle(s)
  return function()
    s.parent = gCurrentDefaultStyle
    SetDefaultStyle(s)
  end
end

function SetFocus(name)
  RealSetFocus(name)
end

function SetDefault(x)
  return function() end
end

function DistributeX(n)
  divisor = n + 1
  d = {}
  for i = 1, n do d[i] = i / divisor * gDialogWidth end
  return d
end

function DistributeY(n)
  local t = {}
  for i = 1, n do t[i] = i / (n + 1) * gDialogHeight end
  return t
end

function WaitForCloseMessage(id)
  while true do
    local msg = WaitForMessage()
    if msg then
      gLastMessage = msg
      if msg.type == kModalClosed then
        if msg.name == id then return end
        gClosedWindows[msg.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end

function DoModal(file)
  local id = PushModal(file)
  ReadFile(file)
  DoFitToChildren()
  WaitForCloseMessage(id)
  local result = gReturnValue
  gReturnValue = nil
  return result
end

function DoMainWindow(file)
  PushModal(file)
  local depth = GetWindowDepth()
  ReadFile(file)
  DoFitToChildren()
  while true do
    local msg = WaitForMessage()
    if msg then
      gLastMessage = msg
      if GetWindowDepth() < depth then return end
    end
  end
end

function ModalReturn(v)
  gReturnValue = v
end

function DisplaySplash(movie, image, duration)
  local id = PushModal("DisplaySplash")
  local translate = GetTag({}, "translate") or false
  local allowInput = GetTag({}, "allowInput") or false
  inMovie = StartMovie(movie, translate, allowInput)
  local finish = GetTimer() + duration
  local disableAbort = GetTag({}, "disableAbort") or false
  if not inMovie then
    local overlay = GetTag({}, "splashoverlay") or Group({})
    if not image then return end
    MakeDialog { Bitmap { name = "splashimage", image = image, autoscale = true, overlay } }
    UpdateWindow()
    Pause(50)
    UpdateWindow()
    Pause(50)
  end
  if inMovie or ImageLoaded("splashimage") then
    while true do
      local msg = WaitForMessage(1)
      if not inMovie and GetTimer() > finish then break end
      if msg then
        if msg.type == kCloseWindow then break end
        if msg.type == kModalClosed then
          if msg.name == id then break end
          gClosedWindows[msg.name] = true
        end
        if msg.type == kPressAnyKey and not disableAbort then break end
      end
      if inMovie and not IsMoviePlaying() then break end
    end
  end
  if inMovie then StopMovie() end
  PopModal(id)
end

function FlushMessages()
  while HandleGetMessage(1) do end
  gCommandQueue = {}
  gMessageQueue = {}
end

function WaitForMessage(timeout, skipQueue)
  if not skipQueue and table.getn(gMessageQueue) > 0 then
    message = table.remove(gMessageQueue)
    return message
  end
  local m, cmd = HandleGetMessage(timeout)
  if cmd then
    gYieldResult = cmd()
  elseif table.getn(gCommandQueue) > 0 then
    local queued = table.remove(gCommandQueue)
    gYieldResult = queued()
  end
  return m
end

function Yield()
  return coroutine.yield()
end

function ReadFile(name)
  return dofile("assets/" .. name)
end

function CloseWindow(v)
  PostMessage(CreateCloseMessage())
  if v then ModalReturn(v) end
end

function CustomCreator(x)
end

function GetString(label, a1, a2, a3, a4, a5)
  return _GetString(label, a1 or "", a2 or "", a3 or "", a4 or "", a5 or "")
end

function SetBitmap(name, image, scale)
  if scale == nil then scale = 1 end
  _SetBitmap(name, image, scale)
end

function PopModal(name)
  DoPopModal(name)
end

function SwapToModal(file)
  ClearModalChildren()
  ReadFile(file)
  DoFitToChildren()
end

function DisplayDialog(t)
  local file = t[1]
  if not file or file == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return
  end
  local id = PushModal(file)
  gDialogTable = t
  ReadFile(file)
  WaitForCloseMessage(id)
  local result = gReturnValue
  gReturnValue = nil
  return result
end

function SelectLayer(n)
  return function() DoSelectLayer(n) end
end

function Group(t)
  return function() MakeDialog(t) end
end

function FitToChildren()
  return function() DoFitToChildren() end
end

function Pause(ms, anyKey)
  if anyKey == nil then anyKey = false end
  local finish = GetTimer() + ms
  while GetTimer() < finish do
    local msg = WaitForMessage(finish - GetTimer(), true)
    if msg then
      if anyKey == true and msg.type == kPressAnyKey then return end
      table.insert(gMessageQueue, msg)
    end
  end
end

function SetState(name, value)
  if value == true then value = 1 elseif value == false then value = 0 end
  _SetState(tostring(name), tostring(value))
end

function RegisterHotkey(key, button)
  if key and button then _RegisterHotkey(key, button) end
end
