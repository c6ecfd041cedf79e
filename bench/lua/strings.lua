-- String building and matching: format, concat, find, gsub, case and bytes.
local format, find, gsub, sub = string.format, string.find, string.gsub, string.sub
local floor = math.floor

local parts = {}
for i = 1, 15000 do
  parts[i] = format("%d:%s:%5.2f:%x", i, "item" .. i, i / 7, i)
end
local text = table.concat(parts, ",")
print("text", string.len(text))

local same = 0
gsub(text, "(%d+):item(%d+)", function(a, b)
  if a == b then same = same + 1 end
end)
print("pairs", same)

local words, digits, spaces = 0, 0, 0
gsub(text, "%a+", function() words = words + 1 end)
gsub(text, "%d", function() digits = digits + 1 end)
local spaced = gsub(text, ",", ", ")
gsub(spaced, "%s", function() spaces = spaces + 1 end)
print("classes", words, digits, spaces)

local upper = string.upper(text)
local lower = string.lower(upper)
print("case", lower == text, string.len(upper))

local found, pos = 0, 1
while true do
  local s, e = find(text, "item1%d%d:", pos)
  if not s then break end
  found = found + 1
  pos = e + 1
end
print("find", found, find(text, "item14999", 1, true))

local swapped = gsub(sub(text, 1, 200000), "(%w+):(%w+)", "%2=%1")
print("swap", string.len(swapped), sub(swapped, 1, 30))

local acc = {}
for i = 1, 40000 do
  local c = i - floor(i / 26) * 26
  acc[i] = string.char(65 + c) .. string.rep("-", c - floor(c / 4) * 4)
end
local joined = table.concat(acc)
local sum = 0
for i = 1, string.len(joined), 7 do sum = sum + string.byte(joined, i) end
print("bytes", string.len(joined), sum)

local s = ""
for i = 1, 3000 do s = s .. format("%3d|", i) end
print("concat", string.len(s), sub(s, -8))

local trimmed = 0
for i = 1, 20000 do
  local line = "   value " .. i .. "   "
  local _, _, v = find(line, "^%s*(.-)%s*$")
  trimmed = trimmed + string.len(v)
end
print("trim", trimmed)

local q = format("%q", "a \"quoted\"\n\\ line")
print("quote", q, format("%-8s|%08.3f|%+d|%g", "ab", 3.14159, 42, 1e20))
