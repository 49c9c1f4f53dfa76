# The lantern the party carries: it burns oil while walking.
class Game_Lantern
  attr_reader :oil

  def initialize
    @oil = LanternConfig::MAX_OIL
  end

  def burn(steps = 1)
    @oil = [@oil - LanternConfig::OIL_PER_STEP * steps, 0].max
  end

  def refill(amount)
    @oil = [@oil + amount, LanternConfig::MAX_OIL].min
  end

  def low?
    @oil <= LanternConfig::LOW_OIL_WARNING
  end
end
