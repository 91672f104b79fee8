-- exit-status: 0
print("done")
os.exit(true)
error("not reached")
