local first, second = ...
print("arg[1]=" .. arg[1] .. " arg[2]=" .. arg[2] .. " varargs=" .. first .. "," .. second)
print("mode=" .. pc.peek(0x40, 0x49) .. " adapter=" .. pc.adapter() .. " cpu=" .. pc.cpu())
for i = 0, 4 do pc.poke(0xB000, i * 2, ("MONO!"):byte(i + 1)) end
print((select(2, pcall(pc.mouse))))
