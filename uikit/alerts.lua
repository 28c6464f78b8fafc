-- Telling the user how an action went: a chirp for a done change, a buzz for a refusal or a
-- failure, and a failure's message in the run time's ALERT.
local alerts = {}

-- A rising chirp of three tones of ten delay units each.
function alerts.chirp() NOISE(880, 10, 3, 220) end

-- A low buzz.
function alerts.buzz() NOISE(220, 20, 2, -40) end

-- ALERT with a buzz first, for a failure or a refusal; returns ALERT's answer.
function alerts.alert_failure(message, options)
  alerts.buzz()
  return ALERT(message, options)
end

-- The one-line message of an error: a table's `message` field (the failures a program
-- raises), or the error as a string.
function alerts.message(failure)
  if type(failure) == "table" and failure.message then return failure.message end
  return tostring(failure)
end

return alerts
