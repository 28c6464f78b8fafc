-- Prints ARC_LIST and the FILE_ID.DIZ of ARC_READ for each DOS path given, one tab-separated
-- line per member (packed -1 where the format keeps none), for archive_listing_test.py.
for _, path in ipairs({ ... }) do
  local members = ARC_LIST(path)
  print("ARCHIVE\t" .. path .. "\t" .. (members and "" or ARC_ERROR()))
  for _, member in ipairs(members or {}) do
    local fields = {}
    for index, value in ipairs(member) do fields[index] = tostring(value) end
    print(table.concat(fields, "\t"))
  end
  local diz = ARC_READ(path, "file_id.diz")
  print("DIZ\t" .. (diz and (diz:gsub(".", function(c) return string.format("%02x", c:byte()) end))
                    or "none"))
end
