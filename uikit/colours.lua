-- The colours of the screens: one table of attributes that every part of the kit and of a
-- program draws with, so that every screen looks alike, and the colour schemes that change
-- some of them at once.
local colours = {}

-- The kit's own colours: the desk, the title and status rows, lists, dialogs and shadows. A
-- program adds its own with `define_colours`.
colours.colour = {
  desk = 0x19,              -- light blue shade on blue
  title = 0x30,             -- black on cyan
  title_bright = 0x3F,      -- bright white on cyan
  clock = 0x1F,             -- bright white on blue
  status = 0x70,            -- black on grey
  status_hot = 0x74,        -- red on grey
  light_on = 0x4F,          -- bright white on red: a lock light that is on
  light_off = 0x78,         -- dark grey on grey
  list = 0x1B,              -- light cyan on blue: the rows of a list
  highlight = 0x70,         -- black on grey: the current row
  bar = 0x13,               -- cyan on blue: the scroll bar's track
  thumb = 0x1F,             -- bright white on blue: its thumb and arrows
  dialog = 0x70,            -- black on grey
  dialog_frame = 0x7F,      -- bright white on grey
  dialog_highlight = 0x1F,  -- bright white on blue: the current row of a list in a dialog
  shadow = 0x08,            -- dark grey on black
}

-- The colours as defined, before any scheme changed them.
local defined = {}
for name, attribute in pairs(colours.colour) do defined[name] = attribute end

-- The schemes offered, in order: {name, label, colours = {name = attribute, ...}}. The first
-- is the colours as defined.
colours.schemes = {}
local current_scheme

-- Adds colours to the table, or gives the kit's own other values.
function colours.define_colours(more)
  for name, attribute in pairs(more) do
    colours.colour[name] = attribute
    defined[name] = attribute
  end
end

-- Adds schemes to those offered; the first ever added is the one in use.
function colours.define_schemes(schemes)
  for _, scheme in ipairs(schemes) do colours.schemes[#colours.schemes + 1] = scheme end
  current_scheme = current_scheme or (colours.schemes[1] and colours.schemes[1].name)
end

-- Makes the scheme of that name the colours (the colours as defined, then the scheme's
-- changes); false when there is none.
function colours.use_scheme(name)
  for _, scheme in ipairs(colours.schemes) do
    if scheme.name == name then
      for key, attribute in pairs(defined) do colours.colour[key] = attribute end
      for key, attribute in pairs(scheme.colours or {}) do colours.colour[key] = attribute end
      current_scheme = name
      return true
    end
  end
  return false
end

-- The name of the scheme in use, or nil when none was defined.
function colours.current_scheme()
  return current_scheme
end

return colours
