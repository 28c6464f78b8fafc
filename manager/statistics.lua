-- The board's statistics from its lists: per area the files listed, the bytes in the folder and
-- the downloads (the sum of the records' "[nn]" counters), and the top downloads of an area or
-- of the board (the records with the highest counters).
local statistics = {}

-- A row for each area: {area, files (records whose file is there), bytes, downloads,
-- counted (records that count downloads), top (the record downloaded most, or nil)}; and the
-- board's totals in the same fields. An area whose list cannot be read gives `problem`.
function statistics.areas(app)
  local rows = {}
  local total = { files = 0, bytes = 0, downloads = 0, counted = 0 }
  for _, area in ipairs(app:areas()) do
    local ok, entries = pcall(app.entries, app, area)
    local row = { area = area, files = 0, bytes = 0, downloads = 0, counted = 0 }
    if ok then
      for _, entry in ipairs(entries) do
        if entry.record and entry.file then
          row.files, row.bytes = row.files + 1, row.bytes + entry.file.size
        end
        local downloads = entry.record and entry.record.downloads
        if downloads then
          row.downloads, row.counted = row.downloads + downloads, row.counted + 1
          if not row.top or downloads > row.top.downloads then
            row.top = { name = entry.name, downloads = downloads }
          end
        end
      end
      for _, field in ipairs({ "files", "bytes", "downloads", "counted" }) do
        total[field] = total[field] + row[field]
      end
    else
      row.problem = entries
    end
    rows[#rows + 1] = row
  end
  return rows, total
end

-- The `count` records downloaded most, of area `number` or of every area: {area, name,
-- downloads, description (its first line)}, most first (then by area and name).
function statistics.top(app, count, number)
  local found = {}
  for _, area in ipairs(app:areas()) do
    if not number or area.number == number then
      local ok, entries = pcall(app.entries, app, area)
      for _, entry in ipairs(ok and entries or {}) do
        local record = entry.record
        if record and record.downloads and record.downloads > 0 then
          found[#found + 1] = { area = area, name = entry.name, downloads = record.downloads,
                                description = record.description[1] or "" }
        end
      end
    end
  end
  table.sort(found, function(a, b)
    if a.downloads ~= b.downloads then return a.downloads > b.downloads end
    if a.area.number ~= b.area.number then return a.area.number < b.area.number end
    return a.name < b.name
  end)
  while #found > count do found[#found] = nil end
  return found
end

-- The statistics as text lines (CP437) for the viewer: the areas' table, the board's totals,
-- the top downloads of the board.
function statistics.report(app, count)
  local rows, total = statistics.areas(app)
  local lines = {
    string.format("%5s  %-20s %6s %11s %9s  %s", "Area", "Name", "Files", "Bytes", "Downloads",
                  "Downloaded most"),
  }
  for _, row in ipairs(rows) do
    if row.problem then
      lines[#lines + 1] = string.format("%5d  %-20s %s", row.area.number,
                                        row.area.name:sub(1, 20), tostring(row.problem.message
                                        or row.problem))
    else
      lines[#lines + 1] = string.format("%5d  %-20s %6d %11d %9d  %s", row.area.number,
                                        row.area.name:sub(1, 20), row.files, row.bytes,
                                        row.downloads, row.top and string.format("%s (%d)",
                                        row.top.name, row.top.downloads) or "-")
    end
  end
  lines[#lines + 1] = string.format("%5s  %-20s %6d %11d %9d", "", "All areas", total.files,
                                    total.bytes, total.downloads)
  lines[#lines + 1] = ""
  lines[#lines + 1] = string.format("The top %d downloads of the board", count)
  lines[#lines + 1] = ""
  for rank, top in ipairs(statistics.top(app, count)) do
    lines[#lines + 1] = string.format("%3d. %6d  area %-5d %-12s %s", rank, top.downloads,
                                      top.area.number, top.name, top.description)
  end
  return lines
end

return statistics
