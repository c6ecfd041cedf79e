-- Arithmetic loops: numeric for, while and repeat with mixed operations.
local floor = math.floor

local s = 0
for i = 1, 4000000 do
  s = s + i * 2 - 1
end
print("sum", s)

local x = 0
for i = 1, 1000000 do
  x = x + i / 3 - floor(i / 7)
end
print("mix", x)

-- integer-valued recurrence kept below 2^31 with a manual modulo
local seed, acc = 12345, 0
local i = 0
while i < 1000000 do
  seed = seed * 1103 + 12345
  seed = seed - floor(seed / 2147483647) * 2147483647
  if seed > 1073741823 then acc = acc + 1 else acc = acc - 1 end
  i = i + 1
end
print("lcg", seed, acc)

local n, steps = 27, 0
repeat
  local m = n
  while m ~= 1 do
    if floor(m / 2) * 2 == m then m = m / 2 else m = 3 * m + 1 end
    steps = steps + 1
  end
  n = n + 1
until n > 30000
print("collatz", steps)
