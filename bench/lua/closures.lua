-- Closures and coroutines: counters, accumulators, generators, producer/consumer.
local function counter()
  local c = 0
  return function() c = c + 1; return c end
end

local total = 0
for i = 1, 30000 do
  local f = counter()
  for j = 1, 10 do total = total + f() end
end
print("counters", total)

local function compose(f, g) return function(x) return f(g(x)) end end
local function adder(n) return function(x) return x + n end end
local chain = adder(0)
for i = 1, 50 do chain = compose(adder(i), chain) end
local csum = 0
for i = 1, 20000 do csum = csum + chain(i) end
print("compose", csum)

local function map(t, f)
  local r = {}
  for i = 1, table.getn(t) do r[i] = f(t[i]) end
  return r
end
local base = {}
for i = 1, 1000 do base[i] = i end
local msum = 0
for k = 1, 100 do
  local r = map(base, function(v) return v * k end)
  msum = msum + r[1000]
end
print("map", msum)

local function gen(n)
  return coroutine.wrap(function()
    for i = 1, n do coroutine.yield(i) end
  end)
end
local gsum = 0
for k = 1, 300 do
  for v in gen(1000) do gsum = gsum + v end
end
print("generators", gsum)

local producer = coroutine.create(function()
  for i = 1, 200000 do coroutine.yield(i * 2) end
  return -1
end)
local consumed = 0
while true do
  local ok, v = coroutine.resume(producer)
  if v == -1 then break end
  consumed = consumed + v
end
print("producer", consumed, coroutine.status(producer))
