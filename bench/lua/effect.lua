-- A particle effect stepped every frame: small tables of numeric fields read
-- and written by name, math.sin/cos/random, a new table for each particle that
-- dies. Lifetimes are fixed by the spawn count, so everything printed is the
-- same whatever the random numbers are.
local sin, cos, random = math.sin, math.cos, math.random

local COUNT, FRAMES, DT = 3000, 300, 1 / 60
local GRAVITY, TWO_PI = 98, 6.2831853

local spawned = 0

local function spawn(x, y)
  spawned = spawned + 1
  local angle = random() * TWO_PI
  local speed = 40 + random() * 60
  return {
    x = x, y = y,
    vx = cos(angle) * speed, vy = sin(angle) * speed,
    life = 0.5 + math.mod(spawned, 7) * 0.25, age = 0,
    size = 4 + random() * 4, grow = 0.5 + random(),
    rot = random() * TWO_PI, spin = random() * 4 - 2,
    r = 1, g = 0.5 + random() * 0.5, b = 0.2, a = 1,
  }
end

local particles = {}
for i = 1, COUNT do particles[i] = spawn(400, 300) end

local deaths, drawn, quads = 0, 0, 0
for frame = 1, FRAMES do
  local t = frame * DT
  local wind = sin(t * 2) * 5
  local ex, ey = 400 + cos(t) * 100, 300 + sin(t) * 50
  for i = 1, COUNT do
    local p = particles[i]
    local age = p.age + DT
    if age >= p.life then
      deaths = deaths + 1
      particles[i] = spawn(ex, ey)
    else
      p.age = age
      p.vx = p.vx + wind * DT
      p.vy = p.vy + GRAVITY * DT
      p.x = p.x + p.vx * DT
      p.y = p.y + p.vy * DT
      p.rot = p.rot + p.spin * DT
      local k = age / p.life
      p.a = 1 - k
      p.size = p.size + p.grow * DT
      p.g = p.g * 0.99
    end
  end
  -- the draw pass: a turned quad for each visible particle
  for i = 1, COUNT do
    local p = particles[i]
    if p.a > 0 then
      local c, s = cos(p.rot) * p.size, sin(p.rot) * p.size
      local x0, y0 = p.x - c + s, p.y - s - c
      local x1, y1 = p.x + c + s, p.y + s - c
      if x0 < x1 + 1e9 and y0 < y1 + 1e9 then quads = quads + 1 end
      drawn = drawn + 1
    end
  end
end
print("frames", FRAMES, "particles", table.getn(particles))
print("deaths", deaths, "spawned", spawned)
print("drawn", drawn, "quads", quads)
