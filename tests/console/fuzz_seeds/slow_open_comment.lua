a[=[c[d[e[f[g_h[i[j[k[l[m[n[oÿÿÿ1-- console operators:+=	1
print(a, s, t[1], t.forms ofe  thconsif 's oÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿwn oüperators
local a, b = 0b1011, 0x0f.8
a \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3a< 
 =>>3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own ïpera end
local function f(n) return n * 2 end
a += f(3) + ft.forms ofe  thconsif 's oÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿwn oüperators
local a, b = 0b1011, 0x0f.8
an n * 2 end
a += f(3) + ft.forms ofe  thconsif 's oÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ-ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿwn oüperators
local a, b = 0b1011, 0x0f.8
a \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 2
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own opera end
local function f(n) return n * 2 end
a += f(3) + f(4)
a -= (b + 1) * 2
	a	+=	1
pt[1], t.forms of the console's own3
loca operators
local a, b = 0b1011, 0x0[-  ÕÑš¤f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œ[h[i[j[k[l(4)
a -= (b + 1) * 2
	a	+=	1
pt[1], t.forms of the co[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1]+=1es
l = 4}}
t[1] += 10
t$a % 3 + 1] 

a <<>= 3a< 
 =>>3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own ïpera end
local function f(n) return n * 2 end
a += f(3) + ft.forms ofe  thconsif 's oÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿwn oüperators
local a, b = 0b1011, 0x0f.8
an n * 2 end
a += f(3) + ft.forms ofe  thconsif 's oÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ-ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿwn oüperators
local a, b = 0b1011, 0x0f.8
a \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own opera end
local function f(n) return n * 2 end
a += f(3) + f(4)
a -= (b + 1) * 2
	a	+=	1
pt[1], t.forms of the console's own3
loca operators
local a, b = 0b1011, 0x0[- çÒ.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œ[h[i[j[k[l(4)
a -= (b + 1) * 2
	a	+=	1
pt[1], t.forms of the console's own operators
local a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >6= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own operat \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own operat \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3
<<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œ[h[i[j[k[l(4)
a -= (b + 1) * 2
	a	+=	1
pt[1], t.forms of the console's own operators
local a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p""..=[[
--[[
">>=-=[]]-- conscoml s = "+ (1  ) x"
s ..= "y" .. a
l*while ¥ws*********oca|=0]+=1]+=1]+=1]= p.dx * 2 - 1
p.n)
t \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own operat \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's ow[p[q[r[s[z+=2] <<= 2
a -= (b + 1) * 2
	a	+=	1
pt[1], t.forms of the co[r[s[z+=2] <<= 2
a >>= 1
a >>>= 1
a <<>= 3a< 
 =>>3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own ïpera end
local function f(n) return n * 2 end
a += f(3) + ft.forms ofe  thconsif 's oÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿwn oüperators
local a, b = 0b1011, 0x0f.8
an n * 2 end
a += f(3) + ft.forms ofe  thconsif 's oÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ-ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿwn oüperators
local a, b = 0b1011, 0x0f.8
a \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b10 b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
  f-- "!="eveandralnd lines that end ch kind
g ..a-= 1
t.v.+=1]+=5)+»1]+a >>= 1
a >>>= 1
a <<>=1]+=1]+=1]+=1]+=1]+=1]+"v"].w /1]+=1]+=`": " ..n, done)]+=1]=1T+< outsid]+]=1]= 3
a >><= 3
local n = 5
n \=a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own operat \= 2
a &= 0xff
a |= 0x100
a ^^= ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿocal a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[sms of the console's own operators
local a, b = 0b1011, 0x0[-  -.e[f[g[h[i[j[k[l[m[n[o[p[q[r[s[z+=2] <<= 2
a >>= 2
a >>>= 1
a <<>= 3
a >><= 3
local n = 5
n \= 2 rint(a, s, t[1], t.fo’Œß™ß‰he console's own operators
local a, b = 0b10+=1]+=111, 0x0[-  -.e[un<= 0) del(parts, p)
 or p in a 1û 3 do a += ompound asÙ=<= 3
local n = 5
n \= 2 n &=+ÿÿÿ<= 3
loÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙÙ=2]+cal  s, t[1], t.fo’Œß™ß‰he cons]+=1]nsideole's own opera end
local function f(n) return n 
lo1]+=1[

* 2 endnt(a, n)
