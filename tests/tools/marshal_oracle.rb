# Ruby's own Marshal as the reference for the Marshal tests.
#
#   ruby marshal_oracle.rb cases  < lines "name<TAB>ruby expression"
#       prints "name<TAB>hex of Marshal.dump<TAB>canonical form" per line
#   ruby marshal_oracle.rb load FILE...
#       prints "FILE<TAB>canonical form" (or "FILE<TAB>ERROR: message")
#
# The canonical form is a one-line text of a value graph that the C++ tests print
# the same way from a MarshalDocument: identity of shared objects shows as #N= and
# #N#, so a link that resolves to the wrong object shows up as a difference.
# Instance variables are listed by name: Ruby keeps one variable order per class,
# not per object, so stream order is checked by the byte round trips instead.

# A class whose objects are dumped with _dump/_load: the engine's Table, Color and
# Tone are of this kind. The dumped bytes are kept as they are.
class UserBytes
  attr_reader :__bytes
  def initialize(bytes) = @__bytes = bytes
  def _dump(_level) = @__bytes
  def self._load(bytes) = new(bytes)
end
class Table < UserBytes; end
class Color < UserBytes; end
class Tone < UserBytes; end

# The engine's Rect: four signed 32-bit integers.
class Rect
  attr_reader :x, :y, :width, :height
  def initialize(x, y, width, height) = (@x, @y, @width, @height = x, y, width, height)
  def _dump(_level) = [@x, @y, @width, @height].pack('l<4')
  def self._load(bytes) = new(*bytes.unpack('l<4'))
end

# A class dumped with marshal_dump/marshal_load.
class UserMarshal
  attr_reader :__data
  def initialize(data) = @__data = data
  def marshal_dump = @__data
  def marshal_load(data) = @__data = data
end

class UserString < String; end
class UserArray < Array; end
class UserHash < Hash; end
Point = Struct.new(:x, :y)
module Tagged; end
module Marked; end

# Classes named in a stream but unknown here (RPG::Map, ...) are made on demand;
# those read with _load keep their bytes.
def define_path(path, superclass = Object)
  *outer, last = path.split('::')
  scope = Object
  outer.each do |name|
    scope = scope.const_defined?(name, false) ? scope.const_get(name, false) : scope.const_set(name, Class.new)
  end
  scope.send(:remove_const, last) if scope.const_defined?(last, false)
  scope.const_set(last, Class.new(superclass))
end

def load_any(bytes)
  1000.times do
    return Marshal.load(bytes)
  rescue ArgumentError => e
    raise unless e.message =~ /undefined class\/module ([\w:]+)/
    define_path(Regexp.last_match(1).sub(/::\z/, ''))
  rescue TypeError => e
    raise unless e.message =~ /class ([\w:]+) needs to have method `_load'/
    define_path(Regexp.last_match(1), UserBytes)
  end
  raise 'too many unknown classes'
end

def hex(bytes) = bytes.unpack1('H*')

class Canon
  def initialize
    @seen = {}.compare_by_identity
  end

  def ivars(obj, skip = [])
    names = (obj.instance_variables - skip).sort
    return '' if names.empty?
    '<' + names.map { |n| "#{n}=#{of(obj.instance_variable_get(n))}" }.join(',') + '>'
  end

  def of(v)
    case v
    when nil then return 'nil'
    when true then return 'true'
    when false then return 'false'
    when Integer then return "i#{v}"
    when Float then return "f#{[v].pack('G').unpack1('H*')}"
    when Symbol then return ":#{hex(v.to_s.b)}"
    when Class then return "c(#{v.name})"
    when Module then return "m(#{v.name})"
    when UserMarshal then return "U(#{v.class.name})" + of(v.__data)
    end
    return "##{@seen[v]}#" if @seen.key?(v)
    @seen[v] = @seen.size
    out = "##{@seen[v]}="
    singleton = (v.singleton_class rescue nil) # frozen values (hash keys) have none
    extended = singleton ? singleton.ancestors.take_while { |m| m != v.class }.reject { |m| m == singleton } : []
    out << "e(#{extended.map(&:name).join(',')})" unless extended.empty?
    case v
    when UserBytes
      out << "u(#{v.class.name})#{v.__bytes.encoding.name}\"#{hex(v.__bytes.b)}\""
    when Rect # as its dump, which it makes again from the values _load gave it
      out << "u(Rect)ASCII-8BIT\"#{hex(v._dump(0))}\""
    when String
      out << "C(#{v.class.name})" unless v.class == String
      out << "s#{v.encoding.name}\"#{hex(v.b)}\"" << ivars(v)
    when Regexp
      out << "r#{v.options}/#{hex(v.source.b)}/"
    when Array
      out << "C(#{v.class.name})" unless v.class == Array
      out << '[' << v.map { |e| of(e) }.join(',') << ']' << ivars(v)
    when Hash
      out << "C(#{v.class.name})" unless v.class == Hash
      out << '{' << v.map { |k, x| "#{of(k)}=>#{of(x)}" }.join(',') << '}' << ivars(v)
      out << "|#{of(v.default)}" unless v.default.nil?
    when Struct
      out << "S(#{v.class.name}){" << v.each_pair.map { |k, x| "#{k}=#{of(x)}" }.join(',') << '}'
    else
      out << "o(#{v.class.name}){" << v.instance_variables.sort.map { |n| "#{n}=#{of(v.instance_variable_get(n))}" }.join(',') << '}'
    end
    out
  end
end

mode = ARGV.shift
case mode
when 'cases'
  $stdin.each_line do |line|
    name, expr = line.chomp.split("\t", 2)
    value = eval(expr)
    bytes = Marshal.dump(value)
    puts "#{name}\t#{hex(bytes)}\t#{Canon.new.of(load_any(bytes))}"
  end
when 'load'
  ARGV.each do |path|
    begin
      puts "#{path}\t#{Canon.new.of(load_any(File.binread(path)))}"
    rescue Exception => e
      puts "#{path}\tERROR: #{e.class}: #{e.message.lines.first&.chomp}"
    end
  end
else
  abort "usage: #{$PROGRAM_NAME} cases|load"
end
