#!/usr/bin/env ruby
# frozen_string_literal: true
#
# Writes a small synthetic game project with Ruby's own Marshal.dump, so that
# tests and benchmarks do not depend on our writer.
#
# Usage:
#   ruby tools/make_fixture_project.rb OUTPUT_DIR [options]
#
# Options:
#   --engine xp|vx|vxace   engine whose layout is written (default vxace)
#   --maps N               number of map files (default 2)
#   --width W              map width in cells (default 20)
#   --height H             map height in cells (default 15)
#   --events N             events per map (default 3)
#   --commands N           commands per event page, the end command included (default 6)
#   --seed N               random seed (default 1); the same seed writes the same bytes
#   --mixed                maps of mixed sizes: mostly 6-40 % of the width and height,
#                          every fiftieth map at the full size
#   --entries N            also Items, Skills, Weapons, Armors, States and Enemies with
#                          N entries each (VX Ace's fields; default 0: none)
#
# Writes OUTPUT_DIR/Game.<rxproj|rvproj|rvproj2> and OUTPUT_DIR/Data/ with
# Map001.. MapNNN, MapInfos, CommonEvents, Actors, System and Scripts under the
# engine's extension. XP and VX strings carry no encoding (as the engines'
# Ruby 1.8 writes them); VX Ace strings are UTF-8. Values include non-ASCII
# text, negative numbers, integers beyond 32 bits, floats, nil, booleans,
# symbols, Tables, Colors and Tones in event commands, move routes and a Hash
# keyed by integers.

require 'fileutils'
require 'optparse'
require 'zlib'

# Engine classes with the binary layout of their _dump/_load.
class Table
  attr_reader :xsize, :ysize, :zsize, :data

  def initialize(x, y = 1, z = 1, dims = nil)
    @dims = dims || (z > 1 ? 3 : (y > 1 ? 2 : 1))
    @xsize = x
    @ysize = y
    @zsize = z
    @data = Array.new(x * y * z, 0)
  end

  def [](x, y = 0, z = 0)
    @data[x + y * @xsize + z * @xsize * @ysize]
  end

  def []=(x, y, z, v)
    @data[x + y * @xsize + z * @xsize * @ysize] = v
  end

  def _dump(_level)
    [@dims, @xsize, @ysize, @zsize, @data.size].pack('l<5') + @data.pack('s<*')
  end

  def self._load(bytes)
    dims, x, y, z, count = bytes.unpack('l<5')
    t = allocate
    t.instance_variable_set(:@dims, dims)
    t.instance_variable_set(:@xsize, x)
    t.instance_variable_set(:@ysize, y)
    t.instance_variable_set(:@zsize, z)
    t.instance_variable_set(:@data, bytes[20, count * 2].to_s.unpack('s<*'))
    t
  end
end

class Color
  attr_reader :red, :green, :blue, :alpha

  def initialize(r, g, b, a = 255.0)
    @red, @green, @blue, @alpha = r.to_f, g.to_f, b.to_f, a.to_f
  end

  def _dump(_level) = [@red, @green, @blue, @alpha].pack('E4')
  def self._load(bytes) = new(*bytes.unpack('E4'))
end

class Tone
  attr_reader :red, :green, :blue, :gray

  def initialize(r, g, b, gray = 0.0)
    @red, @green, @blue, @gray = r.to_f, g.to_f, b.to_f, gray.to_f
  end

  def _dump(_level) = [@red, @green, @blue, @gray].pack('E4')
  def self._load(bytes) = new(*bytes.unpack('E4'))
end

module RPG
  class AudioFile
    def initialize(name = '', volume = 100, pitch = 100)
      @name = name
      @volume = volume
      @pitch = pitch
    end
  end
  class BGM < AudioFile; end
  class BGS < AudioFile; end
  class ME < AudioFile; end
  class SE < AudioFile; end

  class EventCommand
    def initialize(code = 0, indent = 0, parameters = [])
      @code = code
      @indent = indent
      @parameters = parameters
    end
  end

  class MoveCommand
    def initialize(code = 0, parameters = [])
      @code = code
      @parameters = parameters
    end
  end

  class MoveRoute
    def initialize(list)
      @repeat = true
      @skippable = false
      @wait = false
      @list = list
    end
  end

  class Event
    class Page
      class Condition
        def initialize
          @switch1_valid = false
          @switch2_valid = false
          @variable_valid = false
          @self_switch_valid = false
          @switch1_id = 1
          @switch2_id = 1
          @variable_id = 1
          @variable_value = 0
          @self_switch_ch = 'A'
        end
      end

      # XP's graphic has a hue, an opacity and a blending where VX's has an index.
      class Graphic
        def initialize(name, index, xp: false)
          @tile_id = 0
          @character_name = name
          if xp
            @character_hue = index * 45
          else
            @character_index = index
          end
          @direction = 2
          @pattern = 0
          return unless xp

          @opacity = 255
          @blend_type = 0
        end
      end

      def initialize(condition, graphic, move_route, list)
        @condition = condition
        @graphic = graphic
        @move_type = 0
        @move_speed = 3
        @move_frequency = 3
        @move_route = move_route
        @walk_anime = true
        @step_anime = false
        @direction_fix = false
        @through = false
        @priority_type = 0
        @trigger = 0
        @list = list
      end
    end

    def initialize(id, name, x, y, pages)
      @id = id
      @name = name
      @x = x
      @y = y
      @pages = pages
    end
  end

  class Map
    def initialize(width, height, data, events)
      @display_name = ''
      @tileset_id = 1
      @width = width
      @height = height
      @scroll_type = 0
      @autoplay_bgm = false
      @bgm = BGM.new
      @autoplay_bgs = false
      @bgs = BGS.new('', 80, 100)
      @disable_dashing = false
      @encounter_list = []
      @encounter_step = 30
      @parallax_name = ''
      @parallax_loop_x = false
      @parallax_sx = 0
      @note = ''
      @data = data
      @events = events
    end
  end

  class MapInfo
    def initialize(name, parent_id, order)
      @name = name
      @parent_id = parent_id
      @order = order
      @expanded = false
      @scroll_x = 320
      @scroll_y = 240
    end
  end

  class CommonEvent
    def initialize(id, name, list)
      @id = id
      @name = name
      @trigger = 0
      @switch_id = 1
      @list = list
    end
  end

  class Actor
    def initialize(id, name, note)
      @id = id
      @name = name
      @nickname = ''
      @class_id = 1
      @initial_level = 1
      @max_level = 99
      @exp_rate = 0.7
      @character_name = 'Actor1'
      @character_index = id % 8
      @equips = [1, 0, 0, 0, 0]
      @note = note
    end
  end

  class System
    def initialize(strings)
      @game_title = strings.first
      @switches = [nil] + strings
      @variables = [nil] + strings.reverse
      @window_tone = Tone.new(-34, 0, 68, 0)
      @title_bgm = BGM.new('Theme1', 100, 100)
      @battle_bgm = BGM.new('Battle1', 90, 110)
      @boat = { character_name: 'Vehicle', character_index: 0 }
      @start_map_id = 1
      @start_x = 3
      @start_y = 4
      @edit_map_id = 1
      @magic_number = 0x7fff_fff0 + 0x100
      @big_number = -(2**40)
      @version_id = 12_345_678
      @opt_flag = nil
      @ratio = -0.00000015
      @huge = 1.0e21
      @kind = :walk
    end
  end
end


# A database of realistic shape for benchmarks (--entries): VX Ace's item
# classes with their usual fields.
module RPG
  class BaseItem
    class Feature
      def initialize(code, data_id, value)
        @code = code
        @data_id = data_id
        @value = value
      end
    end

    def initialize(id, name, description)
      @id = id
      @name = name
      @icon_index = id % 512
      @description = description
      @features = [Feature.new(21, 2, 1.25), Feature.new(22, 0, 0.05)]
      @note = description
    end
  end

  class UsableItem < BaseItem
    class Damage
      def initialize
        @type = 1
        @element_id = 0
        @formula = 'a.atk * 4 - b.def * 2'
        @variance = 20
        @critical = true
      end
    end

    class Effect
      def initialize(code, data_id, value1, value2)
        @code = code
        @data_id = data_id
        @value1 = value1
        @value2 = value2
      end
    end

    def initialize(id, name, description)
      super
      @scope = 7
      @occasion = 0
      @speed = 0
      @success_rate = 100
      @repeats = 1
      @tp_gain = 0
      @hit_type = 0
      @animation_id = 1
      @damage = Damage.new
      @effects = [Effect.new(11, 0, 0.0, 500.0), Effect.new(21, 2, 1.0, 0.0)]
    end
  end

  class Item < UsableItem
    def initialize(id, name, description)
      super
      @itype_id = 1
      @price = 10 * id
      @consumable = true
    end
  end

  class Skill < UsableItem
    def initialize(id, name, description)
      super
      @stype_id = 1
      @mp_cost = id % 50
      @tp_cost = 0
      @message1 = ' casts %s!'
      @message2 = ''
      @required_wtype_id1 = 0
      @required_wtype_id2 = 0
    end
  end

  class EquipItem < BaseItem
    def initialize(id, name, description)
      super
      @price = 100 * id
      @etype_id = 0
      @params = [0, 0, 10 + id % 90, 0, 0, 0, 0, 0]
    end
  end

  class Weapon < EquipItem
    def initialize(id, name, description)
      super
      @wtype_id = 1 + id % 10
      @animation_id = 6
    end
  end

  class Armor < EquipItem
    def initialize(id, name, description)
      super
      @atype_id = 1 + id % 6
      @etype_id = 1 + id % 4
    end
  end

  class State < BaseItem
    def initialize(id, name, description)
      super
      @restriction = 0
      @priority = 50
      @remove_at_battle_end = true
      @auto_removal_timing = 1
      @min_turns = 2
      @max_turns = 5
      @message1 = ' is poisoned!'
      @message2 = ''
    end
  end

  class Enemy < BaseItem
    class DropItem
      def initialize(kind, data_id, denominator)
        @kind = kind
        @data_id = data_id
        @denominator = denominator
      end
    end

    class Action
      def initialize(skill_id, rating)
        @skill_id = skill_id
        @condition_type = 0
        @condition_param1 = 0
        @condition_param2 = 0
        @rating = rating
      end
    end

    def initialize(id, name, description)
      super
      @battler_name = 'Slime'
      @battler_hue = id % 360
      @params = [100 + id, 0, 15, 10, 10, 10, 10, 10]
      @exp = id * 3
      @gold = id * 2
      @drop_items = [DropItem.new(1, 1, 2), DropItem.new(0, 0, 1), DropItem.new(0, 0, 1)]
      @actions = [Action.new(1, 5), Action.new(2, 4)]
    end
  end
end

class Fixture
  EXTENSIONS = { 'xp' => 'rxdata', 'vx' => 'rvdata', 'vxace' => 'rvdata2' }.freeze
  PROJECT_FILES = { 'xp' => 'Game.rxproj', 'vx' => 'Game.rvproj', 'vxace' => 'Game.rvproj2' }.freeze
  NAMES = ['Hero', 'Élodie', '勇者', 'Ghost "Boo"', "multi\nline", 'true', '007', ''].freeze

  def initialize(options)
    @engine = options[:engine]
    @options = options
    @rng = Random.new(options[:seed])
  end

  # XP and VX store strings without an encoding; VX Ace as UTF-8.
  def s(text)
    @engine == 'vxace' ? text.dup.force_encoding('UTF-8') : text.dup.force_encoding('ASCII-8BIT')
  end

  def name(i) = s(NAMES[i % NAMES.size])

  def write(dir)
    data = File.join(dir, 'Data')
    FileUtils.mkdir_p(data)
    File.binwrite(File.join(dir, PROJECT_FILES[@engine]), s("#{@engine == 'xp' ? 'RPGXP' : 'RPGVX'} 1.02"))
    ext = EXTENSIONS[@engine]
    (1..@options[:maps]).each do |id|
      dump(File.join(data, format('Map%03d.%s', id, ext)), map(id))
    end
    dump(File.join(data, "MapInfos.#{ext}"), map_infos)
    dump(File.join(data, "CommonEvents.#{ext}"), common_events)
    dump(File.join(data, "Actors.#{ext}"), actors)
    write_database(data, ext) if @options[:entries].positive?
    dump(File.join(data, "System.#{ext}"), RPG::System.new((0...6).map { |i| name(i) }))
    dump(File.join(data, "Scripts.#{ext}"), scripts)
  end

  DATABASE = { 'Items' => RPG::Item, 'Skills' => RPG::Skill, 'Weapons' => RPG::Weapon, 'Armors' => RPG::Armor,
               'States' => RPG::State, 'Enemies' => RPG::Enemy }.freeze

  def write_database(data, ext)
    DATABASE.each do |file, klass|
      entries = (1..@options[:entries]).map { |id| klass.new(id, s("#{file} #{id} #{NAMES[id % NAMES.size]}"), s("Entry #{id}")) }
      dump(File.join(data, "#{file}.#{ext}"), [nil] + entries)
    end
  end

  # Width and height of map `id`: all the same, or with --mixed mostly small
  # maps and every fiftieth at the full size.
  def size_of(id)
    return [@options[:width], @options[:height]] unless @options[:mixed]
    return [@options[:width], @options[:height]] if (id % 50).zero?

    f = [0.06, 0.1, 0.15, 0.25, 0.4][id % 5]
    [[(@options[:width] * f).round, 17].max, [(@options[:height] * f).round, 13].max]
  end

  def dump(path, value)
    File.binwrite(path, Marshal.dump(value))
  end

  def tiles(width, height)
    t = Table.new(width, height, 3)
    height.times do |y|
      width.times do |x|
        t[x, y, 0] = 1536 + @rng.rand(48)
        t[x, y, 1] = @rng.rand(8).zero? ? 2816 + @rng.rand(200) : 0
        t[x, y, 2] = @rng.rand(20).zero? ? -1 : 0 # 0xffff
      end
    end
    t
  end

  def move_route
    RPG::MoveRoute.new([RPG::MoveCommand.new(1, []), RPG::MoveCommand.new(15, [@rng.rand(60)]),
                        RPG::MoveCommand.new(44, [RPG::SE.new(s('Jump1'), 80, 100)]), RPG::MoveCommand.new(0, [])])
  end

  def command_list(count)
    pool = [
      -> { RPG::EventCommand.new(101, 0, [s('Actor1'), 0, 0, 2]) },
      -> { RPG::EventCommand.new(401, 0, [name(@rng.rand(NAMES.size))]) },
      -> { RPG::EventCommand.new(223, 0, [Tone.new(-68, -68, 0, 0), 60, true]) },
      -> { RPG::EventCommand.new(224, 0, [Color.new(255, 255, 255, 170), 8, false]) },
      -> { RPG::EventCommand.new(241, 0, [RPG::BGM.new(s('Town1'), 100, 100)]) },
      -> { RPG::EventCommand.new(250, 0, [RPG::SE.new(s('Cursor1'), 80, 120)]) },
      # Set Move Route and its move commands: 209 and 509 on XP, 205 and 505 after it.
      -> { RPG::EventCommand.new(@engine == 'xp' ? 209 : 205, 0, [-1, move_route]) },
      -> { RPG::EventCommand.new(@engine == 'xp' ? 509 : 505, 0, [RPG::MoveCommand.new(15, [20])]) },
      -> { RPG::EventCommand.new(122, 0, [1, 2, 0, 0, @rng.rand(-100_000..100_000)]) },
      -> { RPG::EventCommand.new(111, 0, [0, 5, 0]) },
      -> { RPG::EventCommand.new(355, 1, [s("x = #{@rng.rand(1000)}.5")]) },
      -> { RPG::EventCommand.new(201, 0, [0, 1, 3, 4, 2, 0]) }
    ]
    list = Array.new([count - 1, 0].max) { pool[@rng.rand(pool.size)].call }
    list << RPG::EventCommand.new(0, 0, [])
  end

  def event(id, width = @options[:width], height = @options[:height])
    pages = Array.new(1 + @rng.rand(2)) do
      RPG::Event::Page.new(RPG::Event::Page::Condition.new,
                           RPG::Event::Page::Graphic.new(s('People1'), @rng.rand(8), xp: @engine == 'xp'),
                           move_route, command_list(@options[:commands]))
    end
    RPG::Event.new(id, s(format('EV%03d', id)), @rng.rand(width), @rng.rand(height), pages)
  end

  def map(map_id)
    width, height = size_of(map_id)
    events = {}
    # Ids in a shuffled order: the engine keeps its own hash order.
    (1..@options[:events]).to_a.shuffle(random: @rng).each { |id| events[id] = event(id, width, height) }
    RPG::Map.new(width, height, tiles(width, height), events)
  end

  def map_infos
    (1..@options[:maps]).to_h do |id|
      [id, RPG::MapInfo.new(s(format('MAP%03d %s', id, NAMES[id % 3])), id == 1 ? 0 : 1, id)]
    end
  end

  def common_events
    [nil] + (1..3).map { |id| RPG::CommonEvent.new(id, name(id), command_list(@options[:commands])) }
  end

  def actors
    [nil] + (1..4).map { |id| RPG::Actor.new(id, name(id), name(id + 3)) }
  end

  def scripts
    sources = { 'Main' => "begin\n  SceneManager.run\nend\n", 'Vocab' => "# Vocabulário\nmodule Vocab\nend\n", '' => '' }
    sources.each_with_index.map do |(title, source), i|
      [10_000 + i, s(title), Zlib::Deflate.deflate(source.b)]
    end
  end
end

options = { engine: 'vxace', maps: 2, width: 20, height: 15, events: 3, commands: 6, seed: 1, entries: 0,
            mixed: false }
parser = OptionParser.new do |o|
  o.banner = 'Usage: ruby tools/make_fixture_project.rb OUTPUT_DIR [options]'
  o.on('--engine ENGINE', %w[xp vx vxace]) { |v| options[:engine] = v }
  o.on('--maps N', Integer) { |v| options[:maps] = v }
  o.on('--width N', Integer) { |v| options[:width] = v }
  o.on('--height N', Integer) { |v| options[:height] = v }
  o.on('--events N', Integer) { |v| options[:events] = v }
  o.on('--commands N', Integer) { |v| options[:commands] = v }
  o.on('--seed N', Integer) { |v| options[:seed] = v }
  o.on('--entries N', Integer) { |v| options[:entries] = v }
  o.on('--mixed') { options[:mixed] = true }
end
parser.parse!
if ARGV.size != 1
  warn parser.banner
  exit 2
end
Fixture.new(options).write(ARGV[0])
