// Every data file of the fixture projects and of generated projects goes
// through unpack, YAML text, parse, tag repair and pack. What comes back must
// hold the same values as the original (apart from the documented changes),
// a second round must give the same bytes, and Ruby's own Marshal must read
// our output as the same data as the engine's file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/utf8.h"
#include "convert/mapping_inspect.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "convert/pack.h"
#include "convert/unpack.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"

namespace tavrel::convert {
namespace {

namespace fs = std::filesystem;
using marshal::Kind;
using marshal::MarshalDocument;

// --- the pipeline -------------------------------------------------------------

struct Round {
  std::string error;  // empty when every step worked
  std::string bytes;  // the packed file
};

// Takes a loaded document through unpack, emit, parse, tag repair and pack, and stops at the first
// step that reports an error, with that step named in `error` and `bytes` left empty. The text is
// read with parseYaml's default reader.
Round roundTrip(const MarshalDocument& doc, const std::string& baseName, rpg::Engine engine) {
  Round r;
  auto text = yaml::emitYaml(unpackValue(doc, doc.root()));
  if (!text.ok()) return {"emit: " + text.error(), {}};
  auto value = yaml::parseYaml(*text);
  if (!value.ok()) return {"parse: " + value.error(), {}};
  // Works on the parsed value in place, so it has to run before packValue. The page graphic keys
  // that Comparer lets a map gain are added between the two loads it compares, so its list of
  // defaults has to agree with the repair done here.
  normalise(*value, baseName, engine);
  MarshalDocument out;
  out.setRoot(packValue(*value, out));
  r.bytes = marshal::dump(out);
  return r;
}

// --- value comparison of an engine file with what we packed -----------------

bool isMapFile(const std::string& base) {
  // At least one digit must follow the prefix: "Map001" passes, "MapInfos" fails at the 'I'. The
  // size test is needed because all_of over an empty range is true, which would let a bare "Map"
  // through.
  return base.size() > 3 && base.starts_with("Map") &&
         std::all_of(base.begin() + 3, base.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads four bytes from the highest down, so fe ff ff ff gives -2. The cast to unsigned char keeps
// a byte of 0x80 or more from spreading its sign over the higher bits. The caller must make sure
// that at + 4 bytes exist.
int32_t le32(std::string_view d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + i]);
  return static_cast<int32_t>(v);
}

// An integer value of a Fixnum or a Bignum that fits in 64 bits.
std::optional<__int128> integerValue(const MarshalDocument& d, uint32_t n) {
  // Gives Fixnum and Bignum one common form, so that the two kinds can be compared by value. Other
  // kinds give nullopt.
  const marshal::Node& node = d.node(n);
  if (node.kind == Kind::Fixnum) return d.fixnum(n);
  if (node.kind != Kind::Bignum) return std::nullopt;
  std::string_view mag = d.bytes(n);
  __int128 v = 0;
  // The magnitude is little-endian, so the loop starts at its last byte, the most significant.
  // High zero bytes leave v at 0 and cost no range. Testing i before the decrement ends the loop
  // at 0 without wrapping the unsigned index.
  for (size_t i = mag.size(); i-- > 0;) {
    // Tested before the shift: v is below 2^100 here and below 2^108 after the next byte, so the
    // signed 128-bit value cannot overflow.
    if (v >> 100) return std::nullopt;
    v = (v << 8) | static_cast<unsigned char>(mag[i]);
  }
  return (node.flags & marshal::flag::BignumNegative) ? -v : v;
}

// The magnitude that a decimal text stands for, little-endian, without high zero bytes.
std::string magnitudeOfDecimal(std::string_view digits) {
  // Schoolbook multiply by ten and add the digit, over base-256 bytes. "256" runs as [2], then
  // [25], then 25 * 10 + 6 = 256, which leaves byte 0 with carry 1 and gives [0, 1]. Zeros in
  // front add no byte, so "0" gives an empty magnitude, as trimHighZeros does for zero bytes. The
  // text must be bare digits, without a sign.
  std::string mag;
  for (char c : digits) {
    unsigned carry = static_cast<unsigned>(c - '0');
    for (char& byte : mag) {
      const unsigned v = static_cast<unsigned char>(byte) * 10u + carry;
      byte = static_cast<char>(v & 0xff);
      carry = v >> 8;
    }
    // The carry is at most 9 here, as 255 * 10 + 9 = 2559 and 2559 >> 8 = 9, so one digit
    // lengthens the number by one byte at most.
    while (carry) {
      mag.push_back(static_cast<char>(carry & 0xff));
      carry >>= 8;
    }
  }
  return mag;
}

// Marshal stores a Bignum in 16-bit words, so a magnitude with an odd number of bytes ends in a
// zero byte. 2^64 needs 9 bytes but takes 10 in the dump, while magnitudeOfDecimal gives 9;
// without the trim the two would not match.
std::string trimHighZeros(std::string_view mag) {
  size_t len = mag.size();
  while (len > 0 && mag[len - 1] == 0) --len;
  return std::string(mag.substr(0, len));
}

// Walks two documents in step from their roots and notes where they part. The sides are not
// interchangeable: `a` is the engine's data and `b` what we packed, and the rules say what `b`
// must hold for a given `a`, such as a String for a Symbol. The documents are held by reference
// and must outlive the comparer.
class Comparer {
 public:
  Comparer(const MarshalDocument& a, const MarshalDocument& b, bool mapFile, bool xp = false)
      : a_(a), b_(b), mapFile_(mapFile), xp_(xp) {}

  // The verdict is in errors_, which stays empty while the documents agree; the result of check is
  // dropped.
  void compare(uint32_t x, uint32_t y, const std::string& path, int depth = 0) {
    (void)check(x, y, path, depth);
  }

  bool check(uint32_t x, uint32_t y, const std::string& path, int depth) {
    if (!errors_.empty()) return false;  // the first difference says enough
    const marshal::Node& na = a_.node(x);
    const marshal::Node& nb = b_.node(y);
    // Must come before the switch: a user-defined dump can be a node of Kind::String, and would
    // then be compared as ordinary text, which has other rules for its encoding.
    if (na.flags & marshal::flag::UserDefined) {
      compareDump(x, y, path);
      return true;
    }
    switch (na.kind) {
      case Kind::Nil:
      case Kind::True:
      case Kind::False:
        return expect(nb.kind == na.kind, path, "kind");
      case Kind::Fixnum:
      case Kind::Bignum: {
        auto v = integerValue(a_, x);
        // From 64 bits down the value must come back as an integer, and whether it is a Fixnum or
        // a Bignum on either side does not matter. 2^63 is one above INT64_MAX and goes on to the
        // decimal text below.
        if (v && *v >= INT64_MIN && *v <= INT64_MAX) {
          auto w = integerValue(b_, y);
          return expect(w && *w == *v, path, "integer " + inspectNode(b_, y));
        }
        // Beyond 64 bits: a String of the decimal digits.
        if (!expectString(y, path)) return false;
        std::string_view text = b_.bytes(y);
        const bool negative = (na.flags & marshal::flag::BignumNegative) != 0;
        expect(text.starts_with("-") == negative, path, "sign of a big integer");
        if (negative) text.remove_prefix(1);
        return expect(magnitudeOfDecimal(text) == trimHighZeros(a_.bytes(x)), path,
                      "digits of a big integer");
      }
      case Kind::Float:
        compareFloat(x, y, path);
        return true;
      case Kind::String:
        return expectSameText(a_.bytes(x), y, path);
      case Kind::Symbol:
        // A Symbol is expected back as a String with the same bytes, since the YAML form does not
        // keep the two apart.
        return expectSameText(a_.symbol(na.payload), y, path);
      case Kind::Regexp:
      case Kind::Struct:
      case Kind::Class:
      case Kind::Module:
        // The nil takes the place of the value, so the surrounding array, hash or object keeps its
        // count and the entries after it can still be compared by position.
        return expect(nb.kind == Kind::Nil, path, "nil for an unconvertible value");
      case Kind::Array: {
        // The counts must agree before the loop, which uses the same index on the children of both
        // sides.
        if (!expect(nb.kind == Kind::Array && nb.count == na.count, path, "array")) return false;
        for (uint32_t i = 0; i < na.count; ++i) {
          compare(a_.children(x)[i], b_.children(y)[i], path + "[" + std::to_string(i) + "]", depth + 1);
        }
        return false;
      }
      case Kind::Hash: {
        if (!expect(nb.kind == Kind::Hash && nb.count == na.count, path,
                    "hash of " + std::to_string(na.count)))
          return false;
        // The children of a hash alternate between key and value, and count is the number of
        // pairs: pair 3 is children 6 and 7. Pairs are compared by position, so a hash with the
        // same entries in another order counts as different.
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (uint32_t i = 0; i < na.count; ++i)
          pairs.emplace_back(a_.children(x)[2 * i], a_.children(x)[2 * i + 1]);
        for (uint32_t i = 0; i < na.count; ++i) {
          const std::string at = path + "{" + std::to_string(i) + "}";
          compare(pairs[i].first, b_.children(y)[2 * i], at + ".key", depth + 1);
          compare(pairs[i].second, b_.children(y)[2 * i + 1], at, depth + 1);
        }
        return true;
      }
      case Kind::Object: {
        if (!expect(nb.kind == Kind::Object && b_.className(y) == a_.className(x), path,
                    "object of class " + std::string(a_.className(x))))
          return false;
        auto ma = a_.members(x);
        auto mb = b_.members(y);
        if (mapFile_ && a_.className(x) == "RPG::Event::Page::Graphic") {
          // A page graphic of a map gains the keys of its engine's graphics
          // it lacks (XP's have a hue, opacity and blending where the others
          // have a character index), appended with their defaults.
          if (!expect(mb.size() >= ma.size(), path, "graphic keys")) return false;
          for (size_t i = ma.size(); i < mb.size(); ++i) {
            const std::string name(b_.symbol(mb[i].symbol));
            const std::string value = inspectNode(b_, mb[i].node);
            const bool zero =
                name == "@tile_id" || name == "@pattern" ||
                (xp_ ? name == "@character_hue" || name == "@blend_type" : name == "@character_index");
            const bool isDefault = (zero && value == "i0") || (name == "@direction" && value == "i2") ||
                                   (xp_ && name == "@opacity" && value == "i255") ||
                                   (name == "@character_name" && value == "\"\"E");
            if (!expect(isDefault, path + "." + name, "an added graphic key with its default")) return false;
          }
          // The added keys are done with, so they are cut off and the loop below compares just the
          // original ones. With 5 keys before and 7 after, members 5 and 6 were tested as defaults
          // above and 0 to 4 are compared here. The size test above is what makes this cut valid.
          mb = mb.first(ma.size());
        }
        if (!expect(ma.size() == mb.size(), path, "instance-variable count")) return false;
        for (size_t i = 0; i < ma.size(); ++i) {
          std::string name(a_.symbol(ma[i].symbol));
          // The YAML keys have no "@" and pack puts one on, so a variable that was stored without
          // it comes back with it.
          if (!name.starts_with("@")) name = "@" + name;
          // The path is empty at the root, and joining it there would start each message with a
          // stray dot.
          const std::string at = depth == 0 ? name : path + "." + name;
          if (!expect(b_.symbol(mb[i].symbol) == name, at, "instance-variable name")) return false;
          compare(ma[i].node, mb[i].node, at, depth + 1);
        }
        return true;
      }
    }
    return false;
  }

  const std::vector<std::string>& errors() const { return errors_; }

 private:
  // Notes a failed condition with the place where it happened and hands the condition back, so
  // that the caller can stop before it reads something that is not there.
  bool expect(bool ok, const std::string& path, const std::string& what) {
    if (!ok) errors_.push_back((path.empty() ? "<root>" : path) + ": " + what);
    return ok;
  }

  bool expectString(uint32_t y, const std::string& path) {
    const marshal::Node& nb = b_.node(y);
    // Kind and encoding are not enough, as a user-defined dump can be a String node as well; its
    // flag has to be ruled out.
    return expect(nb.kind == Kind::String && nb.encoding == marshal::Encoding::Utf8 &&
                      !(nb.flags & marshal::flag::UserDefined),
                  path, "a String with the UTF-8 marker, got " + inspectNode(b_, y));
  }

  // Text comes back as a UTF-8 String; bytes that are not UTF-8 as the same
  // bytes in a String without an encoding.
  bool expectSameText(std::string_view bytes, uint32_t y, const std::string& path) {
    // The encoding mark of the engine's string plays no part: "Hero" stored without an encoding
    // must still come back marked UTF-8. What counts is whether the bytes are valid UTF-8.
    if (utf8::valid(bytes)) {
      if (!expectString(y, path)) return false;
      return expect(b_.bytes(y) == bytes, path, "string bytes");
    }
    const marshal::Node& nb = b_.node(y);
    return expect(nb.kind == Kind::String && nb.encoding == marshal::Encoding::None &&
                      !(nb.flags & marshal::flag::UserDefined) && b_.bytes(y) == bytes,
                  path, "the same bytes without an encoding, got " + inspectNode(b_, y));
  }

  void compareFloat(uint32_t x, uint32_t y, const std::string& path) {
    std::string_view text = a_.bytes(x);
    const marshal::Node& nb = b_.node(y);
    if (text.find('\0') != std::string_view::npos) {
      // Low mantissa bits after the digits: the Ruby check below judges the value.
      expect(nb.kind == Kind::Float, path, "float");
      return;
    }
    // strtod needs text that ends in a NUL, which a string_view does not promise.
    std::string copy(text);
    char* end = nullptr;
    const double want = std::strtod(copy.c_str(), &end);
    // A readable float is one that strtod takes to its last character: "1.5x" stops at the x and
    // must have become nil. Leading white space is tested apart because strtod skips it without a
    // sign of it in `end`.
    if (copy.empty() || end != copy.c_str() + copy.size() ||
        std::isspace(static_cast<unsigned char>(copy[0]))) {
      expect(nb.kind == Kind::Nil, path, "nil for an unreadable float");
      return;
    }
    if (!expect(nb.kind == Kind::Float, path, "float")) return;
    std::string got(b_.bytes(y));
    // Compared as numbers and not as text, so that "0.50" may come back as "0.5". NaN is not equal
    // to itself and needs its own test, and -0.0 == 0.0 holds, so the sign bits are compared too.
    const double have = std::strtod(got.c_str(), nullptr);
    expect(
        (std::isnan(want) && std::isnan(have)) || (want == have && std::signbit(want) == std::signbit(have)),
        path, "float " + copy + " came back as " + got);
  }

  void compareDump(uint32_t x, uint32_t y, const std::string& path) {
    const std::string_view cls = a_.className(x);
    // A dump whose node is not a String counts as empty, which sends a Color or Tone to the
    // defaults below and fails a Table on its header.
    const std::string_view data = a_.node(x).kind == Kind::String ? a_.bytes(x) : std::string_view();
    const marshal::Node& nb = b_.node(y);
    if (cls != "Table" && cls != "Color" && cls != "Tone") {
      // Rect and every other class keep their class and their bytes.
      expect((nb.flags & marshal::flag::UserDefined) && b_.className(y) == cls && b_.bytes(y) == data, path,
             "the same dump of " + std::string(cls) + ", got " + inspectNode(b_, y));
      return;
    }
    if (!expect((nb.flags & marshal::flag::UserDefined) && b_.className(y) == cls, path, std::string(cls)))
      return;
    const std::string_view got = b_.bytes(y);
    if (cls == "Table") {
      // Engine tables are well formed: count = x*y*z elements follow the header.
      if (!expect(data.size() >= 20, path, "table header")) return;
      // The header is five little-endian 32-bit numbers: the dimension count at 0, the three sizes
      // at 4, 8 and 12, and the cell count at 16. Cells of two bytes follow, so a 2 x 3 x 1 table
      // has 6 cells and 32 bytes.
      const int32_t xs = le32(data, 4), ys = le32(data, 8), zs = le32(data, 12), count = le32(data, 16);
      if (!expect(xs >= 0 && ys >= 0 && zs >= 0 && int64_t{xs} * ys * zs == count &&
                      data.size() == 20 + 2 * size_t(count),
                  path, "a well-formed engine table"))
        return;
      // The dimension count is worked out from the sizes, not taken from the engine's header: 20 x
      // 15 x 3 gives 3, 20 x 15 x 1 gives 2 and 100 x 1 x 1 gives 1. A table the engine marked as
      // 3 with a z of 1 thus comes back as 2, which is why the comparison below starts after the
      // first four bytes.
      const int32_t dims = zs >= 2 ? 3 : (ys < 2 ? 1 : 2);
      if (!expect(got.size() == data.size() && le32(got, 0) == dims, path, "table size and dimensions"))
        return;
      expect(got.substr(4) == data.substr(4), path, "table sizes and cells");
      return;
    }
    // Four doubles make 32 bytes. Bytes beyond them in the engine's dump are not compared; what we
    // pack has to be exactly 32 bytes long.
    if (data.size() >= 32) {
      for (int i = 0; i < 4; ++i) {
        double u, v;
        std::memcpy(&u, data.data() + 8 * i, 8);
        std::memcpy(&v, got.data() + 8 * i, 8);
        // Bits are compared rather than values, so that -0.0 does not pass for 0.0. Two NaNs match
        // whatever their bits are.
        if (!expect(got.size() == 32 && ((std::isnan(u) && std::isnan(v)) || std::memcmp(&u, &v, 8) == 0),
                    path, "colour component " + std::to_string(i)))
          return;
      }
    } else {
      expect(inspectNode(b_, y) == (cls == "Color" ? "Color(0, 0, 0, 255)" : "Tone(0, 0, 0, 0)"), path,
             "default colour for short data");
    }
  }

  const MarshalDocument& a_;
  const MarshalDocument& b_;
  // Lets page graphics gain keys. While it is false, an added key is a difference in the variable
  // count.
  bool mapFile_;
  // Picks which added graphic keys and defaults are accepted; it has no effect unless mapFile_ is
  // set.
  bool xp_;
  std::vector<std::string> errors_;
};

// --- the Ruby check -----------------------------------------------------------

// Loads an engine file and the file we packed from it with Ruby's Marshal
// (classes are made up on demand) and compares their values after the changes
// that the YAML form makes by design.
constexpr const char* kRubyCheck = R"RUBY(
STUB_LOAD = lambda do |bytes|
  o = allocate
  o.instance_variable_set(:@__dump, bytes)
  o
end
%w[Table Color Tone].each { |n| Object.const_set(n, Class.new { define_singleton_method(:_load, &STUB_LOAD) }) }

def define_path(path)
  path.split('::').inject(Object) do |mod, part|
    mod.const_defined?(part, false) ? mod.const_get(part, false) : mod.const_set(part, Class.new)
  end
end

def load_any(bytes)
  Marshal.load(bytes)
rescue ArgumentError, TypeError => e
  case e.message
  when /undefined class\/module ([\w:]+)/ then define_path($1)
  when /class ([\w:]+) needs to have method `_load'/ then define_path($1).define_singleton_method(:_load, &STUB_LOAD)
  else raise
  end
  retry
end

def text(s)
  t = s.dup.force_encoding('UTF-8')
  t.valid_encoding? ? t : [:bytes, s.b]
end

def float_key(f) = f.nan? ? 'nan' : [f].pack('G').unpack1('H*')

def canon(v)
  case v
  when nil, true, false then v
  when Integer then v.between?(-2**63, 2**63 - 1) ? v : v.to_s
  when Float then [:float, float_key(v)]
  when String then text(v)
  when Symbol then text(v.to_s)
  when Array then v.map { |x| canon(x) }
  when Hash
    h = {}
    v.each { |k, x| h[canon(k)] = canon(x) }
    [:hash, h.to_a]
  when Regexp, Struct, Class, Module then nil
  else
    if v.instance_variable_defined?(:@__dump)
      bytes = v.instance_variable_get(:@__dump)
      case v.class.name
      when 'Table'
        dims, x, y, z = bytes.unpack('l<4')
        [:table, x, y, z, bytes.byteslice(20..).unpack('v*')]
      when 'Color', 'Tone'
        vals = bytes.bytesize >= 32 ? bytes.unpack('E4') : (v.class.name == 'Color' ? [0.0, 0.0, 0.0, 255.0] : [0.0] * 4)
        [v.class.name, vals.map { |f| float_key(f) }]
      else [:dump, v.class.name, bytes.b]
      end
    else
      [:object, v.class.name, v.instance_variables.map { |n| [n.to_s, canon(v.instance_variable_get(n))] }]
    end
  end
end

def diff(a, b, path = '')
  return nil if a == b
  return "#{path}: #{a.inspect[0, 200]} <> #{b.inspect[0, 200]}" unless a.is_a?(Array) && b.is_a?(Array) && a.size == b.size
  a.each_index { |i| d = diff(a[i], b[i], "#{path}/#{i}") and return d }
  nil
end

failed = false
ARGF.each_line do |line|
  original, packed, base = line.chomp.split("\t")
  a = load_any(File.binread(original))
  b = load_any(File.binread(packed))
  if base =~ /\AMap\d+\z/ && a.instance_variable_defined?(:@events)
    ev = a.instance_variable_get(:@events)
    # A map's events come back in the order the engine wrote them (Hash#== alone would not see it).
    bev = b.instance_variable_get(:@events)
    unless bev.is_a?(Hash) && ev.keys == bev.keys
      puts "#{packed}: events in another order"
      failed = true
    end
    # Page graphics gain the keys they lack, with their defaults.
    ev.each_value do |event|
      (event.instance_variable_get(:@pages) || []).each do |page|
        g = page.instance_variable_get(:@graphic)
        defaults = if original.end_with?('.rxdata')
          { :@tile_id => 0, :@character_name => '', :@character_hue => 0, :@direction => 2, :@pattern => 0,
            :@opacity => 255, :@blend_type => 0 }
        else
          { :@tile_id => 0, :@character_name => '', :@character_index => 0, :@direction => 2, :@pattern => 0 }
        end
        defaults.each do |k, d|
          g.instance_variable_set(k, d) unless g.instance_variable_defined?(k)
        end
      end
    end
  end
  d = diff(canon(a), canon(b))
  next unless d
  failed = true
  puts "#{base}: #{d}"
end
puts 'all equal' unless failed
exit(failed ? 1 : 0)
)RUBY";

// Runs an empty program, so a status of 0 means that the shell found a ruby that starts.
bool haveRuby() {
  return std::system("ruby -e 'exit 0' >/dev/null 2>&1") == 0;
}

// Returns what the command writes to its standard output; callers add 2>&1 to get the error
// messages as well.
std::string runCapture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    // Puts the failure into the text, so that a command that fails without a word does not look
    // like one that worked. The number is the raw wait status, so on Linux an exit code of 1 shows
    // as 256.
    if (status != 0) out += "\n(exit status " + std::to_string(status) + ")";
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("tavrel-mapping-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw for a file it cannot remove, which matters in
    // a destructor: an exception there would end the test program.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void writeBytes(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps the bytes as they are on every platform. The stream closes when the function
  // returns, so the file is complete before Ruby is started on it.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs every data file of a Data folder through the pipeline and both checks;
// the packed files go to `outDir` with a list for the Ruby check.
void checkDataFolder(const fs::path& dataDir, const fs::path& outDir, std::string& rubyList, int& files) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    const std::string stem = entry.path().stem().string();
    if (entry.is_regular_file() && stem != "Scripts") paths.push_back(entry.path());
  }
  // The order of a directory listing is not specified; sorting gives the same order of checks and
  // of the Ruby list on each run.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    const std::string base = path.stem().string();
    const auto engine = rpg::engineFromDataExtension(path.extension().string());
    // A failed ASSERT returns from this function, not from the test: the remaining files of the
    // folder are skipped and the caller goes on with its next folder.
    ASSERT_TRUE(engine.has_value()) << "not a data file";
    auto bytes = fileio::readFile(path);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto original = marshal::load(*bytes);
    ASSERT_TRUE(original.ok()) << original.error();

    const Round first = roundTrip(*original, base, *engine);
    ASSERT_EQ(first.error, "");
    // The comparison uses the packed bytes loaded again, so the writer is tested along with the
    // mapping.
    auto back = marshal::load(first.bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    Comparer comparer(*original, *back, isMapFile(base), *engine == rpg::Engine::Xp);
    comparer.compare(original->root(), back->root(), "");
    EXPECT_EQ(comparer.errors(), std::vector<std::string>{});

    // Our own file comes back byte for byte.
    const Round second = roundTrip(*back, base, *engine);
    ASSERT_EQ(second.error, "");
    // Only our own output can be held to equal bytes, since the first round may change them by
    // design, for example by turning Symbols into Strings. EXPECT_TRUE keeps a failure from
    // printing two binary files.
    EXPECT_TRUE(second.bytes == first.bytes) << "second round differs";

    const fs::path out = outDir / path.filename();
    writeBytes(out, first.bytes);
    // One line for the script, split there at the tabs. It uses the ending of the original's path
    // to choose the graphic defaults and the base name to recognise maps.
    rubyList += path.string() + "\t" + out.string() + "\t" + base + "\n";
    // Reached when no ASSERT above has failed, so the totals the tests check leave out files that
    // were given up.
    ++files;
  }
}

void rubyCheck(const fs::path& dir, const std::string& list) {
  writeBytes(dir / "check.rb", kRubyCheck);
  writeBytes(dir / "list.txt", list);
  const std::string out =
      runCapture("ruby '" + (dir / "check.rb").string() + "' '" + (dir / "list.txt").string() + "' 2>&1");
  // An exact match, so a difference, a Ruby warning or the exit status added by runCapture fails
  // the test and shows in its message.
  EXPECT_EQ(out, "all equal\n");
}

TEST(MappingRoundTrip, FixtureProjectsOfAllEngines) {
  const fs::path fixtures = TAVREL_FIXTURES_DIR;
  ASSERT_TRUE(fs::is_directory(fixtures)) << fixtures;
  TempDir tmp;
  std::string list;
  int files = 0;
  int projects = 0;
  for (const auto& project : fs::directory_iterator(fixtures)) {
    const fs::path data = project.path() / "Data";
    if (!fs::is_directory(data)) continue;
    ++projects;
    // A folder for each project, because projects of one engine share file names and would
    // overwrite each other's output.
    const fs::path out = tmp.path() / project.path().filename();
    fs::create_directories(out);
    checkDataFolder(data, out, list, files);
  }
  // Without these lower bounds an empty or misplaced fixture folder would pass with nothing
  // checked.
  EXPECT_GE(projects, 3);
  EXPECT_GT(files, 30);
  // Comes last on purpose: the comparisons in C++ have run by now, and just the Ruby part is left
  // out.
  if (!haveRuby()) GTEST_SKIP() << "ruby not installed: the Ruby check did not run";
  rubyCheck(tmp.path(), list);
}

TEST(MappingRoundTrip, GeneratedProjectsCheckedByRuby) {
  // Tested first here, as the projects themselves are generated by a Ruby script.
  if (!haveRuby()) GTEST_SKIP() << "ruby not installed";
  TempDir tmp;
  std::string list;
  int files = 0;
  for (const char* engine : {"xp", "vx", "vxace"}) {
    const fs::path project = tmp.path() / engine;
    const std::string cmd = std::string("ruby '") + TAVREL_SOURCE_DIR + "/tools/make_fixture_project.rb' '" +
                            project.string() + "' --engine " + engine +
                            " --maps 2 --events 12 --commands 30 2>&1";
    // The generator has to finish without output; a failure leaves at least the exit status in the
    // text.
    ASSERT_EQ(runCapture(cmd), "");
    const fs::path out = tmp.path() / (std::string(engine) + "-packed");
    fs::create_directories(out);
    checkDataFolder(project / "Data", out, list, files);
  }
  EXPECT_EQ(files, 3 * 6);
  rubyCheck(tmp.path(), list);
}

// The comparison itself must notice a changed value, or the tests above prove nothing.
TEST(MappingRoundTrip, ComparisonNoticesChanges) {
  MarshalDocument a;
  std::vector<std::pair<std::string_view, uint32_t>> ivars{
      {"@name", a.string("Hero", marshal::Encoding::None)},
      {"@rate", a.floatText("0.5")},
      {"@hp", a.integer(3000000000LL)}};
  a.setRoot(a.object("RPG::Actor", ivars));
  // One case must pass, which shows that the comparison raises no false alarm, and each other case
  // changes a single thing. The hp of 3000000000 is above 2^31, so it also covers an integer too
  // large for a Marshal Fixnum.
  const struct {
    const char* name;
    std::string yaml;
    bool same;
  } cases[] = {
      {"same values", "!ruby/object:RPG::Actor\nname: Hero\nrate: 0.5\nhp: 3000000000\n", true},
      {"changed string", "!ruby/object:RPG::Actor\nname: Hera\nrate: 0.5\nhp: 3000000000\n", false},
      {"changed float", "!ruby/object:RPG::Actor\nname: Hero\nrate: 0.25\nhp: 3000000000\n", false},
      {"changed integer", "!ruby/object:RPG::Actor\nname: Hero\nrate: 0.5\nhp: 3000000001\n", false},
      {"renamed variable", "!ruby/object:RPG::Actor\nnom: Hero\nrate: 0.5\nhp: 3000000000\n", false},
      {"other class", "!ruby/object:RPG::Enemy\nname: Hero\nrate: 0.5\nhp: 3000000000\n", false},
      {"integer for float", "!ruby/object:RPG::Actor\nname: Hero\nrate: 1\nhp: 3000000000\n", false},
  };
  for (const auto& c : cases) {
    auto v = yaml::parseYaml(c.yaml);
    ASSERT_TRUE(v.ok());
    MarshalDocument b;
    b.setRoot(packValue(*v, b));
    // Not a map file, so no added keys are tolerated.
    Comparer comparer(a, b, false);
    comparer.compare(a.root(), b.root(), "");
    EXPECT_EQ(comparer.errors().empty(), c.same) << c.name;
  }
}

}  // namespace
}  // namespace tavrel::convert
