-- Recursive calls: naive Fibonacci and a recursive tree walk.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end

local function build(depth)
  if depth == 0 then return 1 end
  return {build(depth - 1), build(depth - 1)}
end

local function count(node)
  if type(node) == "number" then return node end
  return count(node[1]) + count(node[2])
end

print("fib", fib(29))
print("ack", ack(2, 300), ack(3, 5))
local leaves = 0
for i = 1, 8 do leaves = leaves + count(build(12)) end
print("tree", leaves)
