-- Table building: arrays, string-keyed hashes, records, insert, sort, traversal.
local floor = math.floor

local arr = {}
for i = 1, 100000 do arr[i] = i * 3 end
local s = 0
for i = 1, table.getn(arr) do s = s + arr[i] end
print("array", s)

local hash = {}
for i = 1, 30000 do hash["key" .. i] = i end
local hsum, hcount = 0, 0
for k, v in pairs(hash) do hsum = hsum + v; hcount = hcount + 1 end
for i = 1, 30000, 2 do hash["key" .. i] = nil end
local left = 0
for k, v in pairs(hash) do left = left + 1 end
print("hash", hsum, hcount, left)

local recs = {}
for i = 1, 20000 do
  local v = i * 7919
  recs[i] = {id = i, name = "n" .. i, v = v - floor(v / 1000) * 1000, tags = {i, i + 1}}
end
table.sort(recs, function(a, b)
  if a.v ~= b.v then return a.v < b.v end
  return a.id < b.id
end)
print("sorted", recs[1].id, recs[2].id, recs[20000].id, recs[10000].name)

local q = {}
for i = 1, 20000 do table.insert(q, i) end
local removed = 0
for i = 1, 5000 do removed = removed + table.remove(q) end
print("queue", table.getn(q), removed)

local grid = {}
for y = 1, 300 do
  local row = {}
  for x = 1, 300 do row[x] = x + y end
  grid[y] = row
end
local total = 0
for y = 1, 300 do
  local row = grid[y]
  for x = 1, 300 do total = total + row[x] end
end
print("grid", total)

local sparse = {}
for i = 1, 20000 do sparse[i * 37] = i end
local ssum = 0
for k, v in pairs(sparse) do ssum = ssum + k - v end
print("sparse", ssum)
