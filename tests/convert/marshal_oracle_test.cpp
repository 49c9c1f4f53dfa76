// Ruby's Marshal as the oracle: what Ruby writes loads to the graph Ruby itself
// loads (links included) and dumps back to the same bytes; what we build and dump
// Ruby loads to the expected value.

#include <gtest/gtest.h>

#include <functional>

#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "tests/convert/marshal_test_support.h"

namespace tavrel::convert::marshal {
namespace {

using namespace testing;

// Checks the Marshal reader and writer against a real Ruby process, in both directions. In one,
// Ruby expressions go to the oracle as lines of name and expression, and its answer, the dumped
// bytes in hex and a canonical text of the graph, is compared with what load(), canon() and dump()
// give. In the other, documents built node by node are dumped to files that Ruby loads and prints
// in the same canonical text. Answers are paired with cases by position, so the line count is
// checked before anything is indexed. One test holds the reader to refusing a graph its model
// cannot represent.
struct RubyCase {
  // Sent as the first column and expected back unchanged, so it may hold neither a tab nor a line
  // break.
  const char* name;
  // Ruby source that has to fit on one line without a raw tab, since a case travels as one
  // tab-separated line. The doubled backslashes send escapes on as backslash sequences, not as
  // finished bytes.
  const char* expression;
};

// Values Ruby dumps, chosen to cover every type byte Ruby writes, the integer
// boundaries of the compact form, encodings and the object numbering of wrappers.
const RubyCase kRubyCases[] = {
    {"nil", "nil"},
    {"booleans", "[true, false]"},
    {"small ints", "[0, 1, -1, 122, -123, 123, -124, 255, 256, -256, -257, 65535, 65536, -65536]"},
    {"fixnum edges", "[2**30 - 1, -(2**30), 2**24, -(2**24) - 1]"},
    {"bignum edges",
     "[2**30, -(2**30) - 1, 2**31, -(2**31), 2**32, 2**62, 2**63, -(2**63), 2**64, -(2**64)]"},
    {"huge bignum", "2**200 + 12345"},
    {"bignums linked", "b = 2**70; [b, b, 2**70]"},
    {"floats", "[1.5, -0.0, 0.0, 3.14159, 1e100, 1.0e-300, 123456789.125, 1.0/0, -1.0/0]"},
    {"nan", "0.0/0"},
    {"float numbers before later links", "s = 'x'; [1.5, s, 1.5, 2.5, s]"},
    {"strings", "['abc', ''.b, \"\\xff\\x00\".b, '\\u00e9t\\u00e9', 'plain'.force_encoding('US-ASCII')]"},
    {"named encodings",
     "a = \"\\x82\\xa0\".force_encoding('Shift_JIS'); [a, [9], a, 'x'.encode('UTF-16LE')]"},
    {"string with own ivar", "s = 'a'; s.instance_variable_set(:@note, 'b'); [s, s]"},
    {"symbols", "[:a, :b, :a, :\"with space\", :b]"},
    {"shared string", "s = 'shared'; [s, s, [s]]"},
    {"shared array", "a = [1]; [a, {1 => a}, a]"},
    {"hash", "{1 => 'one', :two => [2], nil => nil, 3.5 => true}"},
    {"hash with default", "h = {1 => 2}; h.default = 'none'; h"},
    {"empty containers", "[[], {}, '', [[]]]"},
    {"struct", "Point.new(1, 'x')"},
    {"containers with instance variables",
     "a = [1]; a.instance_variable_set(:@tag, 'x'); h = {2 => a}; h.instance_variable_set(:@n, a); [h, a]"},
    {"object", "o = Object.new; o.instance_variable_set(:@a, 1); o.instance_variable_set(:@b, [o.class]); o"},
    {"shared object", "o = Object.new; o.instance_variable_set(:@v, 'x'); [o, o]"},
    {"regexps", "[/ab+c/i, /x/m, /y/x]"},
    {"class and module", "[String, Kernel, Comparable, String]"},
    {"extended", "o = Object.new; o.extend(Tagged); o.extend(Marked); [o, o]"},
    {"user classes",
     "s = UserString.new('q'); a = UserArray.new([1, 2]); h = UserHash.new.merge!(1 => 2); "
     "[s, a, h, s, a, h]"},
    {"regexp and hash default linked", "r = /a/; d = 'd'; h = {1 => r}; h.default = d; [h, r, d, h]"},
    {"user-defined dump", "t = Table.new(\"\\x01\\x00\\x00\\x00\".b); [t, t, Color.new('c' * 32)]"},
    {"user-defined dump with encoding", "u = Table.new('\\u00e9'); [u, 'x', u]"},
    {"user-defined dump numbered after its ivars",
     "u = Table.new(\"\\x82\\xa0\".force_encoding('Shift_JIS')); b = [9]; [u, b, u, b]"},
    {"user marshal", "u = UserMarshal.new([1, 'two']); [u, u]"},
    {"user marshal of immediate", "u = UserMarshal.new(5); [u, 'x', u]"},
    {"user marshal of utf-8 string", "[UserMarshal.new('\\u00e9'), 'x']"},
    {"map-like object",
     "m = Object.new; m.instance_variable_set(:@data, Table.new('\\x00' * 20)); "
     "m.instance_variable_set(:@events, {1 => Point.new(1, 2)}); [m]"},
    {"deep nesting", "v = 0; 120.times { v = [v] }; v"},
};

// The graph is checked as well as the bytes because a reader and a writer that share a mistake can
// cancel each other out: the dump would match although the value in between was wrong.
TEST(MarshalOracle, RubyWrittenValuesLoadAsRubyLoadsThemAndDumpBackByteForByte) {
  std::string input;
  // The whole table goes to Ruby in a single run, and the answers are expected in the order of
  // these lines.
  for (const RubyCase& c : kRubyCases) input += std::string(c.name) + "\t" + c.expression + "\n";
  std::vector<std::string> lines = splitLines(runOracle({"cases"}, input));
  // When Ruby stops early there are fewer lines than cases. The assertion ends the test before
  // both lists are indexed together and shows the first line that did come back.
  ASSERT_EQ(lines.size(), std::size(kRubyCases)) << (lines.empty() ? "no output from ruby" : lines[0]);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> parts = splitTabs(lines[i]);
    // The columns are the name, the dump in hex and the canonical text of the value.
    ASSERT_EQ(parts.size(), 3u) << lines[i];
    SCOPED_TRACE(parts[0]);
    // An answer that slipped by one line would otherwise be compared under the wrong case.
    ASSERT_EQ(parts[0], kRubyCases[i].name);
    // Hex keeps bytes 09 and 0a inside a dump from being taken for the end of a column or a line.
    std::string bytes = unhex(parts[1]);
    auto doc = load(bytes);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(canon(*doc), parts[2]);
    EXPECT_EQ(hex(dump(*doc)), parts[1]);
  }
}

// Integers we build are written in Ruby's own bytes: Fixnums only within 31
// bits (a 32-bit Ruby misreads a longer one), Bignums in the fewest 16-bit words.
TEST(MarshalOracle, BuiltIntegersAreTheBytesRubyWrites) {
  // The values stand on both sides of a change of form: 2^30 - 1 is the last Fixnum and 2^30 the
  // first Bignum, 2^32 is the first to need a third 16-bit word, and 2^48 the first to need a
  // fourth.
  const int64_t values[] = {0,
                            -1,
                            (int64_t{1} << 30) - 1,
                            int64_t{1} << 30,
                            -(int64_t{1} << 30),
                            -(int64_t{1} << 30) - 1,
                            INT32_MAX,
                            INT32_MIN,
                            int64_t{1} << 32,
                            -(int64_t{1} << 32),
                            (int64_t{1} << 40) + 7,
                            int64_t{1} << 48,
                            INT64_MAX,
                            INT64_MIN};
  std::string input;
  for (int64_t v : values) {
    const std::string text = v == INT64_MIN ? "-(2**63)" : std::to_string(v);
    // The number's text serves as name and expression alike, as the name column is not looked at
    // in this test.
    input += text + "\t" + text + "\n";
  }
  std::vector<std::string> lines = splitLines(runOracle({"cases"}, input));
  ASSERT_EQ(lines.size(), std::size(values)) << (lines.empty() ? "no output from ruby" : lines[0]);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> parts = splitTabs(lines[i]);
    ASSERT_EQ(parts.size(), 3u) << lines[i];
    MarshalDocument doc;
    // integer() returns the index of the new node. dump() starts from the root, so the node has to
    // be made the root first.
    doc.setRoot(doc.integer(values[i]));
    // The second column is Ruby's dump in hex. The canonical text in the third has to be present
    // but is not compared.
    EXPECT_EQ(hex(dump(doc)), parts[1]) << values[i];
  }
}

// Ruby numbers the wrapper of user marshal data and the data itself; this model
// folds both into one node, so a link to the data alone is refused rather than
// resolved to the wrapper (which would change the value).
TEST(MarshalOracle, LinkToTheDataInsideUserMarshalIsRefused) {
  // The array a is both the data of u and an element in its own right. Ruby writes that second
  // element as a link to the number it gave the data, and it is this link that has no node of its
  // own here.
  auto lines = splitLines(runOracle({"cases"}, "x\ta = [1]; u = UserMarshal.new(a); [u, a, u]\n"));
  ASSERT_EQ(lines.size(), 1u);
  auto parts = splitTabs(lines[0]);
  ASSERT_EQ(parts.size(), 3u) << lines[0];
  auto doc = load(unhex(parts[1]));
  // Asserted rather than expected, because the next line reads the error, which a successful load
  // does not have.
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error(), "Unsupported(\"object link into user marshal data\")");
}

// What the building operations make, dumped by us and loaded by Ruby.
TEST(MarshalOracle, RubyLoadsBuiltDocumentsToTheExpectedValues) {
  struct Built {
    const char* name;
    // Fills the document it is given and returns the index of the node to use as root. The index
    // has a meaning only in that document.
    std::function<uint32_t(MarshalDocument&)> build;
    const char* expected;  // the oracle's canonical form
  };
  // In the expected texts the #n= labels number objects in the order they are printed, and
  // instance variables are printed sorted by name: @data holds #2 although @name was passed first.
  // String bytes and symbol names are in hex, so :6d6170 is :map.
  const std::vector<Built> cases = {
      {"integers across the Fixnum and Bignum ranges",
       [](MarshalDocument& d) {
         const int64_t values[] = {0,          122,         123,         -123,       -124,
                                   1073741823, 1073741824,  -1073741825, 2147483647, -2147483648,
                                   2147483648, -2147483649, INT64_MAX,   INT64_MIN,  -4294967296};
         std::vector<uint32_t> nodes;
         for (int64_t v : values) nodes.push_back(d.integer(v));
         return d.array(nodes);
       },
       "#0=[i0,i122,i123,i-123,i-124,i1073741823,i1073741824,i-1073741825,i2147483647,i-2147483648,"
       "i2147483648,i-2147483649,i9223372036854775807,i-9223372036854775808,i-4294967296]"},
      {"strings with and without the UTF-8 marker, and named encodings",
       [](MarshalDocument& d) {
         // The length 5 is given because a zero byte follows FF. Taken as a C string, the literal
         // would end there and lose "raw".
         uint32_t nodes[] = {d.string("caf\xC3\xA9"), d.string(std::string("\xFF\x00raw", 5), Encoding::None),
                             d.string("ascii", Encoding::UsAscii), d.namedString("\x82\xA0", "Shift_JIS"),
                             d.string("")};
         return d.array(nodes);
       },
       "#0=[#1=sUTF-8\"636166c3a9\",#2=sASCII-8BIT\"ff00726177\",#3=sUS-ASCII\"6173636969\","
       "#4=sShift_JIS\"82a0\",#5=sUTF-8\"\"]"},
      {"objects, hashes, symbols, floats and user-defined dumps",
       [](MarshalDocument& d) {
         // The explicit length again keeps the zero bytes; without it the dump would be the single
         // byte 01.
         uint32_t table = d.userDefined("Table", std::string("\x01\x00\x00\x00", 4));
         uint32_t tone = d.userDefined("Tone", std::string(32, '\0'));
         std::pair<std::string_view, uint32_t> ivars[] = {{"@name", d.string("Town")},
                                                          {"@data", table},
                                                          {"@tone", tone},
                                                          {"@scale", d.floatText("1.5")},
                                                          {"@flag", d.boolean(false)},
                                                          {"@none", d.nil()},
                                                          {"@kind", d.symbolNode("map")}};
         uint32_t map = d.object("RPG::Map", ivars);
         // Floats are printed as the bits of the double after the letter f, so -inf is expected as
         // f and fff0000000000000, and the 1.5 above as f and 3ff8000000000000.
         std::pair<uint32_t, uint32_t> pairs[] = {{d.integer(1), map}, {d.string("k"), d.floatText("-inf")}};
         return d.hash(pairs);
       },
       "#0={i1=>#1=o(RPG::Map){@data=#2=u(Table)ASCII-8BIT\"01000000\",@flag=false,@kind=:6d6170,"
       "@name=#3=sUTF-8\"546f776e\",@none=nil,@scale=f3ff8000000000000,"
       "@tone=#4=u(Tone)ASCII-8BIT\"0000000000000000000000000000000000000000000000000000000000000000\"},"
       "#5=sUTF-8\"6b\"=>ffff0000000000000}"},
  };
  // Declared outside the loop because Ruby opens the files only after all of them are written.
  TempDir dir;
  std::vector<std::string> args = {"load"};
  for (size_t i = 0; i < cases.size(); ++i) {
    MarshalDocument doc;
    doc.setRoot(cases[i].build(doc));
    std::string path = (dir.path() / ("case" + std::to_string(i))).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Ruby runs. Binary mode keeps 0a bytes from being translated.
    std::ofstream(path, std::ios::binary) << dump(doc);
    args.push_back(path);
    // Our own reading of the bytes agrees with the expected value too.
    auto reloaded = load(dump(doc));
    ASSERT_TRUE(reloaded.ok()) << reloaded.error();
    EXPECT_EQ(canon(*reloaded), cases[i].expected) << cases[i].name;
  }
  auto lines = splitLines(runOracle(args));
  // One answer is expected for each path passed, in the order of the arguments.
  ASSERT_EQ(lines.size(), cases.size()) << (lines.empty() ? "no output from ruby" : lines[0]);
  for (size_t i = 0; i < cases.size(); ++i) {
    // The canonical text is the last column.
    EXPECT_EQ(splitTabs(lines[i]).back(), cases[i].expected) << cases[i].name;
  }
}

// The whole loader on real data: every fixture file reads to the graph Ruby reads.
TEST(MarshalOracle, FixtureFilesLoadAsRubyLoadsThem) {
  std::vector<std::string> args = {"load"};
  auto files = fixtureDataFiles();
  // With no fixture found the loops below would check nothing and the test would pass.
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) args.push_back(f.string());
  auto lines = splitLines(runOracle(args));
  ASSERT_EQ(lines.size(), files.size()) << (lines.empty() ? "no output from ruby" : lines[0]);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    auto doc = load(readBytes(files[i]));
    ASSERT_TRUE(doc.ok()) << doc.error();
    auto parts = splitTabs(lines[i]);
    // Each answer repeats the path it was asked for, which shows that line i belongs to file i.
    ASSERT_EQ(parts[0], files[i].string());
    // Just the graphs are compared here; the fixtures are not dumped back.
    EXPECT_EQ(canon(*doc), parts[1]);
  }
}

}  // namespace
}  // namespace tavrel::convert::marshal
