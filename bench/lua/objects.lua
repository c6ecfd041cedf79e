-- Objects with metatables: classes, inheritance, operators, __tostring and print.
local Point = {}
Point.__index = Point

function Point.new(x, y)
  return setmetatable({x = x, y = y}, Point)
end
function Point:add(o) return Point.new(self.x + o.x, self.y + o.y) end
function Point:len2() return self.x * self.x + self.y * self.y end
Point.__add = function(a, b) return a:add(b) end
Point.__eq = function(a, b) return a.x == b.x and a.y == b.y end
Point.__tostring = function(p) return "(" .. p.x .. "," .. p.y .. ")" end

local Point3 = setmetatable({}, {__index = Point})
Point3.__index = Point3
Point3.__tostring = function(p) return "(" .. p.x .. "," .. p.y .. "," .. p.z .. ")" end
function Point3.new(x, y, z)
  local p = setmetatable({x = x, y = y, z = z}, Point3)
  return p
end
function Point3:len2() return Point.len2(self) + self.z * self.z end

local acc = Point.new(0, 0)
for i = 1, 150000 do
  acc = acc + Point.new(i, -i)
end
print("sum", tostring(acc))

local l2 = 0
for i = 1, 100000 do
  local p = Point3.new(i, 1, 2)
  l2 = l2 + p:len2() - p.x * p.x
end
print("len2", l2)

local eq = 0
local origin = Point.new(1, 1)
for i = 1, 100000 do
  if Point.new(1, i - i + 1) == origin then eq = eq + 1 end
end
print("eq", eq)

local chars = 0
for i = 1, 60000 do
  chars = chars + string.len(tostring(Point3.new(i, i, i)))
end
print("tostring", chars)

local Account = {}
Account.__index = Account
function Account.new(b) return setmetatable({balance = b, log = {}}, Account) end
function Account:deposit(v) self.balance = self.balance + v; self.log[table.getn(self.log) + 1] = v end
function Account:withdraw(v)
  if v > self.balance then return false end
  self.balance = self.balance - v
  return true
end
local accounts = {}
for i = 1, 200 do accounts[i] = Account.new(i) end
local refused = 0
for r = 1, 300 do
  for i = 1, 200 do
    local a = accounts[i]
    a:deposit(r)
    if not a:withdraw(i * 3) then refused = refused + 1 end
  end
end
print("accounts", accounts[1].balance, accounts[200].balance, refused)

local proxy = setmetatable({}, {
  __index = function(t, k) return k * 2 end,
  __newindex = function(t, k, v) rawset(t, k, v + 1) end,
})
local psum = 0
for i = 1, 50000 do psum = psum + proxy[i] end
for i = 1, 1000 do proxy[i] = i end
print("proxy", psum, proxy[10], proxy[5000])

for i = 1, 3000 do print(Point.new(i, i + 1), Point3.new(i, 0, -i)) end
