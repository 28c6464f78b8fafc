-- QUIT ends the program with the code ERRORLEVEL set: the command line exits with it.
ERRORLEVEL(3)
QUIT()
error("QUIT returned")
