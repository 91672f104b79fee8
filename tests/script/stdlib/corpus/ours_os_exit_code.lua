-- exit-status: 3
print("before")
os.exit(3)
print("after")
