-- PICTURE templates without the screen: how a value is shown under a picture and which
-- characters its template symbols take. The gets of getread_model.lua edit through them and
-- TRANSFORM (getread.lua) shows values with them.
--
-- A picture is "[@functions ][template]". Functions: ! (letters in upper case), K (the first key
-- that is not a movement clears the field), R (template characters other than the symbols are
-- shown but not kept in the value). Template symbols: 9 (a digit; in a number also the sign),
-- # (a digit, a blank or a sign), A (a letter), N (a letter or a digit), X (anything), ! (anything,
-- letters in upper case), L (T, F, Y or N: a logical), Y (Y or N). Any other character of the
-- template is shown as it is; in a number "." is the decimal point and "," a thousands mark, and
-- $ and * are digits that show the leading blanks as "$" or "*" (cheque protection).
local rt = require("doslayer.runtime")
local DTOC, SETDATEFORMAT = rt.DTOC, rt.SETDATEFORMAT

local picture = {}
package.loaded["doslayer.picture"] = picture

picture.symbols = { ["9"] = true, ["#"] = true, A = true, N = true, X = true, ["!"] = true,
                    L = true, Y = true }
-- A number's digit symbols that fill the leading blanks with themselves.
picture.fill_symbols = { ["$"] = true, ["*"] = true }
local symbols, fill_symbols = picture.symbols, picture.fill_symbols

local function number_symbol(c)
  return symbols[c] or fill_symbols[c] or false
end

-- The functions and the template of a picture.
function picture.split(text)
  text = type(text) == "string" and text or ""
  local functions, template = "", text
  if text:sub(1, 1) == "@" then
    local space = text:find(" ", 1, true)
    functions = (space and text:sub(2, space - 1) or text:sub(2)):upper()
    template = space and text:sub(space + 1) or ""
  end
  return functions, template
end

function picture.date_template()
  return (SETDATEFORMAT():gsub("[dmyDMY]", "9"))
end

local function number_template(value)
  if math.type(value) == "integer" then return string.rep("9", 10) end
  return string.rep("9", 10) .. ".99"
end

-- The template a value gets when the picture has none.
function picture.default_template(value, functions)
  local kind = type(value)
  if kind == "number" then return number_template(value) end
  if kind == "boolean" then return "L" end
  if kind == "userdata" then return picture.date_template() end
  return string.rep(functions:find("!", 1, true) and "!" or "X", #tostring(value or ""))
end

-- The number of decimals the template after its point holds.
local function decimals_of(template, point)
  local decimals = 0
  if point then
    for index = point + 1, #template do
      local c = template:sub(index, index)
      if c == "9" or c == "#" or fill_symbols[c] then
        decimals = decimals + 1
      end
    end
  end
  return decimals
end

-- The cells of the part before the point, right to left: the digits at the symbols, thousands
-- marks only between digits, the sign in the place left of the first digit. Nil when the
-- digits or the sign do not fit.
local function whole_part(before, sign, whole)
  local out = {}
  local next_digit = #whole
  for index = #before, 1, -1 do
    local c = before:sub(index, index)
    if number_symbol(c) or c == "," then
      if number_symbol(c) and next_digit >= 1 then
        out[index] = whole:sub(next_digit, next_digit)
        next_digit = next_digit - 1
      elseif c == "," and next_digit >= 1 then
        out[index] = ","
      elseif next_digit == 0 and sign ~= "" then
        out[index] = sign
        next_digit = -1
      else
        out[index] = " "
      end
    else
      out[index] = c
    end
  end
  if next_digit >= 1 or (next_digit == 0 and sign ~= "") then return nil end
  return out
end

-- The leading blanks at $ and * show as those; a thousands mark among them takes the fill of
-- the symbol on its left.
local function fill_leading(before, out)
  local fill = nil
  for index = 1, #before do
    local c = before:sub(index, index)
    if fill_symbols[c] then fill = c elseif c ~= "," then fill = nil end
    if out[index] == " " and fill and (fill_symbols[c] or c == ",") then out[index] = fill end
  end
end

-- The part after the point: the decimals at the symbols, the other characters as they are.
local function fraction_part(template, point, fraction)
  local after = {}
  local next_decimal = 1
  for index = point + 1, #template do
    local c = template:sub(index, index)
    if number_symbol(c) then
      after[#after + 1] = fraction:sub(next_decimal, next_decimal)
      next_decimal = next_decimal + 1
    else
      after[#after + 1] = c
    end
  end
  return table.concat(after)
end

-- The shortest decimal that reads back as the number (at most 17 digits): its digits and the
-- power of ten of the first one (2.5 is "25" and 0, 0.125 "125" and -1).
local function shortest_digits(magnitude)
  for precision = 0, 16 do
    local text = string.format("%." .. precision .. "e", magnitude)
    if precision == 16 or tonumber(text) == magnitude then
      local mantissa, power = text:match("^([%d.]+)e([-+]%d+)$")
      return (mantissa:gsub("%.", "")), tonumber(power)
    end
  end
end

-- A number with `decimals` digits after the point as "[-]whole[.fraction]", rounded half away
-- from zero as the language rounds: the digit after the last place kept is read from the
-- shortest decimal of the number, so 2.5 gives "3" and 1.005 (stored a little below) "1.01".
-- A result that rounds to zero has no minus sign.
function picture.fixed(value, decimals)
  if value ~= value or value == math.huge or value == -math.huge then
    return string.format("%." .. decimals .. "f", value)
  end
  local digits, power = shortest_digits(math.abs(value) + 0.0)
  local keep = power + 1 + decimals
  local kept = keep > 0 and (digits:sub(1, keep) .. string.rep("0", keep - #digits)) or ""
  if keep >= 0 and keep < #digits and digits:byte(keep + 1) >= string.byte("5") then
    local nines = #kept:match("9*$")
    local head = kept:sub(1, #kept - nines)
    local last = head == "" and "1" or string.char(head:byte(-1) + 1)
    kept = head:sub(1, -2) .. last .. string.rep("0", nines)
  end
  if #kept <= decimals then kept = string.rep("0", decimals + 1 - #kept) .. kept end
  local whole, fraction = kept:sub(1, #kept - decimals), kept:sub(#kept - decimals + 1)
  local sign = (value < 0 and kept:find("[1-9]")) and "-" or ""
  return sign .. whole .. (decimals > 0 and ("." .. fraction) or "")
end

-- A number written into a numeric template: the digits right-aligned before the point, the
-- decimals after it, thousands marks only between digits; asterisks when it does not fit. The
-- zero before the point of a number below one is left out when the template has no place for
-- it (or none for the sign beside it): ".99" shows 0.5 as ".50", "9.99" shows -0.5 as "-.50".
function picture.number_text(value, template)
  local point = template:find(".", 1, true)
  local digits = picture.fixed(value, decimals_of(template, point))
  local sign, whole, fraction = digits:match("^(%-?)(%d+)%.?(%d*)$")
  local before = point and template:sub(1, point - 1) or template
  local out = whole_part(before, sign, whole)
  if out == nil and whole == "0" and point then out = whole_part(before, sign, "") end
  if out == nil then return string.rep("*", #template) end
  fill_leading(before, out)
  local text = table.concat(out)
  if point then text = text .. "." .. fraction_part(template, point, fraction) end
  return text
end

-- A string under a template: its characters at the symbols (in upper case under ! and @!), the
-- other template characters as they are; with @R those take no character of the string.
local function string_text(text, functions, template, upper)
  local keep_literals = functions:find("R", 1, true) ~= nil
  local out, next_char = {}, 1
  for index = 1, #template do
    local c = template:sub(index, index)
    local symbol = c:upper()
    if symbols[symbol] then
      local ch = text:sub(next_char, next_char)
      if ch == "" then ch = " " end
      if symbol == "!" or upper then ch = ch:upper() end
      out[index] = ch
      next_char = next_char + 1
    else
      out[index] = c
      if not keep_literals then next_char = next_char + 1 end
    end
  end
  return table.concat(out)
end

-- The value as the template shows it while it is edited: the text a get's buffer starts with.
-- The functions that only change how a number or a date is displayed (B, C, D, E, X, Z, "(")
-- are left to TRANSFORM.
function picture.template_text(value, functions, template)
  local upper = functions:find("!", 1, true) ~= nil
  local kind = type(value)
  if kind == "userdata" then return DTOC(value) end
  if kind == "boolean" then
    if template:upper():find("Y", 1, true) then return value and "Y" or "N" end
    return value and "T" or "F"
  end
  if template == "" then
    if kind == "number" then return picture.number_text(value, number_template(value)) end
    local text = tostring(value or "")
    return upper and text:upper() or text
  end
  if kind == "number" then return picture.number_text(value, template) end
  return string_text(tostring(value or ""), functions, template, upper)
end

-- A number's text under the display functions: @E swaps the decimal point and the thousands
-- marks, @X writes " DB" after a negative number and @( puts it in parentheses (both in place
-- of its minus sign), @C writes " CR" after a positive one, @B moves the text to the left of
-- its width and @Z shows zero as blanks.
function picture.displayed_number(value, functions, text)
  local function has(letter) return functions:find(letter, 1, true) ~= nil end
  if has("Z") and value == 0 then return string.rep(" ", #text) end
  local negative = value < 0 and text:find("-", 1, true) ~= nil
  if negative and (has("X") or has("(")) then
    text = text:gsub("%-", " ", 1)
  end
  if has("E") then text = text:gsub("[.,]", { ["."] = ",", [","] = "." }) end
  if has("B") then
    local trimmed = text:match("^ *(.-)$")
    text = trimmed .. string.rep(" ", #text - #trimmed)
  end
  if negative and has("(") then text = "(" .. text .. ")" end
  if negative and has("X") then text = text .. " DB" end
  if value > 0 and has("C") then text = text .. " CR" end
  return text
end

local function is_letter(c) return c:match("%a") ~= nil or c:byte() >= 128 end
local function is_digit(c) return c:match("%d") ~= nil end
local function cased(c, upper) return upper and c:upper() or c end

-- What each template symbol takes: the character kept, or nil.
local acceptors = {
  ["9"] = function(c, kind)
    if is_digit(c) or (kind == "number" and (c == "-" or c == "+")) then return c end
  end,
  ["#"] = function(c)
    if is_digit(c) or c == " " or c == "-" or c == "+" then return c end
  end,
  A = function(c, _, upper)
    if is_letter(c) then return cased(c, upper) end
  end,
  N = function(c, _, upper)
    if is_letter(c) or is_digit(c) then return cased(c, upper) end
  end,
  X = function(c, _, upper) return cased(c, upper) end,
  ["!"] = function(c) return c:upper() end,
  L = function(c, kind)
    local u = c:upper()
    if u == "T" or u == "Y" then return kind == "boolean" and "T" or u end
    if u == "F" or u == "N" then return kind == "boolean" and "F" or u end
  end,
  Y = function(c)
    local u = c:upper()
    if u == "Y" or u == "N" then return u end
  end,
}

-- Whether `c` may stand at a template symbol, and the character that is kept (nil when not).
function picture.accept(symbol, c, kind, upper)
  if kind == "number" and fill_symbols[symbol] then symbol = "9" end
  local acceptor = acceptors[symbol]
  if acceptor then return acceptor(c, kind, upper) end
  return nil
end

return picture
