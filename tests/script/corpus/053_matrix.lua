-- small matrices as nested tables
local function mat(r, c, f)
  local m = {}
  for i = 1, r do
    m[i] = {}
    for j = 1, c do m[i][j] = f(i, j) end
  end
  return m
end
local function mul(a, b)
  return mat(#a, #b[1], function(i, j)
    local s = 0
    for k = 1, #b do s = s + a[i][k] * b[k][j] end
    return s
  end)
end
local a = mat(3, 3, function(i, j) return i + j end)
local id = mat(3, 3, function(i, j) if i == j then return 1 else return 0 end end)
local p = mul(a, id)
print(p[1][1], p[2][3], p[3][3])
local q = mul(a, a)
print(q[1][1], q[3][3])
