-- a serializer with sorted keys (order-independent output)
local function serialize(v, out)
  local ty = type(v)
  if ty == "table" then
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = tostring(k) end
    table.sort(keys)
    out[#out + 1] = "{"
    for i, k in ipairs(keys) do
      if i > 1 then out[#out + 1] = "," end
      out[#out + 1] = k .. "="
      local val = v[k]
      if val == nil then val = v[tonumber(k)] end
      serialize(val, out)
    end
    out[#out + 1] = "}"
  elseif ty == "string" then
    out[#out + 1] = '"' .. v .. '"'
  else
    out[#out + 1] = tostring(v)
  end
  return out
end
print(table.concat(serialize({b = 1, a = {x = true, y = "s"}, c = {1, 2}}, {})))
