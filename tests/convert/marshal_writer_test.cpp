// The building operations and the writer conventions, byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "tests/convert/marshal_test_support.h"

namespace tavrel::convert::marshal {
namespace {

using namespace std::string_literals;
using testing::hex;

// Pins down the exact bytes the writer gives for documents built by hand or loaded from short
// literal streams. The byte tests build nodes in a MarshalDocument, make one of them the root, and
// compare the dump in hex with an expected body to which stream() has added the header 04 08.
// Others look at how names map to symbol indexes, at building from views into the document itself,
// and at the integer layout a loaded stream keeps. The last test sends one document through
// dumpTo() in pieces and requires them to join up to what dump() returns.
template <size_t N>
std::string stream(const char (&body)[N]) {
  // N counts the literal's closing zero, so N - 1 drops that one and keeps zero bytes inside the
  // body, at which a plain C string would be cut short.
  return "\x04\x08"s + std::string(body, N - 1);
}
// For bodies written as ""s literals, which carry their own length and so keep their zero bytes
// too.
std::string stream(const std::string& body) {
  return "\x04\x08"s + body;
}

// Leaves root set as the document's root, since dump() takes its starting node from there.
std::string dumpOf(MarshalDocument& doc, uint32_t root) {
  doc.setRoot(root);
  return dump(doc);
}

TEST(MarshalWriter, WritesIntegersAsCompactFixnumsOrShortestBignums) {
  struct Case {
    int64_t value;
    std::string body;
  };
  // After i, 0 is the byte 00, 1 to 122 are stored plus 5 (1 gives 06) and -1 to -123 minus 5 (-1
  // gives fa). Beyond that a count comes first, negative for negative numbers, then the low byte
  // first: 256 is 02 00 01. From 2^30 upwards and below -2^30 the form is l, a sign, the number of
  // 16-bit words plus 5, and the magnitude: 2^32 has three words, hence 08.
  const Case cases[] = {
      {0, "i\x00"s},
      {1, "i\x06"s},
      {-1, "i\xfa"s},
      {122, "i\x7f"s},
      {123, "i\x01\x7b"s},
      {-123, "i\x80"s},
      {-124, "i\xff\x84"s},
      {255, "i\x01\xff"s},
      {256, "i\x02\x00\x01"s},
      {-256, "i\xff\x00"s},
      {-257, "i\xfe\xff\xfe"s},
      {65536, "i\x03\x00\x00\x01"s},
      {1073741823, "i\x04\xff\xff\xff\x3f"s},
      {-1073741824, "i\xfc\x00\x00\x00\xc0"s},
      {1073741824, "l+\x07\x00\x00\x00\x40"s},
      {-1073741825, "l-\x07\x01\x00\x00\x40"s},
      {INT32_MAX, "l+\x07\xff\xff\xff\x7f"s},
      {INT32_MIN, "l-\x07\x00\x00\x00\x80"s},
      {2147483648, "l+\x07\x00\x00\x00\x80"s},
      {-2147483649, "l-\x07\x01\x00\x00\x80"s},
      {4294967296, "l+\x08\x00\x00\x00\x00\x01\x00"s},
      {INT64_MAX, "l+\x09\xff\xff\xff\xff\xff\xff\xff\x7f"s},
      {INT64_MIN, "l-\x09\x00\x00\x00\x00\x00\x00\x00\x80"s},
  };
  for (const Case& c : cases) {
    MarshalDocument doc;
    std::string bytes = dumpOf(doc, doc.integer(c.value));
    EXPECT_EQ(hex(bytes), hex(stream(c.body))) << c.value;
    // And the reader gives the same number back.
    auto back = load(bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    // The canonical text has the same i prefix for Fixnums and Bignums, so one expectation serves
    // both forms.
    EXPECT_EQ(testing::canon(*back), "i" + std::to_string(c.value));
  }
}

TEST(MarshalWriter, WritesTheEncodingSymbolOnceThenLinksIt) {
  MarshalDocument doc;
  uint32_t items[] = {doc.string("a"), doc.string("b", Encoding::UsAscii), doc.string("c", Encoding::None),
                      doc.string("d")};
  // The literals are split after \x06 because a hex escape takes in any hex digit that follows:
  // written together, \x06 and the letter a would be read as one escape.
  EXPECT_EQ(hex(dumpOf(doc, doc.array(items))), hex(stream("[\x09I\"\x06"
                                                           "a\x06:\x06"
                                                           "ETI\"\x06"
                                                           "b\x06;\x00"
                                                           "F\"\x06"
                                                           "cI\"\x06"
                                                           "d\x06;\x00T")));
}

// Interning gives a the index 0 and b the index 2, but b is written first and so becomes symbol 0
// of the stream, with a as symbol 1. The links are therefore ;00 and ;06, the latter being 1 in
// compact form. The name "unused" does not reach the bytes.
TEST(MarshalWriter, NumbersSymbolsInOrderOfFirstUseNotOfInterning) {
  MarshalDocument doc;
  doc.intern("a");
  doc.intern("unused");
  uint32_t items[] = {doc.symbolNode("b"), doc.symbolNode("a"), doc.symbolNode("b"), doc.symbolNode("a")};
  EXPECT_EQ(hex(dumpOf(doc, doc.array(items))), hex(stream("[\x09:\x06"
                                                           "b:\x06"
                                                           "a;\x00;\x06")));
}

TEST(MarshalWriter, WritesANodeSeenBeforeAsALinkToItsObjectNumber) {
  MarshalDocument doc;
  uint32_t text = doc.string("x", Encoding::None);
  uint32_t number = doc.floatText("1.5");
  uint32_t big = doc.integer(int64_t(1) << 40);
  uint32_t small = doc.integer(7);
  // Fixnums take no number, Floats and Bignums do: [f, x, big, 7, 7, x, f, big]
  uint32_t items[] = {number, text, big, small, small, text, number, big};
  // Numbers are given in the order of writing, not of building: the array is 0, the float 1, the
  // string 2 and the Bignum 3. The last three elements are thus @07, @06 and @08, which is 2, 1
  // and 3 plus 5. Both 7s are written in full as i0c.
  EXPECT_EQ(hex(dumpOf(doc, doc.array(items))),
            hex(stream("[\x0d"
                       "f\x08"
                       "1.5\"\x06"
                       "xl+\x08\x00\x00\x00\x00\x00\x01i\x0ci\x0c@\x07@\x06@\x08")));
}

TEST(MarshalWriter, WritesObjectsHashesAndUserDefinedDumps) {
  MarshalDocument doc;
  uint32_t table = doc.userDefined("Table", "\x01\x02"s);
  std::pair<std::string_view, uint32_t> ivars[] = {{"@data", table}, {"@id", doc.integer(3)}};
  uint32_t map = doc.object("RPG::Map", ivars);
  std::pair<uint32_t, uint32_t> pairs[] = {{doc.integer(1), map}, {doc.nil(), doc.boolean(true)}};
  // Lengths and counts are stored plus 5: 0d is the 8 letters of RPG::Map, and 07 is in turn two
  // pairs, two instance variables and two bytes of Table data. The literal breaks before 0T since
  // 0 would extend the escape \x08.
  EXPECT_EQ(hex(dumpOf(doc, doc.hash(pairs))),
            hex(stream("{\x07i\x06o:\x0dRPG::Map\x07:\x0a@datau:\x0aTable\x07\x01\x02:\x08@idi\x08"
                       "0T")));
}

TEST(MarshalWriter, InternGivesOneIndexPerName) {
  MarshalDocument doc;
  uint32_t a = doc.intern("@name");
  uint32_t b = doc.intern("@id");
  EXPECT_NE(a, b);
  for (int i = 0; i < 1000; ++i) doc.intern("@v" + std::to_string(i));  // forces the table to grow
  EXPECT_EQ(doc.intern("@name"), a);
  EXPECT_EQ(doc.intern("@id"), b);
  EXPECT_EQ(doc.intern("@v500"), doc.intern("@v500"));
  // Two names and the thousand of the loop; the repeated lookups must not have added any.
  EXPECT_EQ(doc.symbolCount(), 1002u);
  // A symbol node's payload is the index of its name in the symbol table.
  EXPECT_EQ(doc.node(doc.symbolNode("@id")).payload, b);
}

TEST(MarshalWriter, InternAfterLoadingFindsTheSymbolsOfTheStream) {
  auto doc =
      load(stream("[\x07:\x06"
                  "a:\x06"
                  "b"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  // Asking for b before a shows that the indexes come from the order in the stream and not from
  // the order of these calls.
  EXPECT_EQ(doc->intern("b"), 1u);
  EXPECT_EQ(doc->intern("a"), 0u);
  EXPECT_EQ(doc->intern("c"), 2u);
}

// Building from views into the document itself must not read freed memory when
// the storage grows (the sanitizer build turns a mistake here into a failure).
TEST(MarshalWriter, BuildingFromTheDocumentsOwnViewsIsSafe) {
  MarshalDocument doc;
  std::vector<uint32_t> strings;
  for (int i = 0; i < 200; ++i) strings.push_back(doc.string("text number " + std::to_string(i)));
  // The argument points into the storage that string() is about to extend, so the bytes have to
  // survive that storage being moved.
  uint32_t copy = doc.string(doc.bytes(strings[5]));
  EXPECT_EQ(doc.bytes(copy), "text number 5");
  uint32_t first = doc.array(strings);
  uint32_t again = doc.array(doc.children(first));  // a view into the child list
  // Asserted first because std::equal below reads as many elements from the second range as the
  // first one has.
  ASSERT_EQ(doc.children(again).size(), strings.size());
  EXPECT_TRUE(std::equal(strings.begin(), strings.end(), doc.children(again).begin()));
  uint32_t sym = doc.intern(doc.symbol(doc.intern("E")));
  EXPECT_EQ(doc.symbol(sym), "E");
}

TEST(MarshalWriter, AHandBuiltCycleIsWrittenAsALinkAndEnds) {
  MarshalDocument doc;
  // Just reserves a slot in the child list, since the array's own index is not known until the
  // array exists.
  uint32_t placeholder = doc.nil();
  uint32_t items[] = {placeholder};
  uint32_t list = doc.array(items);
  // An array's payload is the position of its first child in the shared child list, so this
  // replaces the placeholder.
  doc.rawChildren()[doc.node(list).payload] = list;  // the array now holds itself
  // The array has its number 0 before its elements are written, so the element finds it and
  // becomes the link @00. Numbered afterwards, the writer would descend into the same array
  // without end.
  EXPECT_EQ(hex(dumpOf(doc, list)), hex(stream("[\x06@\x00")));
}

// No root has been set, and the dump is still a complete stream: the header and 0 for nil.
TEST(MarshalWriter, EmptyDocumentWritesNil) {
  MarshalDocument doc;
  EXPECT_EQ(hex(dump(doc)), hex(stream("0")));
}

}  // namespace
}  // namespace tavrel::convert::marshal

namespace tavrel::convert::marshal {
namespace {

// Some writers of the engine's data give every integer a byte count, even those
// Ruby writes in one byte; such a stream is written back in its own layout.
TEST(MarshalWriter, KeepsTheIntegerLayoutOfTheStreamItWasLoadedFrom) {
  struct Case {
    const char* name;
    std::string bytes;
    IntegerLayout layout;
  };
  // In the first stream the array's size 4 is 01 04, 100 is 01 64 and -1 is ff ff, each with a
  // count byte. Zero is 00 in either layout and so says nothing about which is in use. In the
  // second the size 4 is 09 and -1 is fa, and the count byte before 7b is Ruby's own, as 123 does
  // not fit the one-byte form.
  const Case cases[] = {
      {"byte counts throughout", "\x04\x08[\x01\x04:\x01\x02@ai\x01\x64i\xff\xffI\"\x00\x01\x01;\x00T"s,
       IntegerLayout::ByteCount},
      {"Ruby's layout", "\x04\x08[\x09:\x07@ai\x01\x7bi\xfaI\"\x00\x06;\x00T"s, IntegerLayout::Ruby},
  };
  for (const Case& c : cases) {
    auto doc = load(c.bytes);
    ASSERT_TRUE(doc.ok()) << c.name << ": " << doc.error();
    EXPECT_EQ(doc->integerLayout(), c.layout) << c.name;
    EXPECT_EQ(hex(dump(*doc)), hex(c.bytes)) << c.name;
  }
  // A stream that mixes both is written in Ruby's layout, which every reader takes.
  auto mixed = load("\x04\x08[\x07i\x01\x64i\x06"s);
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(mixed->integerLayout(), IntegerLayout::Ruby);
  // 100 comes back as the single byte 69, which is 105 or 100 plus 5, so the dump is one byte
  // shorter than what was loaded.
  EXPECT_EQ(hex(dump(*mixed)), hex("\x04\x08[\x07i\x69i\x06"s));
}

}  // namespace
// Handed on in pieces, the bytes are those dump() writes, whatever the piece
// size and however large a blob; a sink that fails is handed nothing more.
TEST(MarshalWriter, BytesInPiecesAreTheWholeDump) {
  MarshalDocument doc;
  const std::string big(5000, 'x');
  std::vector<uint32_t> items;
  for (int i = 0; i < 50; ++i) items.push_back(doc.string("item " + std::to_string(i), Encoding::Utf8));
  items.push_back(doc.userDefined("Table", big));
  items.push_back(doc.integer(1));
  items.push_back(items.front());  // a link
  doc.setRoot(doc.array(items));
  const std::string whole = dump(doc);
  // The sizes run from one byte to more than the whole dump, and the blob of 5000 bytes is larger
  // than all but the last.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{4096}, size_t{1} << 20}) {
    std::string joined;
    size_t pieces = 0;
    ASSERT_TRUE(dumpTo(
        doc,
        [&](std::string_view p) {
          joined += p;
          ++pieces;
          return true;
        },
        piece));
    EXPECT_EQ(joined, whole) << piece;
    // At sizes 1 and 7 a dumpTo() that gathered everything and handed it on once would still join
    // up correctly; the number of calls is what tells the difference.
    if (piece < 64) {
      EXPECT_GT(pieces, 10u) << piece;
    }
  }
  size_t calls = 0;
  // The sink accepts two pieces and refuses the third. The refusal must come back as false, and a
  // count of exactly 3 shows that no further call followed it.
  EXPECT_FALSE(dumpTo(
      doc, [&](std::string_view) { return ++calls > 2 ? false : true; }, 16));
  EXPECT_EQ(calls, 3u);
}

}  // namespace tavrel::convert::marshal
