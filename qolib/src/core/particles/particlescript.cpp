/*
 * Holds the Lua text that lets effect scripts write rules as ordinary expressions: arithmetic on
 * values and member handles computes nothing, but builds nested tables of a command name and its
 * operands. Init and Anim, as free functions or as methods of a member, pass such a tree to
 * CompileParameters, which calls CompileParam on each element, and only then accumulate the result
 * into the init or anim stream. The member forms first wrap the expression in an assign node of
 * value, base and size. ValueMT is created here, while ParticleMemberMT must already exist when
 * the chunk runs, because the text only adds fields to it.
 */
#include "core/particles/particlescript.h"

const char* const kParticleScriptName = "particles.lua";

// Numeric keys build index nodes, while other keys look up the metatable, which is how pm:Anim
// finds its method. A generator carries unspent milliseconds between calls: at 30 a second, a 50
// ms step gives floor(1.5) = 1 particle, spends 33 ms and keeps 17; the next 50 ms make 67, giving
// 2 particles and keeping 1. Each generator has its own remainder, but creating one also replaces
// the global ParticlesPerSecond. A timeout tests before it subtracts, so a duration of 1 with
// steps of 0.5 first returns true on the fourth call. RequireVelocity allocates only while
// pVelocity is unset, so repeated calls share one member.
const char* const kParticleScript = R"LUA(
kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

ValueMT = {}
-- Unary minus hands its metamethod a second, empty operand: the node takes the first only.
ValueMT.__lt = function(...) return CreateValue("lt", arg) end
ValueMT.__le = function(...) return CreateValue("le", arg) end
ValueMT.__add = function(...) return CreateValue("add", arg) end
ValueMT.__sub = function(...) return CreateValue("sub", arg) end
ValueMT.__div = function(...) return CreateValue("div", arg) end
ValueMT.__mul = function(...) return CreateValue("mul", arg) end
ValueMT.__unm = function(a) return CreateValue("unm", {a, n = 1}) end
ValueMT.__index = function(value, key)
  if type(key) == "number" then
    return CreateValue("vindex", {value, key})
  end
  return ValueMT[key]
end

function CreateValue(name, args)
  t = {cmd = name, params = args}
  setmetatable(t, ValueMT)
  return t
end

ParticleMemberMT.__lt = function(...) return CreateValue("lt", arg) end
ParticleMemberMT.__le = function(...) return CreateValue("le", arg) end
ParticleMemberMT.__add = function(...) return CreateValue("add", arg) end
ParticleMemberMT.__sub = function(...) return CreateValue("sub", arg) end
ParticleMemberMT.__div = function(...) return CreateValue("div", arg) end
ParticleMemberMT.__mul = function(...) return CreateValue("mul", arg) end
ParticleMemberMT.__unm = function(a) return CreateValue("unm", {a, n = 1}) end
ParticleMemberMT.__index = function(pm, key)
  if type(key) == "number" then
    base, size = GetParticleMemberParts(pm)
    return CreateValue("index", {base, key})
  end
  return ParticleMemberMT[key]
end

ParticleMemberMT.Init = function(pm, p)
  base, size = GetParticleMemberParts(pm)
  CompileParameters({CreateValue("assign", {p, base, size})})
  AccumulateInitStream()
end

ParticleMemberMT.Anim = function(pm, p)
  base, size = GetParticleMemberParts(pm)
  CompileParameters({CreateValue("assign", {p, base, size})})
  AccumulateAnimStream()
end

function fGreater(a, b) return fLess(b, a) end
function fGreaterEqual(a, b) return fLessEqual(b, a) end

function Init(statement)
  CompileParameters({statement})
  AccumulateInitStream()
end

function Anim(statement)
  CompileParameters({statement})
  AccumulateAnimStream()
end

-- Nested nodes compile through this function again and replace the global sizes; each
-- call puts its own table back after every element, so its result sizes stay its own.
function CompileParameters(list)
  local own = {}
  sizes = own
  table.foreachi(list, function(i, v)
    local size = CompileParam(v)
    own[i] = size
    sizes = own
  end)
  return sizes
end

function Spawn(num)
  CreateParticles(num)
  Create()
end

function Value(x) return setmetatable({x}, ValueMT) end
function Vec2(x, y) return setmetatable({x, y}, ValueMT) end
function Vec3(x, y, z) return setmetatable({x, y, z}, ValueMT) end
function Color(r, g, b, a) return setmetatable({r, g, b, a}, ValueMT) end

function SetBlendMode(mode)
  SetRendererOption1(kBlendMode, mode)
end

function NewParticleGenerator()
  local accumulated = 0
  local generator = function(PPS, ms)
    local total = accumulated + ms
    local newParticles = math.floor(total / 1000 * PPS)
    local used = math.floor(newParticles * 1000 / PPS)
    -- A rate of 0 or an endless one gives NaN or infinity (x - x is then not 0): no
    -- particles, and the accumulator is left as it was, usable for the next rate.
    if newParticles - newParticles ~= 0 or used - used ~= 0 then return 0 end
    accumulated = total - used
    return newParticles
  end
  ParticlesPerSecond = generator
  return generator
end

function NewTimeout(seconds)
  local duration = seconds
  return function(step)
    if duration < 0 then return true end
    duration = duration - step
    return false
  end
end

function SetTexture(texture)
  _SetTexture(texture)
end

function RequireVelocity()
  if not pVelocity then pVelocity = Allocate(2) end
end

function SetUpGravity(accel)
  RequireVelocity()
  pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update() end

function GUI_Slider(default) return default end
function GUI_Texture(default) return default end
function GUI_Select(default) return default end
function GUI_PickTexture(default) return default end
function GUI_ColorPick(r, g, b, a) return r, g, b, a end
)LUA";
