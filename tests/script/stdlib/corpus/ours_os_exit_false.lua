-- exit-status: 1
print("closing first")
os.exit(false, true)
print("not reached")
