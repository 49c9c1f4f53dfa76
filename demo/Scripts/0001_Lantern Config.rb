# Settings of the demo's own systems.
module LanternConfig
  OIL_PER_STEP = 1
  MAX_OIL = 100
  LOW_OIL_WARNING = 20
end
