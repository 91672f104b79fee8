-- deeply nested ifs
local function grade(a, b, c)
  if a > 0 then
    if b > 0 then
      if c > 0 then return "+++"
      else
        if c == 0 then return "++0" else return "++-" end
      end
    else
      if c > 0 then return "+-+" end
      return "+-?"
    end
  elseif a == 0 then
    if b == 0 and c == 0 then return "000" end
    return "0??"
  end
  return "-??"
end
print(grade(1, 1, 1), grade(1, 1, 0), grade(1, 1, -1), grade(1, -1, 1))
print(grade(1, -1, -1), grade(0, 0, 0), grade(0, 1, 0), grade(-1, 0, 0))
