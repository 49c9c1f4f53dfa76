# Every party carries one lantern.
class Game_Party
  alias lantern_initialize initialize
  def initialize
    lantern_initialize
    @lantern = Game_Lantern.new
  end

  def lantern
    @lantern ||= Game_Lantern.new
  end

  alias lantern_on_player_walk on_player_walk
  def on_player_walk
    lantern_on_player_walk
    lantern.burn
  end
end
