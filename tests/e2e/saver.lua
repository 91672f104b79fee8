-- the end-to-end test's cart: it saves its data, takes a screenshot,
-- records a short gif and a sound recording, then stops.
cartdata("vorn5_e2e")
dset(0,52)
n=0
function _update()
 n+=1
 if n==2 then extcmd("rec") extcmd("audio_rec") sfx(0) end
 if n==10 then extcmd("screen") end
 if n==40 then extcmd("video") extcmd("audio_end") end
 if n==45 then stop() end
end
function _draw()
 cls(1)
 circfill(64,64,n%40,7)
end
