// The reader on hand-made streams: every error with its exact text, the limits
// that keep hostile input from crashing or hanging, and the shape of the graph.

#include <gtest/gtest.h>

#include <string>

#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "tests/convert/marshal_test_support.h"

namespace tavrel::convert::marshal {
namespace {

using namespace std::string_literals;

// A stream from a literal body; the literal's length counts, so NUL bytes stay.
template <size_t N>
std::string stream(const char (&body)[N]) {
  // N counts the terminator the compiler adds, so N - 1 drops only that one and keeps a NUL
  // written in the literal. The two bytes in front are the header, so an empty body gives a stream
  // of exactly two bytes.
  return "\x04\x08"s + std::string(body, N - 1);
}
// Takes bodies put together at run time. Literals prefer the template above, which matters:
// converted to a string through a plain pointer, they would end at their first NUL.
std::string stream(const std::string& body) {
  return "\x04\x08"s + body;
}

// The bytes are a std::string and not a char pointer because many streams contain NUL.
struct ErrorCase {
  const char* name;
  std::string bytes;
  std::string error;
};

TEST(MarshalReader, FailsWithTheExactTextOfEachError) {
  // Offsets count from the start of the stream, header included: an array of two holding only one
  // integer is 2 + 4 bytes, so the end is met at offset 6. Literals are split after an escape such
  // as \x06 when a letter from a to f follows, because the compiler would otherwise read that
  // letter as another hex digit. A count is refused at once when it exceeds the bytes left (122
  // elements with 2 bytes to go), whereas two elements with two bytes left pass that check and run
  // out later.
  const ErrorCase cases[] = {
      {"empty input", "", "InvalidHeader"},
      {"one byte", "\x04"s, "InvalidHeader"},
      {"wrong minor version", "\x04\x09\x30"s, "InvalidHeader"},
      {"wrong major version", "\x03\x08\x30"s, "InvalidHeader"},
      {"header only", stream(""), "UnexpectedEof { offset: 2 }"},
      {"array ends early", stream("[\x07i\x06"), "UnexpectedEof { offset: 6 }"},
      {"compact integer ends early", stream("i\x02\x01"), "UnexpectedEof { offset: 5 }"},
      {"regexp without its option byte",
       stream("/\x06"
              "a"),
       "UnexpectedEof { offset: 5 }"},
      {"object without its variables",
       stream("o:\x06"
              "A"),
       "UnexpectedEof { offset: 6 }"},
      {"unknown type byte", stream("x"), "InvalidTag { byte: 120, offset: 2 }"},
      {"unknown type byte nested", stream("[\x06\x01"), "InvalidTag { byte: 1, offset: 4 }"},
      {"class name that is not a symbol",
       stream("o\"\x06"
              "A\x00"),
       "InvalidTag { byte: 34, offset: 3 }"},
      {"symbol link before any symbol", stream(";\x00"), "UnknownSymbolLink { idx: 0 }"},
      {"symbol link past the table",
       stream("[\x07:\x06"
              "a;\x06"),
       "UnknownSymbolLink { idx: 1 }"},
      {"negative symbol link", stream(";\xfa"), "UnknownSymbolLink { idx: -1 }"},
      {"object link before any object", stream("@\x00"), "UnknownObjectLink { idx: 0 }"},
      {"object link past the table", stream("[\x06@\x06"), "UnknownObjectLink { idx: 1 }"},
      {"fixnums take no object number", stream("[\x07i\x06@\x06"), "UnknownObjectLink { idx: 1 }"},
      {"string longer than the input",
       stream("\"\x0a"
              "abc"),
       "LengthOverflow"},
      {"negative string length", stream("\"\xfa"), "LengthOverflow"},
      {"array count beyond the input",
       stream("[\x7f"
              "00"),
       "LengthOverflow"},
      {"hash count beyond the input", stream("{\x02\xff\xff"), "LengthOverflow"},
      {"bignum longer than the input", stream("l+\x0a\x00\x00"), "LengthOverflow"},
      {"negative bignum length", stream("l+\xfa"), "LengthOverflow"},
      {"four-byte negative count", stream("[\x04\xff\xff\xff\xff"), "LengthOverflow"},
      {"ivar count beyond the input",
       stream("I\"\x06"
              "a\x7f"),
       "LengthOverflow"},
      {"symbol with instance variables",
       stream("I:\x06"
              "a\x06:\x06"
              "ET"),
       "Unsupported(\"symbol carrying its own instance variables\")"},
      {"ivar name that is a symbol with instance variables",
       stream("o:\x06"
              "A\x06I:\x07@a\x06;\x00Ti\x06"),
       "Unsupported(\"symbol carrying its own instance variables\")"},
      {"object ivar name that is not a symbol",
       stream("o:\x06"
              "A\x06i\x06i\x06"),
       "Unsupported(\"expected a symbol member/ivar name\")"},
      {"struct member name that is not a symbol",
       stream("S:\x06P\x06\"\x06"
              "ai\x06"),
       "Unsupported(\"expected a symbol member/ivar name\")"},
      {"string ivar name that is not a symbol",
       stream("I\"\x06"
              "a\x06i\x06T"),
       "Unsupported(\"expected a symbol member/ivar name\")"},
      {"array containing itself", stream("[\x06@\x00"), "CyclicGraph { idx: 0 }"},
      {"object whose ivar is its parent",
       stream("[\x06o:\x06"
              "A\x06:\x07@a[\x06@\x06"),
       "CyclicGraph { idx: 1 }"},
      {"hash default that is the hash", stream("}\x00@\x00"), "CyclicGraph { idx: 0 }"},
      {"string ivar that is the string",
       stream("I\"\x06"
              "a\x06:\x07@a@\x00"),
       "CyclicGraph { idx: 0 }"},
      {"user marshal data naming its wrapper",
       stream("U:\x06"
              "A[\x06@\x00"),
       "CyclicGraph { idx: 0 }"},
      {"instance variables on an object link",
       stream("[\x07\"\x06"
              "aI@\x06\x00"),
       "Unsupported(\"instance variables on an object link\")"},
      {"user class around a link",
       stream("[\x07[\x00"
              "C:\x06"
              "A@\x06"),
       "Unsupported(\"wrapper around an object link\")"},
      {"user marshal around an object",
       stream("U:\x06"
              "Ao:\x06"
              "B\x00"),
       "Unsupported(\"wrapper around a value with a class of its own\")"},
      {"instance variables around user marshal data",
       stream("IU:\x06"
              "A[\x00\x06:\x07@ai\x06"),
       "Unsupported(\"instance variables around user marshal data\")"},
      {"link into data folded into user marshal",
       stream("[\x07U:\x06"
              "A[\x00@\x07"),
       "Unsupported(\"object link into user marshal data\")"},
  };
  for (const ErrorCase& c : cases) {
    auto doc = load(c.bytes);
    // Fatal, because the error text is only meaningful once the load has failed. The name tells
    // which row it was.
    ASSERT_FALSE(doc.ok()) << c.name;
    EXPECT_EQ(doc.error(), c.error) << c.name;
  }
}

// Each level is two bytes, an array tag and a count of one, and the innermost value counts as a
// level too. With a limit of 64, 63 arrays around nil are therefore the deepest input accepted.
TEST(MarshalReader, RefusesNestingBeyondTheLimitButReadsUpToIt) {
  LoadOptions options;
  options.maxDepth = 64;
  std::string nested;
  for (int i = 0; i < 63; ++i) nested += "[\x06";
  nested += "0";
  EXPECT_TRUE(load(stream(nested), options).ok());
  // One more array puts nil on level 65.
  std::string deeper = "[\x06" + nested;
  auto doc = load(stream(deeper), options);
  ASSERT_FALSE(doc.ok());
  // The offset is that of the value that goes too deep: 2 header bytes plus 64 levels of 2 bytes
  // is 130, where the nil stands.
  EXPECT_EQ(doc.error(), "NestingTooDeep { offset: " + std::to_string(2 + 64 * 2) + " }");

  // The default limit holds for input far deeper than any data file.
  std::string hostile;
  // The arrays are properly formed all the way down, so nothing except the depth limit can stop
  // the reader here.
  for (int i = 0; i < 100000; ++i) hostile += "[\x06";
  auto deep = load(stream(hostile + "0"));
  ASSERT_FALSE(deep.ok());
  // Computed from the default options, so the expectation follows if the default limit is changed.
  EXPECT_EQ(deep.error(),
            "NestingTooDeep { offset: " + std::to_string(2 + LoadOptions{}.maxDepth * 2) + " }");
}

TEST(MarshalReader, RefusesSymbolsBeyondTheTableLimit) {
  LoadOptions options;
  options.maxSymbols = 2;
  // Three elements but only two table entries: the last one is a link back to symbol 0, and links
  // do not count against the limit.
  EXPECT_TRUE(load(stream("[\x08:\x06"
                          "a:\x06"
                          "b;\x00"),
                   options)
                  .ok());
  // The third element is now a new symbol, which needs a third entry in a table limited to two.
  auto doc = load(stream("[\x08:\x06"
                         "a:\x06"
                         "b:\x06"
                         "c"),
                  options);
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error(), "SymbolTableFull");
}

TEST(MarshalReader, NilAfterTheHeaderIsADocumentWithANilRoot) {
  auto doc = load(stream("0"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->node(doc->root()).kind, Kind::Nil);
  // Even a bare nil takes a node, so a loaded document has a root that can be looked up.
  EXPECT_EQ(doc->nodeCount(), 1u);
}

// In the stream the outer array is object 0 and the string object 1. The encoding marker and its
// value take no object number, so the link byte 0x06, which reads as 1, means the string.
TEST(MarshalReader, AStringRepeatedThroughALinkIsOneNodeWithTwoParents) {
  // ["hi" (UTF-8), [@1]]
  auto doc =
      load(stream("[\x07I\"\x07hi\x06:\x06"
                  "ET[\x06@\x06"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  auto outer = doc->children(doc->root());
  ASSERT_EQ(outer.size(), 2u);
  auto inner = doc->children(outer[1]);
  ASSERT_EQ(inner.size(), 1u);
  // The same node index, not merely equal text: a reader that copied the string would pass the
  // text check below but lose the sharing.
  EXPECT_EQ(inner[0], outer[0]);
  EXPECT_EQ(doc->asString(outer[0]), "hi");
  // The writer has to notice the second visit to the node and emit a link again instead of a
  // second copy of the string.
  EXPECT_EQ(dump(*doc), stream("[\x07I\"\x07hi\x06:\x06"
                               "ET[\x06@\x06"));
}

// The nested array [3] is read between the elements 2 and 4 of its parent, so its own child must
// not land in the middle of the parent's run. The object's variables are tested the same way, with
// an array as the last value.
TEST(MarshalReader, ChildrenAndMembersOfEachOwnerAreContiguousRunsInStreamOrder) {
  // {1 => [2, [3], 4], :k => o:A{@x => 5, @y => [6]}}
  std::string bytes = stream(
      "{\x07i\x06[\x08i\x07[\x06i\x08i\x09:\x06ko:\x06"
      "A\x07:\x07@xi\x0a:\x07@y[\x06i\x0b");
  auto doc = load(bytes);
  ASSERT_TRUE(doc.ok()) << doc.error();
  auto pairs = doc->children(doc->root());
  // A hash stores keys and values alternately, so two pairs give four children, with keys at even
  // positions.
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(doc->fixnum(pairs[0]), 1);
  auto list = doc->children(pairs[1]);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(doc->fixnum(list[0]), 2);
  EXPECT_EQ(doc->fixnum(doc->children(list[1])[0]), 3);
  EXPECT_EQ(doc->fixnum(list[2]), 4);
  // The payload of a symbol node is an index into the symbol table, which symbol() turns into
  // text. Members below hold such an index directly, next to the node of their value.
  EXPECT_EQ(doc->symbol(doc->node(pairs[2]).payload), "k");
  EXPECT_EQ(doc->className(pairs[3]), "A");
  auto ivars = doc->members(pairs[3]);
  ASSERT_EQ(ivars.size(), 2u);
  EXPECT_EQ(doc->symbol(ivars[0].symbol), "@x");
  EXPECT_EQ(doc->fixnum(ivars[0].node), 5);
  EXPECT_EQ(doc->symbol(ivars[1].symbol), "@y");
  EXPECT_EQ(doc->fixnum(doc->children(ivars[1].node)[0]), 6);
}

TEST(MarshalReader, KeepsEveryKindWithItsPayload) {
  // [l-(2 words), f"2.5", Regexp /a./ options 1 (I, E false), c"String", m"Kernel", M"Old",
  //  S:P{x: 1}, u:Table"\x01\x02", C:Sub"q", }{} default 7, e:M o:A{}]
  std::string bytes = stream(
      "[\x10"
      "l-\x07\x01\x02\x03\x04"
      "f\x08"
      "2.5"
      "I/\x07"
      "a.\x01\x06:\x06"
      "EF"
      "c\x0bString"
      "m\x0bKernel"
      "M\x08Old"
      "S:\x06P\x06:\x06xi\x06"
      "u:\x0aTable\x07\x01\x02"
      "C:\x08Sub\"\x06q"
      "}\x00i\x0c"
      "e:\x06Mo:\x06"
      "A\x00");
  auto doc = load(bytes);
  ASSERT_TRUE(doc.ok()) << doc.error();
  auto v = doc->children(doc->root());
  // The count byte 0x10 reads as 16 - 5 = 11. Adding an element to the stream means raising this
  // byte as well.
  ASSERT_EQ(v.size(), 11u);
  EXPECT_EQ(doc->node(v[0]).kind, Kind::Bignum);
  EXPECT_TRUE(doc->node(v[0]).flags & flag::BignumNegative);
  // A bignum's length counts 16-bit words, so the length byte 0x07, which reads as 2, covers four
  // bytes. They are kept in stream order, with the sign held apart in a flag.
  EXPECT_EQ(doc->bytes(v[0]), "\x01\x02\x03\x04");
  EXPECT_EQ(doc->node(v[1]).kind, Kind::Float);
  EXPECT_EQ(doc->bytes(v[1]), "2.5");
  EXPECT_EQ(doc->node(v[2]).kind, Kind::Regexp);
  EXPECT_EQ(doc->bytes(v[2]), "a.");
  EXPECT_EQ(doc->node(v[2]).regexpOptions, 1);
  // The marker E with false means US-ASCII; with true it would mean UTF-8.
  EXPECT_EQ(doc->node(v[2]).encoding, Encoding::UsAscii);
  EXPECT_EQ(doc->node(v[3]).kind, Kind::Class);
  EXPECT_EQ(doc->bytes(v[3]), "String");
  EXPECT_EQ(doc->node(v[4]).kind, Kind::Module);
  EXPECT_FALSE(doc->node(v[4]).flags & flag::OldModule);
  // Both module tags may give the same kind, so this flag is what lets the writer choose the old
  // tag again.
  EXPECT_TRUE(doc->node(v[5]).flags & flag::OldModule);
  EXPECT_EQ(doc->node(v[6]).kind, Kind::Struct);
  EXPECT_EQ(doc->className(v[6]), "P");
  ASSERT_EQ(doc->members(v[6]).size(), 1u);
  EXPECT_EQ(doc->symbol(doc->members(v[6])[0].symbol), "x");
  // Compared for equality and not masked, so that a stray extra flag would fail too. The user
  // class and the hash default below are checked in the same way.
  EXPECT_EQ(doc->node(v[7]).flags, flag::UserDefined);
  EXPECT_EQ(doc->className(v[7]), "Table");
  EXPECT_EQ(doc->bytes(v[7]), "\x01\x02");
  EXPECT_EQ(doc->node(v[8]).flags, flag::UserClass);
  EXPECT_EQ(doc->className(v[8]), "Sub");
  EXPECT_EQ(doc->node(v[9]).flags, flag::HashDefault);
  // The default is held as a node index outside the children, which contain only keys and values;
  // this hash has no pairs at all.
  EXPECT_EQ(doc->fixnum(doc->node(v[9]).hashDefault), 7);
  EXPECT_TRUE(doc->node(v[10]).flags & flag::Extended);
  ASSERT_EQ(doc->extensions(v[10]).size(), 1u);
  EXPECT_EQ(doc->symbol(doc->extensions(v[10])[0]), "M");
  // The individual checks look at one property per element; comparing the whole output also covers
  // whatever they leave out.
  EXPECT_EQ(dump(*doc), bytes);
}

TEST(MarshalReader, ReadsEncodingMarkersAndKeepsOtherInstanceVariables) {
  struct Case {
    const char* name;
    std::string body;
    Encoding encoding;
    size_t ivars;
  };
  // The encoding follows from the wrapper: E true is UTF-8, E false US-ASCII, and a named encoding
  // comes with its name as a string. A wrapper without a marker gives Other, and no wrapper gives
  // None. The bodies are built from plain literals, so they must not contain a NUL.
  const Case cases[] = {
      {"utf-8",
       "I\"\x06"
       "a\x06:\x06"
       "ET",
       Encoding::Utf8, 1},
      {"us-ascii",
       "I\"\x06"
       "a\x06:\x06"
       "EF",
       Encoding::UsAscii, 1},
      {"named",
       "I\"\x06"
       "a\x06:\x0d"
       "encoding\"\x0eShift_JIS",
       Encoding::Named, 1},
      {"other ivars only",
       "I\"\x06"
       "a\x06:\x07@ni\x06",
       Encoding::Other, 1},
      {"encoding and another ivar",
       "I\"\x06"
       "a\x07:\x06"
       "ET:\x07@ni\x06",
       Encoding::Utf8, 2},
      {"no wrapper",
       "\"\x06"
       "a",
       Encoding::None, 0},
  };
  for (const Case& c : cases) {
    auto doc = load(stream(c.body));
    ASSERT_TRUE(doc.ok()) << c.name << ": " << doc.error();
    EXPECT_EQ(doc->node(doc->root()).encoding, c.encoding) << c.name;
    // The marker stays in the list of instance variables and is counted: a string with only E has
    // one, and with @n beside it two.
    EXPECT_EQ(doc->ivars(doc->root()).size(), c.ivars) << c.name;
    // Since the marker is kept among the variables, the writer can put it back in its original
    // place.
    EXPECT_EQ(dump(*doc), stream(c.body)) << c.name;
  }
}

TEST(MarshalReader, AsStringGivesValidUtf8OfWrappedStringsAndSymbolsOnly) {
  auto doc =
      load(stream("[\x0aI\"\x07\xc3\xa9\x06:\x06"
                  "ETI\"\x06\xff\x06;\x00T\"\x06"
                  "a:\x06s"
                  "I\"\x07hi\x06:\x0d"
                  "encoding\"\x0eShift_JIS"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  // Five elements: a UTF-8 string, one whose byte 0xff is not valid UTF-8, a bare string, a symbol
  // and a string marked Shift_JIS. The second reuses the name E through a link to symbol 0.
  auto v = doc->children(doc->root());
  EXPECT_EQ(doc->asString(v[0]), "\xc3\xa9");
  EXPECT_EQ(doc->asString(v[1]), std::nullopt);  // not valid UTF-8
  EXPECT_EQ(doc->asString(v[2]), std::nullopt);  // no instance variables
  EXPECT_EQ(doc->asString(v[3]), "s");
  // The named encoding does not rule the string out: its bytes are valid UTF-8, and that is enough
  // to get the text.
  EXPECT_EQ(doc->asString(v[4]), "hi");
}

TEST(MarshalReader, ReadsCompactIntegersOfEveryWidth) {
  struct Case {
    std::string bytes;
    int32_t value;
  };
  // A single byte holds 1 to 122 as value + 5 and -1 to -123 as value - 5, so 0x06 is 1 and 0xfa
  // is -1. Otherwise the first byte gives the number of value bytes, lowest first, and is negative
  // for a negative number, whose absent high bytes count as 0xff. So fe ff fe is 0xfeff - 0x10000
  // = -257. The s suffix keeps the NUL bytes in these literals.
  const Case cases[] = {
      {"\x00"s, 0},
      {"\x06"s, 1},
      {"\x7f"s, 122},
      {"\xfa"s, -1},
      {"\x80"s, -123},
      {"\x01\x7b"s, 123},
      {"\xff\x84"s, -124},
      {"\x02\x00\x01"s, 256},
      {"\xff\x00"s, -256},
      {"\xfe\xff\xfe"s, -257},
      {"\x03\x00\x00\x01"s, 65536},
      {"\x04\xff\xff\xff\x7f"s, INT32_MAX},
      {"\xfc\x00\x00\x00\x80"s, INT32_MIN},
      // Four bytes with the top bit set read as the engine's 32-bit Ruby reads them.
      {"\x04\xff\xff\xff\xff"s, -1},
  };
  for (const Case& c : cases) {
    auto doc = load(stream("i" + c.bytes));
    ASSERT_TRUE(doc.ok()) << doc.error();
    // The hex of the encoding identifies the failing row, since these cases have no names.
    EXPECT_EQ(doc->fixnum(doc->root()), c.value) << testing::hex(c.bytes);
  }
}

}  // namespace
}  // namespace tavrel::convert::marshal
