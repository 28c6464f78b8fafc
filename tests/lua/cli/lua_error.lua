local function inner()
  VID_INIT()
  error("a deliberate failure")
end
inner()
