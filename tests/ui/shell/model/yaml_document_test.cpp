// The format-preserving YAML document: byte-for-byte round trips of every file
// unpack writes for the fixture projects, edits that touch only their own lines,
// fresh emission identical to the converter's, and hand-written layouts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "model/document_layout.h"
#include "model/list_document.h"
#include "yaml/base64.h"
#include "yaml/document.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"
#include "yaml/plain.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::model;
using namespace tavrel::yaml;
using nlohmann::ordered_json;
namespace cy = tavrel::yaml;

// Reads in binary mode so that CRLF breaks and every other byte arrive unchanged, which the
// byte-for-byte comparisons need. A file that can't be opened yields an empty string, not an
// error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The YAML files unpack writes for each fixture project, unpacked once per run.
class UnpackedFixtures {
 public:
  // The instance is a function-local static: the first call does the unpacking, later calls reuse
  // it, and its destructor clears the temp directory at program exit. Tests share the texts, so
  // they get a const reference.
  static const UnpackedFixtures& get() {
    static UnpackedFixtures instance;
    return instance;
  }
  // (project/file name, text)
  std::vector<std::pair<std::string, std::string>> files;
  // Collects one line per project whose unpacking failed and stays empty when all succeed. The
  // first fixture test asserts on it; the others just loop over whatever files were gathered.
  std::string error;

 private:
  // Works on a copy of each fixture project, because unpackProject writes its YAML directory into
  // the project it is given and the source fixtures must stay as they are.
  UnpackedFixtures() {
    // mkdtemp replaces the XXXXXX in place with a unique suffix, so it needs a writable buffer;
    // that is why the path is held as a std::string and passed through data().
    std::string tmpl = (fs::temp_directory_path() / "tavrel-yamldoc-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    for (const char* project : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
      fs::path from = fs::path(TAVREL_FIXTURES_DIR) / project;
      fs::path to = root_ / project;
      fs::copy(from, to, fs::copy_options::recursive);
      auto r = convert::unpackProject(to);
      if (!r) {
        // A project that fails is noted and skipped, so one bad fixture doesn't hide the results
        // of the others.
        error += std::string(project) + ": " + r.error() + "\n";
        continue;
      }
      std::vector<fs::path> yamls;
      for (const auto& e : fs::directory_iterator(to / "YAML")) yamls.push_back(e.path());
      // directory_iterator promises no order; sorting keeps the file list, and with it the order
      // of test traces, the same from run to run.
      std::sort(yamls.begin(), yamls.end());
      for (const auto& p : yamls)
        files.emplace_back(std::string(project) + "/" + p.filename().string(), slurp(p));
    }
  }
  ~UnpackedFixtures() {
    // The error_code overload reports failure without throwing. An exception leaving this
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

// Looks up a text by "project/file name" and returns a reference into the shared fixtures, valid
// for the rest of the run. An unknown name records a failure and returns a static empty string, so
// the caller still holds a valid reference.
const std::string& fixtureFile(const std::string& name) {
  for (const auto& [n, text] : UnpackedFixtures::get().files)
    if (n == name) return text;
  static const std::string none;
  ADD_FAILURE() << "no fixture file " << name;
  return none;
}

// The converter's value tree as document nodes (tags included).
std::unique_ptr<YamlNode> nodeFromValue(const cy::YamlValue& v) {
  using T = cy::YamlValue::Type;
  switch (v.type()) {
    case T::Null:
      return YamlNode::makeNull();
    case T::Bool:
      return YamlNode::makeBool(v.asBool());
    case T::Int:
      return YamlNode::makeInt(v.asInt());
    case T::UInt:
      return YamlNode::makeUInt(v.asUInt());
    case T::Float:
      return YamlNode::makeFloat(v.asDouble());
    case T::String:
      return YamlNode::makeString(v.asString());
    case T::Binary: {
      // The window sees a !binary scalar as its base64 text.
      auto n = YamlNode::makeString(cy::encodeBase64(v.asBinary()));
      n->setTag("!binary");
      return n;
    }
    case T::Sequence: {
      auto s = YamlNode::makeSequence();
      for (const auto& item : v.asSequence()) s->append(nodeFromValue(item));
      return s;
    }
    case T::Mapping: {
      auto m = YamlNode::makeMapping();
      // Keys are converted as nodes too, so an integer key stays an integer, and entries are
      // appended in source order. Both matter where the result is compared byte for byte.
      for (const auto& [k, val] : v.asMapping().entries())
        m->appendEntry(nodeFromValue(k), nodeFromValue(val));
      return m;
    }
    // The converter wraps a tagged value in an outer Tagged value, while a document node carries
    // its tag itself. The inner value is therefore converted first and the tag set on the result.
    case T::Tagged: {
      auto n = nodeFromValue(v.inner());
      n->setTag(v.tag());
      return n;
    }
  }
  // Reached only if the type matches none of the cases above, since each of them returns.
  return YamlNode::makeNull();
}

// The converter's value tree as the plain view should see it.
ordered_json jsonFromValue(const cy::YamlValue& v) {
  using T = cy::YamlValue::Type;
  switch (v.type()) {
    case T::Null:
      return nullptr;
    case T::Bool:
      return v.asBool();
    case T::Int:
      return v.asInt();
    case T::UInt:
      return v.asUInt();
    case T::Float:
      return v.asDouble();
    case T::String:
      return v.asString();
    case T::Binary:
      return cy::encodeBase64(v.asBinary());
    case T::Sequence: {
      ordered_json a = ordered_json::array();
      for (const auto& item : v.asSequence()) a.push_back(jsonFromValue(item));
      return a;
    }
    case T::Mapping: {
      // ordered_json keeps insertion order and compares it too, so the equality checks built on
      // this function also fail when the keys come out in a different order.
      ordered_json o = ordered_json::object();
      for (const auto& [k, val] : v.asMapping().entries()) {
        // JSON keys are strings, so integer key 3 becomes "3"; the signed and unsigned types need
        // their own getters. A key that is neither integer nor string becomes "?".
        std::string key = k.isInteger()
                              ? (k.type() == T::Int ? std::to_string(k.asInt()) : std::to_string(k.asUInt()))
                          : k.isString() ? k.asString()
                                         : "?";
        // Two keys with the same text, such as 3 and '3', share one entry: the later value
        // replaces the earlier one in its place.
        o[key] = jsonFromValue(val);
      }
      return o;
    }
    case T::Tagged:
      return jsonFromValue(v.inner());
  }
  return nullptr;
}

// Splits at '\n' and leaves any '\r' at the end of the line. A final line break adds no empty
// line, so "a\nb" and "a\nb\n" both give two lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// Line numbers (0-based) that differ between two texts of the same line count.
std::vector<size_t> changedLines(const std::string& a, const std::string& b) {
  auto la = lines(a), lb = lines(b);
  // A differing line count is recorded as a failure but doesn't stop the comparison, which then
  // covers only the lines both texts have.
  EXPECT_EQ(la.size(), lb.size());
  std::vector<size_t> out;
  for (size_t i = 0; i < std::min(la.size(), lb.size()); ++i)
    if (la[i] != lb[i]) out.push_back(i);
  return out;
}

// Texts compared whole, reporting the first differing line (the test framework's
// own diff of two large texts costs too much memory).
::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  auto la = lines(actual), le = lines(expected);
  size_t i = 0;
  while (i < la.size() && i < le.size() && la[i] == le[i]) ++i;
  // The loop above stops at the first difference or at the end of the shorter text. For "a\nb"
  // against "a\nb\n" both lists hold two equal lines, so i ends at 2, both sides print <end>, and
  // the last part explains that only the final line break differs.
  return ::testing::AssertionFailure()
         << "texts differ from line " << i + 1 << " (of " << la.size() << " / " << le.size()
         << ")\n  actual:   " << (i < la.size() ? la[i] : "<end>")
         << "\n  expected: " << (i < le.size() ? le[i] : "<end>")
         << (i >= la.size() && i >= le.size() ? "\n  (only the final line break differs)" : "");
}

// Parses text that a test expects to be valid. A refusal is recorded with its message but doesn't
// end the test, which carries on with a default-constructed document.
YamlDocument parseOk(std::string text) {
  auto r = YamlDocument::parse(std::move(text));
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? std::move(*r) : YamlDocument();
}

// --- Fixture projects -------------------------------------------------------

TEST(YamlDocumentFixtures, EveryUnpackedFileRoundTripsByteForByteAndReadsLikeThePacker) {
  const auto& fx = UnpackedFixtures::get();
  ASSERT_EQ(fx.error, "");
  // Guards the loop below: with few or no files it would pass without having checked much.
  ASSERT_GT(fx.files.size(), 40u);
  for (const auto& [name, text] : fx.files) {
    SCOPED_TRACE(name);
    YamlDocument doc = parseOk(text);
    EXPECT_FALSE(doc.modified());
    EXPECT_TRUE(sameText(doc.serialize(), text));
    // The width limit may affect only newly written scalars. An unedited document must come back
    // as its source text under either setting.
    EXPECT_TRUE(sameText(doc.serialize(YamlEmitOptions::unlimited()), text));
    auto value = cy::parseYaml(text);
    ASSERT_TRUE(value.ok()) << value.error();
    // The expected value comes from the converter's own parser, so a misreading by the document
    // layer can't confirm itself.
    EXPECT_EQ(toPlain(doc), jsonFromValue(*value));
  }
}

TEST(YamlDocumentFixtures, NodesWrittenAnewMatchTheConverterByteForByte) {
  // Every fixture file built from scratch out of the converter's own values and
  // written by the document layer (map-file widths) is what unpack wrote.
  for (const auto& [name, text] : UnpackedFixtures::get().files) {
    SCOPED_TRACE(name);
    auto value = cy::parseYaml(text);
    ASSERT_TRUE(value.ok()) << value.error();
    // Starting from an empty document leaves no source text to reuse, so every byte compared below
    // comes from the emitter.
    YamlDocument doc;
    doc.setRoot(nodeFromValue(*value));
    EXPECT_TRUE(sameText(doc.serialize(YamlEmitOptions::unlimited()), text));
  }
}

TEST(YamlDocumentFixtures, RebuildingFromThePlainViewKeepsEveryByte) {
  // The plain view drops tags and key types; a root rebuilt from it equals the
  // old tree, so nothing is rewritten.
  for (const auto& [name, text] : UnpackedFixtures::get().files) {
    SCOPED_TRACE(name);
    YamlDocument doc = parseOk(text);
    doc.setRoot(fromPlain(toPlain(doc)));
    // The flag tells whether the tree differs, not whether setRoot was called. Here `1:` has come
    // back as the string key "1" and the tags are gone, and that still has to count as no change.
    EXPECT_FALSE(doc.modified());
    EXPECT_TRUE(sameText(doc.serialize(), text));
  }
}

TEST(YamlDocumentFixtures, OneFieldEditChangesExactlyThatLine) {
  const std::string& text = fixtureFile("vxace-srpg/Map001.yaml");
  YamlDocument doc = parseOk(text);
  YamlNode* events = doc.root()->get("events");
  ASSERT_TRUE(events && events->isMapping() && events->size() > 0);
  // Picks an event from the middle, for example index 2 of 5, so that there is untouched text both
  // before and after the edit.
  YamlNode* event = events->value(events->size() / 2);
  // Held as a string of its own, because the node it came from is about to be replaced and the
  // value is needed again at the end.
  std::string oldName = event->get("name")->text();
  event->set("name", YamlNode::makeString("Renamed guard"));
  std::string out = doc.serialize(YamlEmitOptions::unlimited());
  auto changed = changedLines(text, out);
  ASSERT_EQ(changed.size(), 1u);
  std::string line = lines(out)[changed[0]];
  EXPECT_EQ(line.substr(line.find_first_not_of(' ')), "name: Renamed guard");
  // The comparison above strips the indentation, so this one checks separately that the rewritten
  // line starts in the same column as before.
  EXPECT_EQ(lines(text)[changed[0]].find_first_not_of(' '), line.find_first_not_of(' '));

  // Putting the old value back gives the file as it was.
  event->set("name", YamlNode::makeString(oldName));
  EXPECT_TRUE(sameText(doc.serialize(YamlEmitOptions::unlimited()), text));
}

TEST(YamlDocumentFixtures, ReplacingOneEntryOfAListFileRewritesOnlyWhatDiffers) {
  const std::string& text = fixtureFile("vx-examplius/Actors.yaml");
  auto list = parseListDocument(text);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_GE(list->entries.size(), 2u);
  // A full copy of the entry. All of its fields are handed back below although only two differ,
  // which is what makes the two-line result meaningful.
  ordered_json actor = list->entries[1];
  actor["name"] = "Someone else";
  actor["initial_level"] = 7;
  // The entry is found by its id field, not by its position in the list.
  ASSERT_TRUE(setFieldsById(list->document, actor["id"].get<int64_t>(), actor));
  std::string out = serializeDocument(list->document);
  auto changed = changedLines(text, out);
  ASSERT_EQ(changed.size(), 2u);
  auto ol = lines(out);
  // changedLines reports in ascending order, so these two checks also rely on name standing before
  // initial_level in the file.
  EXPECT_NE(ol[changed[0]].find("name: Someone else"), std::string::npos);
  EXPECT_NE(ol[changed[1]].find("initial_level: 7"), std::string::npos);
}

TEST(YamlDocumentFixtures, TheFastReaderBuildsTheSameTreeAsLibyaml) {
  // Every unpacked file is in the layout the fast reader takes on; the tree it
  // builds (values, styles, tags and every source offset) is libyaml's.
  for (const auto& [name, text] : UnpackedFixtures::get().files) {
    SCOPED_TRACE(name);
    // FastOnly refuses text outside its layout where Auto would pass it on to libyaml. Success
    // here therefore proves that the fast reader itself built the tree.
    auto fast = YamlDocument::parse(text, YamlReader::FastOnly);
    ASSERT_TRUE(fast.ok()) << fast.error();
    auto slow = YamlDocument::parse(text, YamlReader::Libyaml);
    ASSERT_TRUE(slow.ok()) << slow.error();
    EXPECT_TRUE(sameText(fast->dumpTree(), slow->dumpTree()));
  }
}

TEST(YamlDocumentReaders, BothReadersAgreeOnEdgeLayouts) {
  // Texts inside the fast reader's layout, and texts it must hand to libyaml.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a: 1\nb:\nc: x\n", true},
      {"- \n-\n- x\n", false},
      {"-\n- x\n", true},
      {"k:\n- - 1\n  - 2\n- []\n", true},
      {"'1': a\n\"b c\": \"\\u00e9\\t\\x41\\\"\"\n'it''s': ''\n", true},
      {"n: |\n  a\n\n  b\n\nm: |+\n  x\n\n\no: |-\n  y\n    z\np: 1\n", true},
      {"t: !ruby/object:Color {}\nu: !!str 12\nv: !ruby/object:A\n  w: 1\n", true},
      {"- !ruby/object:A\n  x: 1\n- id: 2\n  y:\n  - a\n  z: -3\n", true},
      {"null\n", true},
      {"", true},
      {"\n\n", true},
      {"a: b # c\n", false},
      {"a: &x 1\nb: *x\n", false},
      {"a: [1]\n", false},
      {"a: multi\n  line\n", false},
      {"a: >\n  folded\n", false},
      {"--- a\n", false},
      {"a:\tb\n", false},
      {"a: 'open\n  quote'\n", false},
      {"a: |2\n   x\n", false},
      {"? a\n: b\n", false},
  };
  for (const auto& [text, fastLayout] : cases) {
    SCOPED_TRACE(text);
    auto fast = YamlDocument::parse(text, YamlReader::FastOnly);
    // The flag is checked in both directions: a text marked false must be refused by the fast
    // reader even when it is valid YAML, such as `a: [1]`.
    EXPECT_EQ(fast.ok(), fastLayout) << (fast ? "" : fast.error());
    auto automatic = YamlDocument::parse(text);
    auto slow = YamlDocument::parse(text, YamlReader::Libyaml);
    // Auto must accept exactly what libyaml accepts, whichever of the two readers ends up doing
    // the work.
    ASSERT_EQ(automatic.ok(), slow.ok());
    // With both refusing the text there is no tree to compare, and dereferencing either result
    // would be invalid.
    if (!slow) continue;
    EXPECT_EQ(automatic->dumpTree(), slow->dumpTree());
    EXPECT_EQ(automatic->serialize(), text);
  }
}

TEST(YamlDocumentReaders, InvalidTextIsRefusedWhicheverReaderStarts) {
  // Raw control characters (even quoted) and invalid UTF-8 are refused too.
  for (const char* text : {"a: 1\n b: 2\n", "- a\nb: 1\n", "a: b: c\n", "a:\n  - x\n  y: 1\n", "'a\n",
                           "a: \"x\by\"\n", "a: 'x\x1by'\n", "a: x\xC3y\n", "a: x\xC2\x90y\n"}) {
    SCOPED_TRACE(text);
    // Auto may hand the text to libyaml, so this covers the fallback as well. The last two samples
    // differ in kind: C3 followed by 'y' is a broken two-byte sequence, while C2 90 is well-formed
    // UTF-8 for the control character U+0090.
    EXPECT_FALSE(YamlDocument::parse(text).ok());
    // Checked in addition to Auto, because a fast reader that wrongly accepted the text would
    // never reach the fallback. On its own this would prove little, since FastOnly also refuses
    // valid layouts.
    EXPECT_FALSE(YamlDocument::parse(text, YamlReader::FastOnly).ok());
  }
}

// --- Hand-written layouts ----------------------------------------------------

const char* kCommented =
    "# Hand-edited notes\n"
    "\n"
    "title: Old   # keep me\n"
    "flags: [1, 2, 3]\n"
    "style: {a: 1, b: 'x'}\n"
    "quoted: \"double\"\n"
    "note: |-\n"
    "  Hello\n"
    "  World\n"
    "\n"
    "# before list\n"
    "list:\n"
    "- a\n"
    "# between items\n"
    "- b\n"
    "anchored: &base\n"
    "  k: 1\n"
    "copy: *base\n"
    "last: 0x1F\n";

TEST(YamlDocumentHandWritten, UneditedTextIsKeptAndReadCorrectly) {
  YamlDocument doc = parseOk(kCommented);
  EXPECT_EQ(doc.serialize(), kCommented);
  ordered_json plain = toPlain(doc);
  EXPECT_EQ(plain["flags"], ordered_json::parse("[1,2,3]"));
  EXPECT_EQ(plain["style"]["b"], "x");
  // The `|-` header strips the final line break, so the value ends right after "World" even though
  // a blank line follows it in the file.
  EXPECT_EQ(plain["note"], "Hello\nWorld");
  // The plain view has no notion of aliases; `*base` appears as the content of the anchored
  // mapping.
  EXPECT_EQ(plain["copy"], ordered_json::parse(R"({"k":1})"));
  // Hexadecimal plain scalars are integers: 0x1F is 16 + 15 = 31. The text itself stays 0x1F as
  // long as the node isn't edited.
  EXPECT_EQ(plain["last"], 31);
  EXPECT_EQ(plain["quoted"], "double");
}

TEST(YamlDocumentHandWritten, EditsKeepCommentsAndFlowStyleOutsideTheEditedNodes) {
  YamlDocument doc = parseOk(kCommented);
  YamlNode* root = doc.root();
  root->set("title", YamlNode::makeString("New"));
  root->get("list")->append(YamlNode::makeString("c"));
  // Replaces a block scalar of three lines by a single one. The blank line and the comment after
  // it don't belong to the scalar and have to stay.
  root->set("note", YamlNode::makeString("Bye"));
  EXPECT_EQ(doc.serialize(),
            "# Hand-edited notes\n"
            "\n"
            "title: New   # keep me\n"
            "flags: [1, 2, 3]\n"
            "style: {a: 1, b: 'x'}\n"
            "quoted: \"double\"\n"
            "note: Bye\n"
            "\n"
            "# before list\n"
            "list:\n"
            "- a\n"
            "# between items\n"
            "- b\n"
            "- c\n"
            "anchored: &base\n"
            "  k: 1\n"
            "copy: *base\n"
            "last: 0x1F\n");
}

TEST(YamlDocumentHandWritten, AnEditedFlowCollectionIsRewrittenInBlockStyle) {
  YamlDocument doc = parseOk(kCommented);
  // Appending one item makes the writer redo the whole collection, one item per line. The
  // neighbouring `style` mapping isn't edited and keeps its braces.
  doc.root()->get("flags")->append(YamlNode::makeInt(4));
  std::string out = doc.serialize();
  EXPECT_NE(out.find("flags:\n- 1\n- 2\n- 3\n- 4\nstyle: {a: 1, b: 'x'}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("# before list\n"), std::string::npos);
}

TEST(YamlDocumentHandWritten, RemovingEntriesAndItemsKeepsTheRest) {
  YamlDocument doc = parseOk(kCommented);
  EXPECT_TRUE(doc.root()->remove("quoted"));
  // A missing key is reported through the return value and leaves the document as it was.
  EXPECT_FALSE(doc.root()->remove("missing"));
  // Removing the first item also takes the "# between items" line that followed it, while "#
  // before list" stays because it stands ahead of the key. The expected text below shows both.
  doc.root()->get("list")->removeAt(0);
  std::string out = doc.serialize();
  EXPECT_EQ(out.find("quoted"), std::string::npos);
  EXPECT_NE(
      out.find("style: {a: 1, b: 'x'}\nnote: |-\n  Hello\n  World\n\n# before list\nlist:\n- b\nanchored"),
      std::string::npos)
      << out;
  auto reread = parseOk(out);
  EXPECT_EQ(toPlain(reread)["list"], ordered_json::parse(R"(["b"])"));
}

TEST(YamlDocumentHandWritten, EmptiedAndFilledContainersChangeStyle) {
  YamlDocument doc = parseOk("a:\n- 1\nb: []\nc: !ruby/object:Color {}\n");
  // An emptied sequence must be written as `[]`; a bare `a:` would read back as null.
  doc.root()->get("a")->removeAt(0);
  doc.root()->get("b")->append(YamlNode::makeString("x"));
  auto color = YamlNode::makeMapping();
  color->appendEntry(YamlNode::makeString("red"), YamlNode::makeFloat(255));
  // The new mapping has no tag of its own, so it takes over the one of the mapping it replaces:
  // `!ruby/object:Color` is still there in the output, now followed by block entries in place of
  // `{}`.
  doc.root()->set("c", std::move(color));
  EXPECT_EQ(doc.serialize(), "a: []\nb:\n- x\nc: !ruby/object:Color\n  red: 255.0\n");
}

TEST(YamlDocumentHandWritten, IndentedSequencesStayIndented) {
  // A file that indents sequences under their key keeps doing so for new ones.
  YamlDocument doc = parseOk("list:\n  - a\n  - b\nother: 1\n");
  doc.root()->get("list")->append(YamlNode::makeString("c"));
  auto seq = YamlNode::makeSequence();
  seq->append(YamlNode::makeInt(1));
  // The new sequence has no source layout of its own. Its two-column indentation has to come from
  // the sequences already in the file.
  doc.root()->set("more", std::move(seq));
  EXPECT_EQ(doc.serialize(), "list:\n  - a\n  - b\n  - c\nother: 1\nmore:\n  - 1\n");
}

TEST(YamlDocumentHandWritten, NonAsciiTextAndCrLfLineBreaksKeepOffsetsRight) {
  // Byte and character offsets drift apart here. Up to the first line break there are 18 bytes but
  // 12 characters: the byte order mark takes 3 bytes, each é takes 2 and the snowman 3. An offset
  // counted in characters would cut the text in the wrong place.
  const std::string text =
      "\xEF\xBB\xBFname: \xC3\xA9t\xC3\xA9 \xE2\x98\x83\r\nlist:\r\n- \xE6\x97\xA5\r\n- b\r\nz: 1\r\n";
  YamlDocument doc = parseOk(text);
  EXPECT_EQ(doc.serialize(), text);
  doc.root()->get("list")->setItem(1, YamlNode::makeString("\xE2\x82\xAC"));
  // New lines must end in CRLF like the rest of the file, including those inside the block scalar.
  // The value itself holds a plain '\n'.
  doc.root()->get("list")->append(YamlNode::makeString("multi\nline"));
  doc.root()->set("z", YamlNode::makeInt(2));
  EXPECT_EQ(
      doc.serialize(),
      "\xEF\xBB\xBFname: \xC3\xA9t\xC3\xA9 \xE2\x98\x83\r\nlist:\r\n- \xE6\x97\xA5\r\n- \xE2\x82\xAC\r\n"
      "- |-\r\n  multi\r\n  line\r\nz: 2\r\n");
}

// --- New scalars ---------------------------------------------------------------

TEST(YamlDocumentScalars, NewStringsAreQuotedOnlyWhenTheyWouldReadAsSomethingElse) {
  struct Case {
    std::string value;
    // The text expected after "k: ", quotes and block header included.
    std::string written;
  };
  // `Yes` stays plain because the core rules don't read it as a boolean. Quoting goes further than
  // reading requires: 007 is quoted here, although the resolver test below takes 0012 as a string.
  // Other entries would lose or change content if plain, such as `#tag`, which would start a
  // comment, or the leading space of ` pad`.
  const std::vector<Case> cases = {
      {"Yes", "Yes"},
      {"", "''"},
      {"007", "'007'"},
      {"123", "'123'"},
      {"true", "'true'"},
      {"null", "'null'"},
      {"~", "'~'"},
      {"1.5", "'1.5'"},
      {"1e3", "'1e3'"},
      {".inf", "'.inf'"},
      {"0x1F", "'0x1F'"},
      {"-5", "'-5'"},
      {"a: b", "'a: b'"},
      {"- x", "'- x'"},
      {"it's", "it's"},
      {"#tag", "'#tag'"},
      {" pad", "' pad'"},
      {"Hello\nWorld", "|-\n  Hello\n  World"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    YamlDocument doc = parseOk("k: 1\n");
    doc.root()->set("k", YamlNode::makeString(c.value));
    std::string out = doc.serialize();
    EXPECT_EQ(out, "k: " + c.written + "\n");
    // Matching the expected text isn't enough; the written form must also read back as the same
    // string, not as a number, boolean or null.
    EXPECT_EQ(toPlain(parseOk(out))["k"], c.value);
  }
}

TEST(YamlDocumentScalars, NumbersKeepTheirKind) {
  YamlDocument doc = parseOk("a: 0\n");
  YamlNode* r = doc.root();
  // A whole-numbered float needs the ".0", or it would read back as an integer.
  r->set("a", YamlNode::makeFloat(255));
  r->set("b", YamlNode::makeFloat(-68));
  r->set("c", YamlNode::makeFloat(0.00012));
  // An exponent already marks a float, so 1e16 is written without ".0".
  r->set("d", YamlNode::makeFloat(1e16));
  r->set("e", YamlNode::makeFloat(1.5e-7));
  r->set("f", YamlNode::makeInt(-3));
  r->set("g", YamlNode::makeNull());
  r->set("h", YamlNode::makeBool(false));
  EXPECT_EQ(doc.serialize(),
            "a: 255.0\nb: -68.0\nc: 0.00012\nd: 1e16\ne: 1.5e-7\nf: -3\ng: null\nh: false\n");
}

TEST(YamlDocumentScalars, PlainScalarsResolveByTheCoreRules) {
  using T = YamlScalarType;
  // Only certain spellings count: `False` is a boolean but `tRUE` is a string, and a leading zero
  // makes 0012 a string. The 23-digit number is too large for a 64-bit integer, whose limit has 20
  // digits, and falls back to a float.
  const std::vector<std::pair<std::string_view, T>> cases = {
      {"", T::Null},        {"~", T::Null},      {"null", T::Null},
      {"NULL", T::Null},    {"nul", T::String},  {"nullx", T::String},
      {"N/A", T::String},   {"true", T::Bool},   {"False", T::Bool},
      {"tRUE", T::String},  {"t", T::String},    {"0", T::Int},
      {"42", T::Int},       {"0012", T::String}, {"-7", T::Int},
      {"+7", T::Int},       {"0x1F", T::Int},    {"0o17", T::Int},
      {"0b101", T::Int},    {"0xZZ", T::String}, {"12345678901234567890123", T::Float},
      {"12a", T::String},   {"1.5", T::Float},   {".5", T::Float},
      {"1e3", T::Float},    {"-.inf", T::Float}, {".nan", T::Float},
      {"1.2.3", T::String}, {"-", T::String},    {"0001 0002", T::String},
      {"Town1", T::String},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(resolvePlainScalar(text), type) << "'" << text << "'";
}

TEST(YamlDocumentScalars, RetaggingOneNodeLeavesTheNodesSharingItsTagAlone) {
  YamlDocument doc = parseOk("- !ruby/object:RPG::A\n  x: 1\n- !ruby/object:RPG::A\n  x: 2\n");
  // Both items were read with the same tag text. Setting a new tag must affect this node alone, in
  // the tree as well as in the output.
  doc.root()->item(0)->setTag("!ruby/object:RPG::B");
  EXPECT_EQ(doc.root()->item(0)->tag(), "!ruby/object:RPG::B");
  EXPECT_EQ(doc.root()->item(1)->tag(), "!ruby/object:RPG::A");
  EXPECT_EQ(doc.serialize(), "- !ruby/object:RPG::B\n  x: 1\n- !ruby/object:RPG::A\n  x: 2\n");
}

TEST(YamlDocumentScalars, LongTextFoldsAtEightyColumnsExceptInMapFiles) {
  std::string words;
  // Builds "word0 word1 ... word29": 10 words of 5 letters, 20 of 6 and 29 spaces, 199 characters
  // in all, so it can't fit into 80 columns.
  for (int i = 0; i < 30; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i);
  const std::string text = "- null\n- id: 1\n  description: short\n";
  YamlDocument doc = parseOk(text);
  doc.root()->item(1)->set("description", YamlNode::makeString(words));
  std::string folded = serializeDocument(doc, "YAML/Items.yaml");
  // The width follows from the file name in the path: Items.yaml is folded, Map002.yaml is not.
  // The same edited document is serialized both ways, so serializing must not change it.
  std::string flat = serializeDocument(doc, "YAML/Map002.yaml");
  EXPECT_EQ(flat, "- null\n- id: 1\n  description: " + words + "\n");
  auto fl = lines(folded);
  // Ensures that fl[2] and fl[3] below exist: the null entry, the id and the description's first
  // line come before the first continuation line.
  ASSERT_GT(fl.size(), 3u);
  // A fold can only fall at a space, so a line may run past column 80 by the rest of a word. The
  // limit of 90 leaves room for that with words of at most six letters.
  for (const auto& l : fl) EXPECT_LE(l.size(), 90u) << l;
  EXPECT_EQ(fl[2].rfind("  description: word0", 0), 0u);
  EXPECT_EQ(fl[3].rfind("    word", 0), 0u);  // continuation lines two columns in
  EXPECT_EQ(toPlain(parseOk(folded))[1]["description"], words);
  // The flat layout also applies to MapInfos.yaml, and a path without a directory works the same
  // way.
  EXPECT_EQ(serializeDocument(doc, "MapInfos.yaml"), flat);
}

TEST(YamlDocumentScalars, DeepScalarsStillGetTheMinimumContentWidth) {
  std::string words;
  // Twelve words of eight letters and eleven spaces make 107 characters.
  for (int i = 0; i < 12; ++i) words += (i ? " " : "") + std::string("abcdefgh");
  std::string text;
  std::string indent;
  // Each pass writes a `k:` and only then deepens the indentation, so the 35 keys stand at columns
  // 0 to 68 and `v` at column 70. After "v: " just 7 of 80 columns are left, less than one word,
  // which is what puts the minimum width to the test.
  for (int d = 0; d < 35; ++d, indent += "  ") text += indent + "k:\n";
  text += indent + "v: x\n";
  YamlDocument doc = parseOk(text);
  YamlNode* n = doc.root();
  while (n->get("k")) n = n->get("k");
  n->set("v", YamlNode::makeString(words));
  std::string out = doc.serialize();
  auto ol = lines(out);
  // Content columns per line: at least 20 before a fold, whatever the indentation.
  size_t first = ol.size() - 1;
  while (ol[first].find("v: ") == std::string::npos) --first;
  // The last line is left out, because it holds whatever words remain and may well be shorter than
  // the minimum.
  for (size_t i = first; i + 1 < ol.size(); ++i) {
    size_t content = ol[i].size() - ol[i].find_first_not_of(' ');
    // Two words with their space take 17 columns, so a continuation line needs three of them, 26
    // columns, to pass. The first line reaches exactly 20 with "v: " and two words.
    EXPECT_GE(content, 20u) << ol[i];
  }
  YamlDocument again = parseOk(out);
  const YamlNode* m = again.root();
  while (m->get("k")) m = m->get("k");
  EXPECT_EQ(m->get("v")->text(), words);
}

// --- Keys by id ------------------------------------------------------------------

TEST(YamlDocumentIds, IntegerKeysComeFirstStringKeysAreFoundAndBothAreRemoved) {
  YamlDocument doc = parseOk("'3': a\n3: b\n'5': c\n7: d\n");
  YamlNode* m = doc.root();
  // Both '3' and 3 are present, and the integer key wins although the string key stands first.
  EXPECT_EQ(m->getId(3)->text(), "b");
  EXPECT_EQ(m->getId(5)->text(), "c");
  // An id found under neither spelling gives null.
  EXPECT_EQ(m->getId(6), nullptr);
  m->setId(5, YamlNode::makeString("C"));  // updated where it stands
  m->setId(9, YamlNode::makeString("e"));  // inserted with an integer key
  m->setId(3, YamlNode::makeString("B"));  // one spelling left
  EXPECT_EQ(doc.serialize(), "3: B\n'5': C\n7: d\n9: e\n");
  // The entry is spelled '5' in the file, and the integer id still finds and removes it. The
  // second call has nothing left to remove and says so.
  EXPECT_TRUE(m->removeId(5));
  EXPECT_FALSE(m->removeId(5));
  EXPECT_EQ(doc.serialize(), "3: B\n7: d\n9: e\n");
}

// --- Reconciling rebuilt nodes ---------------------------------------------------

TEST(YamlDocumentReconcile, RebuiltObjectsKeepTextTagsAndComments) {
  const std::string text =
      "events:\n"
      "  1: !ruby/object:RPG::Event\n"
      "    id: 1\n"
      "    name: EV001   # the guard\n"
      "    pages:\n"
      "    - !ruby/object:RPG::Event::Page\n"
      "      list:\n"
      "      - !ruby/object:RPG::EventCommand\n"
      "        c: 101\n"
      "        i: 0\n"
      "        p:\n"
      "        - ''\n"
      "      - !ruby/object:RPG::EventCommand\n"
      "        c: 0\n"
      "        i: 0\n"
      "        p: []\n";
  YamlDocument doc = parseOk(text);
  // The plain view turns event key 1 into "1" and drops the tags and comments, so everything the
  // test expects to survive has to be recovered from the old tree.
  ordered_json events = toPlain(*doc.root()->get("events"));
  // Inserted between the two existing commands, not at the end: matching items purely by position
  // would then compare the new command with the old last one and rewrite both.
  events["1"]["pages"][0]["list"].insert(events["1"]["pages"][0]["list"].begin() + 1,
                                         ordered_json::parse(R"({"c": 401, "i": 0, "p": ["Hi"]})"));
  // The rebuilt tree is matched against the old one. Unchanged nodes keep their text, including
  // the comment after the name, and the inserted command takes the RPG::EventCommand tag of its
  // siblings, which the JSON never mentioned.
  doc.root()->set("events", fromPlain(events));
  EXPECT_EQ(doc.serialize(),
            "events:\n"
            "  1: !ruby/object:RPG::Event\n"
            "    id: 1\n"
            "    name: EV001   # the guard\n"
            "    pages:\n"
            "    - !ruby/object:RPG::Event::Page\n"
            "      list:\n"
            "      - !ruby/object:RPG::EventCommand\n"
            "        c: 101\n"
            "        i: 0\n"
            "        p:\n"
            "        - ''\n"
            "      - !ruby/object:RPG::EventCommand\n"
            "        c: 401\n"
            "        i: 0\n"
            "        p:\n"
            "        - Hi\n"
            "      - !ruby/object:RPG::EventCommand\n"
            "        c: 0\n"
            "        i: 0\n"
            "        p: []\n");
}

TEST(YamlDocumentReconcile, CloneAndReinsertWritesAFreshCopy) {
  YamlDocument doc = parseOk("a:\n  x: 1   # c\nb: 2\n");
  // The clone carries values but not its place in the source. It is therefore written anew under
  // `c`, without the comment that stays with the original.
  auto copy = doc.root()->get("a")->clone();
  doc.root()->set("c", std::move(copy));
  EXPECT_EQ(doc.serialize(), "a:\n  x: 1   # c\nb: 2\nc:\n  x: 1\n");
}

// --- Documents -----------------------------------------------------------------

TEST(YamlDocumentParse, BadInputIsRefusedWithWhereItWent) {
  auto bad = YamlDocument::parse("a: [1, 2\nb: 3\n");
  ASSERT_FALSE(bad.ok());
  // The message must point to a place in the text; the exact wording is left open.
  EXPECT_NE(bad.error().find("line"), std::string::npos) << bad.error();
  // One file holds one document, so a second one after `---` is an error and isn't silently
  // dropped.
  EXPECT_FALSE(YamlDocument::parse("a: 1\n---\nb: 2\n").ok());
  EXPECT_FALSE(YamlDocument::parse("a: 1\n  b: 2\n").ok());
}

// A bound on the values stops either reader, at once for a flow list and for
// the block layout alike; at the bound the document reads as usual.
TEST(YamlDocumentParse, ABoundOnTheValuesStopsEitherReader) {
  struct Case {
    const char* what;
    std::string text;
    size_t values;  // nodes in the text, the root included
  };
  std::string block = "list:\n", flow = "list: [";
  for (int i = 0; i < 100; ++i) {
    block += "- " + std::to_string(i) + "\n";
    flow += (i ? "," : "") + std::to_string(i);
  }
  flow += "]\n";
  // The 103 values are the root mapping, the key `list`, the sequence and its 100 numbers: keys
  // count as well.
  const Case cases[] = {{"block layout", block, 103}, {"flow list", flow, 103}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Auto covers two paths here: the block text fits the fast reader, while the flow list lies
    // outside its layout and goes to libyaml. The second pass sends both texts through libyaml.
    for (YamlReader reader : {YamlReader::Auto, YamlReader::Libyaml}) {
      auto whole = YamlDocument::parse(c.text, reader, c.values);
      ASSERT_TRUE(whole.ok()) << whole.error();
      EXPECT_EQ(whole->root()->size(), 1u);
      // The bound is inclusive: 103 values pass with a bound of 103 and are refused with 102. The
      // message names the bound, not the number of values found.
      auto cut = YamlDocument::parse(c.text, reader, c.values - 1);
      ASSERT_FALSE(cut.ok());
      EXPECT_EQ(cut.error(), "the file holds more than " + std::to_string(c.values - 1) + " values");
    }
  }
  EXPECT_TRUE(YamlDocument::parse(block).ok()) << "no bound unless asked for";
}

TEST(YamlDocumentParse, EmptyAndRootReplacedDocuments) {
  YamlDocument empty = parseOk("");
  // Empty text parses successfully but has no root node, so callers must check root() before using
  // it.
  EXPECT_EQ(empty.root(), nullptr);
  EXPECT_TRUE(toPlain(empty).is_null());
  EXPECT_EQ(empty.serialize(), "");
  empty.setRoot(fromPlain(ordered_json::parse(R"({"a": [1, {"b": null}]})")));
  EXPECT_EQ(empty.serialize(), "a:\n- 1\n- b: null\n");

  YamlDocument tagged = parseOk("# head\n!ruby/object:RPG::System\nx: 1\n");
  // A sequence replaces a mapping here, so the old RPG::System tag must not carry over, unlike a
  // mapping replaced by another mapping. The heading comment lies outside the root and stays.
  tagged.setRoot(fromPlain(ordered_json::parse(R"([1])")));
  EXPECT_EQ(tagged.serialize(), "# head\n- 1\n");
}

// Nodes made on one thread and dropped on another, many at a time: documents
// move between the core's worker and the window.
TEST(YamlDocumentParse, DocumentsMadeAndDroppedOnDifferentThreadsStayIntact) {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "- !ruby/object:RPG::EventCommand\n  c: " + std::to_string(i) + "\n  p:\n  - 'line " +
            std::to_string(i) + "'\n";
  // Parsed once on the main thread and only read by the workers, so it needs no lock.
  const YamlDocument expected = parseOk(text);
  constexpr int kThreads = 4, kRounds = 6;
  // One slot per thread, here and in failures. Each worker writes only to its own index, so the
  // vectors need no lock either.
  std::vector<std::vector<YamlDocument>> made(kThreads);
  std::vector<std::string> failures(kThreads);
  for (int round = 0; round < kRounds; ++round) {
    // Each thread drops what its neighbour made last round, then makes fresh ones.
    std::vector<std::vector<YamlDocument>> drop(kThreads);
    // Thread t gets what thread t + 1 made, wrapping around so that thread 3 gets slot 0, and the
    // source slot is left empty. This happens before any worker starts. In the first round there
    // is nothing to drop yet.
    for (int t = 0; t < kThreads; ++t) drop[t] = std::exchange(made[(t + 1) % kThreads], {});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // The documents are destroyed here, on a thread other than the one that made them, while
        // the other workers are allocating.
        drop[t].clear();
        for (int k = 0; k < 2; ++k) {
          auto doc = YamlDocument::parse(text);
          if (!doc.ok() || !doc->root()->equals(*expected.root())) failures[t] = "document differs";
          made[t].push_back(std::move(*doc));
        }
      });
    // All workers must have finished before the main thread reads failures and made.
    for (auto& th : threads) th.join();
    for (auto& f : failures) ASSERT_EQ(f, "");
    // The threads that made these documents have ended by now, so their nodes must outlive the
    // thread that allocated them.
    for (auto& docs : made)
      for (auto& d : docs) ASSERT_TRUE(d.root()->equals(*expected.root()));
  }
}

}  // namespace

TEST(YamlDocumentHandWritten, AliasesFollowTheLiveTreeAfterEdits) {
  YamlDocument doc = parseOk("first: &base {k: 1}\nsecond: &base {k: 2}\ncopy: *base\n");
  // Two nodes share the anchor name, and the alias takes the nearer one before it, so the value is
  // 2 and not 1.
  EXPECT_EQ(toPlain(doc)["copy"], ordered_json::parse(R"({"k":2})"));
  // Removing the anchored node must not leave the alias pointing at freed memory:
  // it now finds the earlier node of that name, then nothing.
  ASSERT_TRUE(doc.root()->remove("second"));
  EXPECT_EQ(toPlain(doc)["copy"], ordered_json::parse(R"({"k":1})"));
  ASSERT_TRUE(doc.root()->remove("first"));
  // An alias without a target reads as null in the plain view; it is not an error.
  EXPECT_TRUE(toPlain(doc)["copy"].is_null());
  // An alias names only anchors before it.
  YamlDocument later = parseOk("copy: *base\nafter: &base {k: 3}\n");
  // The second argument is the alias node, the first value of the root. It marks the point up to
  // which anchors count, so `base`, defined after it, is not found.
  EXPECT_EQ(later.anchored("base", later.root()->value(0)), nullptr);
}

TEST(YamlDocumentParse, MemoryOfDroppedDocumentsGoesBackToTheSystem) {
  {
    // A live document must show up in the pool's byte count. If the count is zero, nodes come from
    // elsewhere and the measurements below would mean nothing. The probe is gone again once this
    // block ends.
    auto probe = YamlDocument::parse("a: 1\n");
    ASSERT_TRUE(probe.ok());
    if (pooledNodeBytes() == 0) GTEST_SKIP() << "nodes do not come from the pool in this build";
  }
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += "- !ruby/object:RPG::EventCommand\n  c: " + std::to_string(i) + "\n  p: []\n";
  // Gives back what earlier tests left free, so that the baseline and the amount released below
  // reflect this test's document alone.
  releaseFreeNodeMemory();
  const size_t before = pooledNodeBytes();
  size_t peak = 0;
  // Made and dropped on a thread of its own, as the window's loader does: the
  // thread's free blocks go back to the shared pool when it ends.
  std::thread([&] {
    auto doc = YamlDocument::parse(text);
    // Read while the document is still alive, since it is destroyed when the lambda returns. If
    // parsing fails, peak stays 0 and the assertion after the join fails.
    if (doc.ok()) peak = pooledNodeBytes();
  }).join();
  // Besides requiring a growth of more than 8 MiB, this guarantees peak > before, so the unsigned
  // subtraction below can't wrap around.
  ASSERT_GT(peak, before + (size_t{8} << 20));  // some 160 000 nodes
  const size_t released = releaseFreeNodeMemory();
  // Up to 1 MiB may stay behind. The allowance is added on the left because subtracting it on the
  // right could wrap around in unsigned arithmetic.
  EXPECT_GE(released + (size_t{1} << 20), peak - before);
  EXPECT_LE(pooledNodeBytes(), before + (size_t{1} << 20));
  // The pool still serves new documents, and they read right.
  auto again = YamlDocument::parse(text);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->serialize(), text);
}

TEST(YamlDocumentFlowStyle, ANodeMarkedFlowIsWrittenOnOneLineAndReadsBackTheSame) {
  auto doc = YamlDocument::parse("list:\n- p: [1, 2]\n- q\n");
  ASSERT_TRUE(doc.ok());
  // The strings are chosen for the flow context: commas, brackets and braces would end or split a
  // plain item there, `#c` would start a comment, and "123", "true" and "null" would change type
  // without quotes. The nested containers check that deeper levels read back as well.
  const nlohmann::ordered_json value = nlohmann::ordered_json::parse(
      R"([1, -2.5, true, null, "", "two words", "a, b", "[x]", "{y}", "#c", "quote \" and \\ back", "line\nbreak",
          "tab\tand\u0001", "héllo", "123", "true", "null", "- dash", " lead", {"k": "v", "n": [1, {"m": []}]}])");
  auto fresh = fromPlain(value);
  // Set on the outer node only; the containers nested in it have to end up on the same line all
  // the same.
  fresh->setFlowStyle(true);
  auto seq = fromPlain(nlohmann::ordered_json::parse(R"([7, "x y"])"));
  seq->setFlowStyle(true);
  doc->root()->get("list")->item(0)->set("p", std::move(fresh));
  doc->root()->get("list")->setItem(1, std::move(seq));
  const std::string text = doc->serialize();
  // One line each, and the rest of the file as it was.
  EXPECT_EQ(text.rfind("list:\n- p: [1, -2.5, true, null, ", 0), 0u) << text;
  // A space inside a word pair needs no quotes even in flow style, so `x y` stays plain.
  EXPECT_NE(text.find("\n- [7, x y]\n"), std::string::npos) << text;
  // Exactly three line breaks: after `list:`, after the `p` item and after the second item. The
  // value "line\nbreak" must therefore be written with an escape, as a real break would add a
  // fourth.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  auto back = YamlDocument::parse(text);
  ASSERT_TRUE(back.ok()) << back.error() << "\n" << text;
  EXPECT_EQ(toPlain(*back->root()->get("list")->item(0)->get("p")), value) << text;
  EXPECT_EQ(toPlain(*back->root()->get("list")->item(1)), nlohmann::ordered_json::parse(R"([7, "x y"])"));
}
