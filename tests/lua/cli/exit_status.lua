-- os.exit ends the program with its status even from inside pcall.
pcall(function() os.exit(3) end)
VID_INIT()
print("not reached")
