-- C: is the current folder and current drive; --drive=D:FOLDER maps D: onto the folder given.
print("current=" .. CUR_DRIVE() .. " d_has_script=" .. tostring(FILE("D:\\DRIVES.LUA")) ..
      " d_root=" .. tostring(ISDIR("D:\\")))
