-- Writes to both streams at two virtual times, for the --log test.
print("first", 1)
pc.advance(1234.5)
io.stderr:write("to standard error\n")
io.write("partial ")
io.stdout:write("line\n")
