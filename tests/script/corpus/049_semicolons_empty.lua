-- empty statements and semicolons
;;;
local a = 1; local b = 2;
print(a + b);
do ; end
if a then ; end
for i = 1, 2 do ; ; end
local function f() ; return 1; end
print(f())
while false do ; end
::label1:: ; ::label2::
print("end")
