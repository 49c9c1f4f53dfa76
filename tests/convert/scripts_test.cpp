// The scripts archive <-> Scripts folder + manifest: file names, ids, names,
// compression, manifest checks, and archives written by Ruby itself.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/utf8.h"
#include "convert/driver_pool.h"
#include "convert/marshal/document.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "convert/scripts.h"
#include "tests/support/temp_files.h"
#include "yaml/parser.h"

namespace {
using tavrel::test_support::slurp;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;
namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::convert;
using marshal::MarshalDocument;

// zlib's own one-shot compressor, independent of the code under test.
std::string zlibCompress(std::string_view src, int level = 9) {
  // compressBound gives the worst-case length for this input, so compress2 cannot run out of room.
  // size goes in as the capacity of out and comes back as the length really written.
  uLongf size = compressBound(static_cast<uLong>(src.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(src.data()),
                      static_cast<uLong>(src.size()), level),
            Z_OK);
  // Without this cut the string would keep its worst-case length, and the zero bytes after the
  // stream would break every byte-for-byte comparison made with the result.
  out.resize(size);
  return out;
}

std::string zlibInflate(std::string_view src) {
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  std::string out;
  char buf[4096];
  // zlib declares next_in without const, hence the cast; inflate does not write to its input.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src.data()));
  zs.avail_in = static_cast<uInt>(src.size());
  int ret;
  // One pass yields at most 4096 bytes, so a 5000-byte script takes two. Z_OK means there may be
  // more to come. A cut-off stream ends the loop with an error code instead of Z_STREAM_END, and
  // the check below then fails the test rather than letting it spin.
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    ret = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (ret == Z_OK);
  EXPECT_EQ(ret, Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

// A raw Bignum node with the given little-endian magnitude (any length).
uint32_t rawBignum(MarshalDocument& doc, std::string_view magnitude, bool negative) {
  // The node is filled in by hand because doc.integer takes an int64_t. Written this way, the
  // magnitude can be nine bytes long or carry zero bytes at its top end, and it is stored just as
  // given.
  marshal::Node n;
  n.kind = marshal::Kind::Bignum;
  n.payload = doc.addBlob(magnitude);
  if (negative) n.flags |= marshal::flag::BignumNegative;
  doc.rawNodes().push_back(n);
  // Nodes are referred to by index, and the one just appended is the last.
  return static_cast<uint32_t>(doc.nodeCount() - 1);
}

// Builds one [id, name, compressed source] array. The source is compressed at level 9,
// zlibCompress's default, while the pack writes new streams at level 6, so a test can tell
// borrowed bytes from freshly compressed ones.
uint32_t scriptElement(MarshalDocument& doc, int64_t id, std::string_view name, std::string_view source) {
  uint32_t fields[3] = {doc.integer(id), doc.string(name),
                        doc.string(zlibCompress(source), marshal::Encoding::None)};
  return doc.array(fields);
}

// A two-element Array: not a script, but it uses up its position.
uint32_t notAScript(MarshalDocument& doc) {
  uint32_t fields[2] = {doc.integer(1), doc.string("half")};
  return doc.array(fields);
}

// The elements are node indices, so they must have been made in this same doc. It may be called
// again on one document: each call adds a new root array over the same elements.
std::string archive(MarshalDocument& doc, const std::vector<uint32_t>& elements) {
  doc.setRoot(doc.array(elements));
  return marshal::dump(doc);
}

// One manifest entry. The defaulted comparison lets a test check a whole manifest as a single
// vector, order included.
struct Entry {
  int64_t id;
  std::string name;
  std::string filename;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints readable
// entries instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.id << ", '" << e.name << "', " << e.filename << "}";
}

// Goes through the YAML parser, so tests built on it check the values and not how they are quoted.
// The tests that care about the exact text read the file with slurp instead.
std::vector<Entry> readManifest(const fs::path& root) {
  auto parsed = yaml::parseYaml(slurp(root / "YAML" / "Scripts.yaml"));
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  std::vector<Entry> out;
  // EXPECT_TRUE records a failure but does not leave the function, so a bad parse has to be caught
  // here before the value is used.
  if (!parsed || !parsed->isSequence()) return out;
  for (const auto& item : parsed->asSequence()) {
    const auto& m = item.asMapping();
    out.push_back({m.find("id")->asInt(), m.find("name")->asString(), m.find("filename")->asString()});
  }
  return out;
}

// Directory iteration has no set order; the map sorts by file name, so two folders with the same
// content compare equal.
std::map<std::string, std::string> scriptFiles(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(root / "Scripts"))
    out[e.path().filename().string()] = slurp(e.path());
  return out;
}

// One script as it stands in a packed archive, with the source already inflated.
struct ArchiveScript {
  int64_t id;
  std::string name;
  std::string source;
};

// Decodes an archive and, on the way, checks the format rules that every packed script must meet:
// three fields, the right string markers, and the right integer kind for the id. A test that calls
// it gets those checks as well as the values.
std::vector<ArchiveScript> decodeArchive(std::string_view bytes) {
  auto doc = marshal::load(bytes);
  EXPECT_TRUE(doc.ok()) << doc.error();
  std::vector<ArchiveScript> out;
  if (!doc) return out;
  for (uint32_t element : doc->children(doc->root())) {
    auto f = doc->children(element);
    EXPECT_EQ(f.size(), 3u);
    // Names carry the UTF-8 marker, but for an empty one, as VX Ace's editor writes them.
    EXPECT_EQ(doc->node(f[1]).encoding,
              doc->bytes(f[1]).empty() ? marshal::Encoding::None : marshal::Encoding::Utf8);
    EXPECT_EQ(doc->node(f[2]).encoding, marshal::Encoding::None);
    // An id is a Fixnum within 31 bits and a Bignum beyond, as Ruby writes it.
    int64_t id = 0;
    const marshal::Node& idNode = doc->node(f[0]);
    if (idNode.kind == marshal::Kind::Bignum) {
      const std::string_view magnitude = doc->bytes(f[0]);
      // The magnitude is stored with its lowest byte first, so the loop runs from the top byte
      // down. For the bytes 09 01 it goes 0, then 1, then 1 * 256 + 9 = 265. The sign is kept
      // apart, in the node's flag.
      for (size_t i = magnitude.size(); i-- > 0;) id = id * 256 + static_cast<unsigned char>(magnitude[i]);
      if (idNode.flags & marshal::flag::BignumNegative) id = -id;
    } else {
      EXPECT_EQ(idNode.kind, marshal::Kind::Fixnum);
      id = doc->fixnum(f[0]);
    }
    // The Fixnum range is -2^30 to 2^30 - 1: 1073741823 must be a Fixnum and 1073741824 a Bignum.
    // The check works from the decoded value, so it catches a wrong kind in either direction.
    EXPECT_EQ(idNode.kind, id >= -(int64_t{1} << 30) && id < (int64_t{1} << 30) ? marshal::Kind::Fixnum
                                                                                : marshal::Kind::Bignum)
        << id;
    out.push_back({id, std::string(doc->bytes(f[1])), zlibInflate(doc->bytes(f[2]))});
  }
  return out;
}

// The shell gives a non-zero status when it cannot find the command, so a missing Ruby and one
// that cannot start both count as not there.
bool haveRuby() {
  return std::system("ruby -e 'exit 0' >/dev/null 2>&1") == 0;
}

// Runs a Ruby program with arguments; returns its standard output.
std::string runRuby(const fs::path& dir, const std::string& program, const std::string& args) {
  // The program goes into a file, so its quotes and line ends never pass through the shell. The
  // arguments do: they are pasted into the command as they are.
  spit(dir / "prog.rb", program);
  std::string cmd = "ruby " + (dir / "prog.rb").string() + " " + args;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // The output is read to its end first, so the child cannot block on a full pipe while pclose
  // waits for it. A Ruby exception gives a non-zero exit status and fails here with the command
  // shown.
  EXPECT_EQ(::pclose(pipe), 0) << cmd;
  return out;
}

// ---------------------------------------------------------------------------
// File names and manifest names

struct NameCase {
  // Becomes the last part of the test's name, for which GoogleTest accepts only letters, digits
  // and underscores.
  const char* label;
  std::string name;
  std::string source;
  // Counted from 1, as in the number at the front of the file name.
  size_t position;
  std::string file;
  // What Scripts.yaml must hold. It is the name unchanged, blanks and reserved characters
  // included, except that bytes that are not UTF-8 are replaced.
  std::string manifestName;
};

class ScriptNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ScriptNames, FileAndManifestEntry) {
  const NameCase& c = GetParam();
  TempDir dir;
  MarshalDocument doc;
  std::vector<uint32_t> elements;
  // Fillers take the places before the script: position 3 gives two of them. The number in the
  // file name must therefore count array elements, not scripts.
  for (size_t p = 1; p < c.position; ++p) elements.push_back(notAScript(doc));
  elements.push_back(scriptElement(doc, 42, c.name, c.source));

  ASSERT_TRUE(unpackScripts(archive(doc, elements), dir.path()).ok());
  auto files = scriptFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, c.file);
  EXPECT_EQ(files.begin()->second, c.source);
  // The whole manifest is compared, so this also shows that the fillers left no entry in it.
  EXPECT_EQ(readManifest(dir.path()), (std::vector<Entry>{{42, c.manifestName, c.file}}));
}

// A blank name turns into Separator if the source is blank too and into Script if it is not;
// Unicode spaces count as blank. Otherwise the outer spaces are dropped and each reserved
// character becomes one underscore: "Scene: Title / Menu" at position 4 gives "0004_Scene_ Title _
// Menu.rb". The number is padded to four digits but not held to them, so 10000 gives five. Sources
// are plain bytes: \xff\xfe and mixed line ends come through untouched. Strings holding a NUL need
// their explicit length.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptNames,
    ::testing::Values(
        NameCase{"EmptyNameEmptySource", "", "", 3, "0003_Separator.rb", ""},
        NameCase{"BlankNameLineSpaceSource", "\t", " \r\n\t", 2, "0002_Separator.rb", "\t"},
        NameCase{"BlankNameWithCode", "  ", "p 1\n", 6, "0006_Script.rb", "  "},
        NameCase{"UnicodeBlankName", "\u2003", "x = 1", 1, "0001_Script.rb", "\u2003"},
        NameCase{"ReservedCharacters", "Scene: Title / Menu", "# menu\n", 4, "0004_Scene_ Title _ Menu.rb",
                 "Scene: Title / Menu"},
        NameCase{"AllNineReplaced", "a\"b*c/d:e<f>g?h\\i|j", "", 1, "0001_a_b_c_d_e_f_g_h_i_j.rb",
                 "a\"b*c/d:e<f>g?h\\i|j"},
        NameCase{"SurroundingSpacesKeptInManifest", " Main ", "", 5, "0005_Main.rb", " Main "},
        NameCase{"UnicodeSpacesTrimmed", "\u3000Vocab\u00a0\u2029", "", 1, "0001_Vocab.rb",
                 "\u3000Vocab\u00a0\u2029"},
        NameCase{"InnerSpacesKept", "Game Temp", "", 1, "0001_Game Temp.rb", "Game Temp"},
        NameCase{"InvalidUtf8Replaced", "Caf\xE9", "", 1, "0001_Caf\uFFFD.rb", "Caf\uFFFD"},
        NameCase{"NulCannotCutThePath", std::string("a\0b", 3), "", 1, "0001_a_b.rb", std::string("a\0b", 3)},
        NameCase{"LineEndsKeptVerbatim", "Crlf", "a\r\nb\rc\n\xff\xfe", 1, "0001_Crlf.rb", "Crlf"},
        NameCase{"FourDigitsUpTo9999", "Nine", "", 9999, "9999_Nine.rb", "Nine"},
        NameCase{"FiveDigitsFrom10000", "Last", "", 10000, "10000_Last.rb", "Last"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptsUnpack, ManifestQuotesNamesThatNeedIt) {
  TempDir dir;
  MarshalDocument doc;
  std::vector<uint32_t> elements{scriptElement(doc, 12345678, " Main ", "")};
  ASSERT_TRUE(unpackScripts(archive(doc, elements), dir.path()).ok());
  // Checked as text, because the quotes are the point: a plain YAML scalar loses the spaces around
  // it, and the name would come back as "Main".
  EXPECT_EQ(slurp(dir.path() / "YAML" / "Scripts.yaml"),
            "- id: 12345678\n  name: ' Main '\n  filename: 0001_Main.rb\n");
}

TEST(ScriptsUnpack, EmptyArchiveGivesEmptyManifest) {
  TempDir dir;
  MarshalDocument doc;
  ASSERT_TRUE(unpackScripts(archive(doc, {}), dir.path()).ok());
  // An empty list has to be written out as [], since an empty manifest file is refused when
  // packing.
  EXPECT_EQ(slurp(dir.path() / "YAML" / "Scripts.yaml"), "[]\n");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Scripts"));
}

// ---------------------------------------------------------------------------
// Ids and names of every node kind

struct KindCase {
  const char* label;
  // The fields are builders rather than node indices because a node belongs to one document, and
  // that document is only made inside the test.
  std::function<uint32_t(MarshalDocument&)> id;
  std::function<uint32_t(MarshalDocument&)> name;
  int64_t expectId;
  std::string expectName;
};

class ScriptFieldKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ScriptFieldKinds, IdAndName) {
  const KindCase& c = GetParam();
  TempDir dir;
  MarshalDocument doc;
  // Two fillers make the array index 2 and the file number 3 differ from each other and from 0, so
  // a fallback id of 2 can only be the zero-based index.
  std::vector<uint32_t> elements{notAScript(doc), notAScript(doc)};  // the script is at position 3
  // The fourth field shows that an array of more than three elements still counts as a script;
  // only the first three are used.
  uint32_t fields[4] = {c.id(doc), c.name(doc), doc.string(zlibCompress("code"), marshal::Encoding::None),
                        doc.string("ignored extra")};
  elements.push_back(doc.array(fields));
  ASSERT_TRUE(unpackScripts(archive(doc, elements), dir.path()).ok());
  auto manifest = readManifest(dir.path());
  ASSERT_EQ(manifest.size(), 1u);
  EXPECT_EQ(manifest[0].id, c.expectId);
  EXPECT_EQ(manifest[0].name, c.expectName);
}

auto fixnum(int64_t v) {
  return [v](MarshalDocument& d) { return d.integer(v); };
}
// The string is captured by value, since the builder is called long after the argument is gone.
auto str(std::string s, marshal::Encoding e = marshal::Encoding::Utf8) {
  return [s, e](MarshalDocument& d) { return d.string(s, e); };
}

// An id that fits 64 signed bits keeps its low 32 bits, read as signed: 2^32 + 5 gives 5, and
// -2^31 - 1 has the low bits 0x7FFFFFFF and gives 2147483647. 2^63 does not fit, so the index 2 is
// used. So it is for the nine-byte Bignum, though its value is only 5: its length rules it out.
// Ids that are not integers take the index too. A name may be a String or a Symbol; other kinds
// become "Script", also in the manifest.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptFieldKinds,
    ::testing::Values(
        KindCase{"NegativeFixnum", fixnum(-7), str("A"), -7, "A"},
        KindCase{"BignumLow32Bits", fixnum((int64_t{1} << 32) + 5), str("A"), 5, "A"},
        KindCase{"NegativeBignumTwosComplement", fixnum(-(int64_t{1} << 31) - 1), str("A"), 2147483647, "A"},
        KindCase{"BignumHighBitOfLow32", fixnum((int64_t{1} << 33) + 0x80000000LL), str("A"), INT32_MIN, "A"},
        KindCase{"MostNegative64Bit", fixnum(INT64_MIN), str("A"), 0, "A"},
        KindCase{"BignumBeyond63BitsUsesPosition",
                 [](MarshalDocument& d) { return rawBignum(d, std::string("\0\0\0\0\0\0\0\x80", 8), false); },
                 str("A"), 2, "A"},
        KindCase{
            "NineByteBignumUsesPosition",
            [](MarshalDocument& d) { return rawBignum(d, std::string("\x05\0\0\0\0\0\0\0\0", 9), false); },
            str("A"), 2, "A"},
        KindCase{"ShortBignum",
                 [](MarshalDocument& d) { return rawBignum(d, std::string("\x09\0", 2), true); }, str("A"),
                 -9, "A"},
        KindCase{"NilIdUsesPosition", [](MarshalDocument& d) { return d.nil(); }, str("A"), 2, "A"},
        KindCase{"StringIdUsesPosition", str("77"), str("A"), 2, "A"},
        KindCase{"SymbolName", fixnum(1), [](MarshalDocument& d) { return d.symbolNode("Vocab"); }, 1,
                 "Vocab"},
        KindCase{"RawStringName", fixnum(1), str("Game_Temp", marshal::Encoding::None), 1, "Game_Temp"},
        KindCase{"NilNameFallsBack", fixnum(1), [](MarshalDocument& d) { return d.nil(); }, 1, "Script"},
        KindCase{"FixnumNameFallsBack", fixnum(1), fixnum(3), 1, "Script"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Unpack failures

TEST(ScriptsUnpack, RefusesWhatIsNotAScriptsArchive) {
  TempDir dir;
  // These bytes are no Marshal header, so the loader stops before any structure is looked at.
  auto notMarshal = unpackScripts("PK\x03\x04", dir.path());
  ASSERT_FALSE(notMarshal.ok());
  EXPECT_EQ(notMarshal.error(), "Failed to parse Scripts.rvdata: InvalidHeader");

  MarshalDocument doc;
  // Valid Marshal data with the wrong shape: this one gets past the loader and must be caught by
  // the check on the root.
  doc.setRoot(doc.string("not a list"));
  auto notArray = unpackScripts(marshal::dump(doc), dir.path());
  ASSERT_FALSE(notArray.ok());
  EXPECT_EQ(notArray.error(), "Scripts.rvdata root is not an Array");
  // Both refusals have to come before any folder is made, or a mistaken input would leave empty
  // folders behind.
  EXPECT_FALSE(fs::exists(dir.path() / "Scripts"));
  EXPECT_FALSE(fs::exists(dir.path() / "YAML"));
}

struct BadSourceCase {
  const char* label;
  // Builds only the third field; the id 7 and the name Bad are fixed by the test, which is why
  // each expected message repeats them.
  std::function<uint32_t(MarshalDocument&)> source;
  std::string expected;
};

class ScriptsBadSource : public ::testing::TestWithParam<BadSourceCase> {};

// All or nothing: the scripts before the bad one are not written either.
TEST_P(ScriptsBadSource, WritesNothing) {
  const BadSourceCase& c = GetParam();
  TempDir dir;
  MarshalDocument doc;
  // The bad script stands between two good ones, so an unpack that wrote files as it went would
  // already have written "Before" when it failed.
  std::vector<uint32_t> elements{scriptElement(doc, 1, "Before", "# one\n")};
  uint32_t bad[3] = {doc.integer(7), doc.string("Bad"), c.source(doc)};
  elements.push_back(doc.array(bad));
  elements.push_back(scriptElement(doc, 3, "After", "# three\n"));

  // An old file under the very name that "Before" would get, but with other text, so that an early
  // write shows up as changed content.
  spit(dir.path() / "Scripts" / "0001_Before.rb", "# the old one\n");
  auto s = unpackScripts(archive(doc, elements), dir.path());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), c.expected);
  EXPECT_EQ(scriptFiles(dir.path()),
            (std::map<std::string, std::string>{{"0001_Before.rb", "# the old one\n"}}));
  EXPECT_FALSE(fs::exists(dir.path() / "YAML" / "Scripts.yaml"));
}

// Two kinds of failure are told apart. Data that breaks the format is corrupt: one case has a good
// zlib header followed by an invalid block type, the other has no valid header at all. Data that
// merely stops too soon is incomplete, and an empty string and a nil both count as that, being
// streams of no bytes.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptsBadSource,
    ::testing::Values(BadSourceCase{"Corrupt", str("\x78\x9c\xff\xff\xff\xff", marshal::Encoding::None),
                                    "Failed to decompress script 'Bad' (id: 7): corrupt deflate stream"},
                      BadSourceCase{"NotZlibAtAll", str("puts 1", marshal::Encoding::None),
                                    "Failed to decompress script 'Bad' (id: 7): corrupt deflate stream"},
                      BadSourceCase{"Truncated",
                                    [](MarshalDocument& d) {
                                      std::string z = zlibCompress(std::string(500, 'x') + "tail");
                                      // Six bytes are cut: the four of the Adler-32 sum and the
                                      // last two of the deflate data before it. What is left is
                                      // well formed as far as it goes.
                                      return d.string(z.substr(0, z.size() - 6), marshal::Encoding::None);
                                    },
                                    "Failed to decompress script 'Bad' (id: 7): incomplete deflate stream"},
                      BadSourceCase{"EmptyString", str("", marshal::Encoding::None),
                                    "Failed to decompress script 'Bad' (id: 7): incomplete deflate stream"},
                      BadSourceCase{"NotAString", [](MarshalDocument& d) { return d.nil(); },
                                    "Failed to decompress script 'Bad' (id: 7): incomplete deflate stream"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptsUnpack, ScriptsFolderThatCannotBeMade) {
  TempDir dir;
  // A plain file under the folder's name makes creating the folder fail.
  spit(dir.path() / "Scripts", "a file in the way");
  MarshalDocument doc;
  auto s = unpackScripts(archive(doc, {scriptElement(doc, 1, "A", "")}), dir.path());
  ASSERT_FALSE(s.ok());
  // rfind with position 0 can match only at the start, so this is a "begins with" test. The rest
  // of the message is left open, as it is the system's own wording.
  EXPECT_EQ(s.error().rfind("Failed to create Scripts folder: ", 0), 0u) << s.error();
  EXPECT_EQ(slurp(dir.path() / "Scripts"), "a file in the way");
}

TEST(ScriptsUnpack, ReplacesFilesAndLeavesOthersAlone) {
  TempDir dir;
  // Longer than its replacement on purpose: a write that did not cut the file to its new length
  // would leave the old tail behind.
  spit(dir.path() / "Scripts" / "0001_A.rb", "old text that is longer than the new one");
  // No earlier manifest lists this file, so the unpack has no ground to remove it, even though its
  // name looks like a script's.
  spit(dir.path() / "Scripts" / "9999_Orphan.rb", "kept");
  MarshalDocument doc;
  ASSERT_TRUE(unpackScripts(archive(doc, {scriptElement(doc, 1, "A", "new")}), dir.path()).ok());
  EXPECT_EQ(scriptFiles(dir.path()),
            (std::map<std::string, std::string>{{"0001_A.rb", "new"}, {"9999_Orphan.rb", "kept"}}));
}

// ---------------------------------------------------------------------------
// Pack

TEST(ScriptsPack, RoundTripKeepsIdsNamesAndSources) {
  TempDir dir;
  MarshalDocument doc;
  // Each script guards something a round trip could lose: CRLF line ends, a negative id, an empty
  // name with an empty source, and a name whose colon cannot appear in the file name.
  std::vector<uint32_t> elements{scriptElement(doc, 12345678, "Vocab", "module Vocab\r\nend\r\n"),
                                 scriptElement(doc, -5, "", ""),
                                 scriptElement(doc, 9, "Scene: Menu", std::string(3000, 'z') + "\n")};
  ASSERT_TRUE(unpackScripts(archive(doc, elements), dir.path()).ok());
  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok()) << packed.error();
  auto scripts = decodeArchive(*packed);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].id, 12345678);
  EXPECT_EQ(scripts[0].name, "Vocab");
  EXPECT_EQ(scripts[0].source, "module Vocab\r\nend\r\n");
  EXPECT_EQ(scripts[1].id, -5);
  EXPECT_EQ(scripts[1].name, "");  // an empty name comes back empty, as the engine wrote it
  EXPECT_EQ(scripts[1].source, "");
  // The file is called "0003_Scene_ Menu.rb", so the colon can only have come back through the
  // manifest.
  EXPECT_EQ(scripts[2].name, "Scene: Menu");
  EXPECT_EQ(scripts[2].source, std::string(3000, 'z') + "\n");

  // Unpacking what we packed gives the same files again.
  auto before = scriptFiles(dir.path());
  std::string manifest = slurp(dir.path() / "YAML" / "Scripts.yaml");
  // With both folders gone, the second unpack has nothing to build on but the packed archive, so
  // equal results cannot come from leftovers.
  fs::remove_all(dir.path() / "Scripts");
  fs::remove_all(dir.path() / "YAML");
  ASSERT_TRUE(unpackScripts(*packed, dir.path()).ok());
  EXPECT_EQ(scriptFiles(dir.path()), before);
  EXPECT_EQ(slurp(dir.path() / "YAML" / "Scripts.yaml"), manifest);
}

TEST(ScriptsPack, CompressesAtLevelSixWithZlibFraming) {
  TempDir dir;
  std::string source;
  // Multiplying by 7919 scatters the numbers (0, 919, 838 and so on), which gives text that
  // repeats only in part. The compressor's effort then shows in its output, and the sample is the
  // same on each run.
  for (int i = 0; i < 400; ++i)
    source += "def method_" + std::to_string(i * 7919 % 1000) + "; @x += " + std::to_string(i) + "; end\n";
  // The sample must tell the levels apart, or the check below proves nothing.
  ASSERT_NE(zlibCompress(source, 6), zlibCompress(source, 1));
  ASSERT_NE(zlibCompress(source, 6), zlibCompress(source, 9));
  // There is no manifest, so the pack takes the .rb files from the folder in name order: the big
  // one first, then the empty one.
  spit(dir.path() / "Scripts" / "0001_Big.rb", source);
  spit(dir.path() / "Scripts" / "0002_Empty.rb", "");

  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok()) << packed.error();
  auto doc = marshal::load(*packed);
  ASSERT_TRUE(doc.ok());
  auto elements = doc->children(doc->root());
  ASSERT_EQ(elements.size(), 2u);
  // Equal bytes settle the level and the zlib framing at once; merely inflating the stream would
  // accept any level.
  EXPECT_EQ(doc->bytes(doc->children(elements[0])[2]), zlibCompress(source, 6));
  // The stream for no data: a two-byte zlib header, an empty final block in two bytes, and the
  // Adler-32 sum of nothing, which is 1. The length is given because the string holds NUL bytes.
  EXPECT_EQ(doc->bytes(doc->children(elements[1])[2]), std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
}

// Workers reuse their inflate and deflate room from script to script: a large
// script followed by small and empty ones must leave nothing of itself in
// theirs, whichever way the scripts go and whether the files are new or
// already there.
TEST(ScriptsPack, LargeScriptThenSmallOnesKeepTheirOwnBytes) {
  TempDir dir;
  std::string large;
  for (int i = 0; large.size() < 300000; ++i)
    large += "line " + std::to_string(i * 7919 % 100003) + " of a long script\n";
  // The order matters: the large source comes first, so whatever it leaves in a reused buffer
  // would turn up in the short ones after it.
  const std::vector<std::string> sources = {large, "p 1\n", "", std::string(5000, 'q'), "x"};
  MarshalDocument doc;
  std::vector<uint32_t> elements;
  for (size_t i = 0; i < sources.size(); ++i)
    elements.push_back(scriptElement(doc, static_cast<int64_t>(i + 1), "S" + std::to_string(i), sources[i]));
  const std::string bytes = archive(doc, elements);
  std::map<std::string, std::string> expected;
  for (size_t i = 0; i < sources.size(); ++i) {
    char name[64];
    // The number counts from 1 and the script's name from 0, so i = 0 gives "0001_S0.rb".
    std::snprintf(name, sizeof name, "%04zu_S%zu.rb", i + 1, i);
    expected[name] = sources[i];
  }

  ASSERT_TRUE(unpackScripts(bytes, dir.path()).ok());
  EXPECT_EQ(scriptFiles(dir.path()), expected);
  // Again over the same files, and over files that all differ by one byte.
  ASSERT_TRUE(unpackScripts(bytes, dir.path()).ok());
  EXPECT_EQ(scriptFiles(dir.path()), expected);
  // Every file, the empty one included, becomes one byte longer than what the unpack will write,
  // so a file that was not shortened would keep its "!".
  for (const auto& [name, text] : expected) spit(dir.path() / "Scripts" / name, text + "!");
  ASSERT_TRUE(unpackScripts(bytes, dir.path()).ok());
  EXPECT_EQ(scriptFiles(dir.path()), expected);

  // No archive to replace is passed, so nothing is borrowed and each stream must equal a fresh one
  // at level 6.
  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok()) << packed.error();
  auto packedDoc = marshal::load(*packed);
  ASSERT_TRUE(packedDoc.ok());
  auto packedElements = packedDoc->children(packedDoc->root());
  ASSERT_EQ(packedElements.size(), sources.size());
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(packedDoc->bytes(packedDoc->children(packedElements[i])[2]), zlibCompress(sources[i], 6))
        << "script " << i + 1;
}

// The archive a pack replaces lends the compressed bytes of every script whose
// source it holds, wherever that script stood in it; a script it does not hold
// exactly is compressed anew at level 6.
TEST(ScriptsPack, UnchangedScriptsKeepTheReplacedArchiveBytes) {
  TempDir dir;
  // The project sits one level down, which leaves room in the same temporary folder for an archive
  // outside the project.
  const fs::path root = dir.path() / "game";
  std::string big;
  for (int i = 0; i < 400; ++i) big += "def m" + std::to_string(i * 7919 % 1000) + "; end\n";
  // If both levels gave the same bytes, the check could not tell whether the old stream had been
  // kept.
  ASSERT_NE(zlibCompress(big, 9), zlibCompress(big, 6));
  // "aca" and "bab" have the same Adler-32 sum: the sum alone must not decide.
  const auto sum = [](std::string_view t) {
    // Both strings come to the same two running totals. From 0, "aca" adds 97, 99, 97 for 293, and
    // its partial sums 97, 196, 293 add up to 586; "bab" has 98, 195, 293 and also 586. The length
    // is the same too, so only comparing the text itself tells them apart.
    return adler32(0, reinterpret_cast<const Bytef*>(t.data()), static_cast<uInt>(t.size()));
  };
  ASSERT_EQ(sum("aca"), sum("bab"));
  const std::string tailed = "with bytes after its stream\n";

  MarshalDocument doc;
  std::vector<uint32_t> elements;
  // Takes the stream ready-made, unlike scriptElement, so each case can choose its level or damage
  // its bytes. The ids count up from 1 because elements.size() is read before the push.
  auto add = [&](std::string_view name, const std::string& compressed) {
    uint32_t fields[3] = {doc.integer(static_cast<int64_t>(elements.size() + 1)), doc.string(name),
                          doc.string(compressed, marshal::Encoding::None)};
    elements.push_back(doc.array(fields));
  };
  add("Big", zlibCompress(big, 9));
  // The archive holds "aca" while the folder's file will hold "bab": same sum, same length,
  // different source, so these bytes must not be lent.
  add("Sum", zlibCompress("aca", 9));
  const std::string tailedStream = zlibCompress(tailed, 1);  // then its sum again, as if the stream went on
  // The last four bytes still match the source's sum, but the stream ends before them. The field
  // as a whole is not a single clean stream, so it must be compressed anew.
  add("Tail", tailedStream + tailedStream.substr(tailedStream.size() - 4));
  add("Moved", zlibCompress("moved\n", 1));
  // Bytes 8 to 11 are taken out of the middle. The sum at the end is still the right one for the
  // source, but the data before it no longer inflates to it.
  add("Cut", zlibCompress("cut short\n", 9).substr(0, 8) + zlibCompress("cut short\n", 9).substr(12));
  add("Empty", zlibCompress("", 9));
  const std::string previous = archive(doc, elements);

  // The order differs from the archive's: Moved goes from place 4 to 1 and Big from 1 to 2, so a
  // match by position alone would fail. Empty is sixth in both.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"0001_Moved.rb", "moved\n"}, {"0002_Big.rb", big},           {"0003_Sum.rb", "bab"},
      {"0004_Tail.rb", tailed},     {"0005_Cut.rb", "cut short\n"}, {"0006_Empty.rb", ""}};
  for (const auto& [name, text] : files) spit(root / "Scripts" / name, text);
  const fs::path target = root / "Data" / "Scripts.rvdata2";
  spit(target, previous);

  // The second argument names the archive about to be replaced; it is where compressed bytes may
  // be borrowed from.
  auto packed = packScripts(root, target);
  ASSERT_TRUE(packed.ok()) << packed.error();
  auto packedDoc = marshal::load(*packed);
  ASSERT_TRUE(packedDoc.ok());
  auto packedElements = packedDoc->children(packedDoc->root());
  ASSERT_EQ(packedElements.size(), files.size());
  // In file order: Moved and Big keep their old levels 1 and 9, while Sum, Tail and Cut are made
  // anew at level 6.
  const std::vector<std::string> expected = {zlibCompress("moved\n", 1), zlibCompress(big, 9),
                                             zlibCompress("bab", 6), zlibCompress(tailed, 6),
                                             zlibCompress("cut short\n", 6),
                                             // an empty script keeps the bytes of the one at its own place
                                             zlibCompress("", 9)};
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(packedDoc->bytes(packedDoc->children(packedElements[i])[2]), expected[i]) << files[i].first;
  EXPECT_EQ(slurp(target), previous) << "the archive being replaced is only read";

  // An archive that cannot be looked into lends nothing, and the pack goes on:
  // every script is compressed as if there were none.
  auto fresh = packScripts(root);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  const fs::path outside = dir.path() / "outside.rvdata2";
  // A perfectly usable archive. If the link to it were followed, Big would come back at level 9
  // and the result would differ from fresh.
  spit(outside, previous);
  // Each entry puts something at target that cannot serve as an archive. The FIFO has no writer,
  // so opening it for a plain blocking read would hang the test instead of failing it.
  const std::vector<std::pair<const char*, std::function<void()>>> unusable = {
      {"missing", [&] { fs::remove(target); }},
      {"not Marshal", [&] { spit(target, "\x04\x08garbage"); }},
      {"root not an Array",
       [&] {
         MarshalDocument d;
         d.setRoot(d.string("x"));
         spit(target, marshal::dump(d));
       }},
      {"a folder", [&] { fs::create_directory(target); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }},
      {"a link out of the project", [&] { fs::create_symlink(outside, target); }},
  };
  for (const auto& [what, make] : unusable) {
    // Clears whatever the last case left: a file, a folder, a FIFO or a link. For a link only the
    // link itself goes, so the outside archive stays.
    fs::remove_all(target);
    make();
    auto again = packScripts(root, target);
    ASSERT_TRUE(again.ok()) << what << ": " << again.error();
    // Compared with a pack that was given no archive at all, byte for byte: an unusable one must
    // leave no trace in the result and raise no error.
    EXPECT_EQ(*again, *fresh) << what;
  }
}

TEST(ScriptsPack, WithoutManifestTakesRbFilesInByteOrder) {
  TempDir dir;
  const fs::path scripts = dir.path() / "Scripts";
  // Without a manifest the name comes from the file name, less .rb and the digits and underscores
  // at its front: "0003_Game_Temp.rb" gives Game_Temp with its inner underscore kept, and
  // "_0_9.rb" gives an empty name.
  spit(scripts / "0003_Game_Temp.rb", "temp");
  spit(scripts / "0001_Vocab.rb", "vocab");
  spit(scripts / "10_b.rb", "b");
  spit(scripts / "Zeta.rb", "zeta");
  spit(scripts / "_0_9.rb", "digits only");
  // These last three must be left out: the extension has to be .rb in lower case with something
  // before it.
  spit(scripts / "notes.txt", "not a script");
  spit(scripts / "Upper.RB", "wrong case");
  spit(scripts / ".rb", "no extension");

  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok()) << packed.error();
  auto scriptsPacked = decodeArchive(*packed);
  std::vector<std::tuple<int64_t, std::string, std::string>> got;
  for (const auto& s : scriptsPacked) got.emplace_back(s.id, s.name, s.source);
  // Ids are simply the places from 1 on; the numbers in the file names only affect the order. By
  // bytes, "0" comes before "1", then "Z", then "_", so Zeta stands ahead of _0_9.
  EXPECT_EQ(got, (std::vector<std::tuple<int64_t, std::string, std::string>>{{1, "Vocab", "vocab"},
                                                                             {2, "Game_Temp", "temp"},
                                                                             {3, "b", "b"},
                                                                             {4, "Zeta", "zeta"},
                                                                             {5, "", "digits only"}}));
}

TEST(ScriptsPack, NoManifestAndNoFolderGivesEmptyArchive) {
  TempDir dir;
  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok());
  // Two bytes of Marshal version, 4 and 8, then "[" for an array and a zero length. The string
  // needs its explicit length because of the NUL at the end.
  EXPECT_EQ(*packed, std::string("\x04\x08[\x00", 4));
}

TEST(ScriptsPack, ManifestDecidesOrder) {
  TempDir dir;
  // Listed in an order that is neither that of the ids nor that of the file names, so any sorting
  // would show. The entries also cover a hexadecimal id (0x10 is 16), an unknown key that is
  // ignored, keys in another order, and both ends of the 32-bit range.
  spit(dir.path() / "YAML" / "Scripts.yaml",
       "- id: 0x10\n  name: Second\n  filename: b.rb\n  extra: ignored\n"
       "- {filename: c.rb, name: Third, id: -2147483648}\n"
       "- id: 2147483647\n  name: First\n  filename: a.rb\n");
  spit(dir.path() / "Scripts" / "a.rb", "A");
  spit(dir.path() / "Scripts" / "b.rb", "B");
  spit(dir.path() / "Scripts" / "c.rb", "");
  // Once a manifest exists it decides alone: a file it does not list stays out of the archive.
  spit(dir.path() / "Scripts" / "unlisted.rb", "not packed");
  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok()) << packed.error();
  auto s = decodeArchive(*packed);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(std::make_tuple(s[0].id, s[0].name, s[0].source),
            std::make_tuple(int64_t{16}, std::string("Second"), std::string("B")));
  EXPECT_EQ(std::make_tuple(s[1].id, s[1].name, s[1].source),
            std::make_tuple(int64_t{INT32_MIN}, std::string("Third"), std::string()));
  EXPECT_EQ(std::make_tuple(s[2].id, s[2].name, s[2].source),
            std::make_tuple(int64_t{INT32_MAX}, std::string("First"), std::string("A")));
}

// The markers of the names and streams the engine's editor wrote stay where
// the script does: an unchanged archive packs back to its own bytes. A name
// that changed takes the engine's default: on VX Ace the UTF-8 marker, but none
// for an empty name; on XP and VX none at all.
TEST(ScriptsPack, MarkersOfUnchangedScriptsStay) {
  using marshal::Encoding;
  struct Script {
    const char* name;
    Encoding nameEncoding;
    const char* source;
    Encoding sourceEncoding;
  };
  // The first two scripts have the same empty name and source but different markers, so each must
  // get back the markers from its own place. The other two mix a marked field with an unmarked
  // one, in both directions.
  const Script scripts[] = {{"", Encoding::None, "", Encoding::None},
                            {"", Encoding::Utf8, "", Encoding::Utf8},
                            {"Main", Encoding::None, "p 1\n", Encoding::Utf8},
                            {"Vocab", Encoding::Utf8, "p 2\n", Encoding::None}};
  // The extension of the archive being replaced is what tells the pack which engine's default
  // marker to use.
  for (const char* extension : {"rvdata2", "rvdata", "rxdata"}) {
    SCOPED_TRACE(extension);
    TempDir dir;
    MarshalDocument doc;
    std::vector<uint32_t> elements;
    for (const Script& script : scripts) {
      uint32_t fields[3] = {doc.integer(static_cast<int64_t>(elements.size() + 1)),
                            doc.string(script.name, script.nameEncoding),
                            doc.string(zlibCompress(script.source), script.sourceEncoding)};
      elements.push_back(doc.array(fields));
    }
    const std::string previous = archive(doc, elements);
    const fs::path target = dir.path() / "Data" / (std::string("Scripts.") + extension);
    // The archive has to be in place before packing, since the manifest and the script files hold
    // no markers.
    spit(target, previous);
    ASSERT_TRUE(unpackScripts(previous, dir.path()).ok());
    auto same = packScripts(dir.path(), target);
    ASSERT_TRUE(same.ok()) << same.error();
    // This also needs the level 9 streams to be carried over as they are. Comparing inside
    // EXPECT_TRUE keeps a failure from printing the binary archives.
    EXPECT_TRUE(*same == previous);

    // Renamed scripts take the engine's default marker.
    std::string manifest = slurp(dir.path() / "YAML" / "Scripts.yaml");
    // Only the name lines change. A line such as "filename: 0003_Main.rb" does not contain "name:
    // Main", so the files keep their names and the sources are still found.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"name: Main", "name: Mine"}, {"name: Vocab", "name: ''"}})
      manifest.replace(manifest.find(from), from.size(), to);
    spit(dir.path() / "YAML" / "Scripts.yaml", manifest);
    auto renamed = packScripts(dir.path(), target);
    ASSERT_TRUE(renamed.ok()) << renamed.error();
    auto packedDoc = marshal::load(*renamed);
    ASSERT_TRUE(packedDoc.ok());
    const auto packed = packedDoc->children(packedDoc->root());
    ASSERT_EQ(packed.size(), 4u);
    const bool vxAce = std::string(extension) == "rvdata2";
    // Main had no marker in the old archive. Renamed to Mine, it gets one for rvdata2 and still
    // none for the other two.
    EXPECT_EQ(packedDoc->node(packedDoc->children(packed[2])[1]).encoding,
              vxAce ? Encoding::Utf8 : Encoding::None);
    // Vocab had the UTF-8 marker. Its new name is empty, which takes no marker for any of the
    // three extensions.
    EXPECT_EQ(packedDoc->node(packedDoc->children(packed[3])[1]).encoding, Encoding::None);
    // Their sources are as they were, markers included.
    EXPECT_EQ(packedDoc->node(packedDoc->children(packed[2])[2]).encoding, Encoding::Utf8);
    EXPECT_EQ(packedDoc->node(packedDoc->children(packed[3])[2]).encoding, Encoding::None);
  }
}

// Moving the Scripts folder away must not pack a game with every script empty.
TEST(ScriptsPack, MissingFilesAreRefusedByName) {
  struct Case {
    const char* label;
    std::vector<std::string> present;
    std::string expected;                   // {dir} stands for the Scripts folder
    std::vector<std::string> folders = {};  // names that are folders, which cannot be read
  };
  // The whole list is checked for missing files before a read error is reported: in the last case
  // a.rb comes first and cannot be read, yet the message names b.rb. The wording also switches
  // between one file and several.
  const Case cases[] = {
      {"one missing",
       {"a.rb", "c.rb"},
       "Cannot pack scripts: 1 file listed in Scripts.yaml is missing from {dir}: b.rb"},
      {"folder gone",
       {},
       "Cannot pack scripts: 3 files listed in Scripts.yaml are missing from {dir}: a.rb, b.rb, c.rb"},
      {"missing after one that cannot be read: the missing one is named",
       {"c.rb"},
       "Cannot pack scripts: 1 file listed in Scripts.yaml is missing from {dir}: b.rb",
       {"a.rb"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    spit(dir.path() / "YAML" / "Scripts.yaml",
         "- {id: 1, name: A, filename: a.rb}\n- {id: 2, name: B, filename: b.rb}\n- {id: 3, name: C, "
         "filename: c.rb}\n");
    // With neither files nor folders to make, the second case leaves no Scripts folder at all.
    for (const auto& f : c.present) spit(dir.path() / "Scripts" / f, f);
    for (const auto& f : c.folders) fs::create_directories(dir.path() / "Scripts" / f);
    auto packed = packScripts(dir.path());
    ASSERT_FALSE(packed.ok()) << c.label;
    std::string expected = c.expected;
    // The temporary path is only known at run time; 5 is the length of the placeholder.
    expected.replace(expected.find("{dir}"), 5, (dir.path() / "Scripts").string());
    EXPECT_EQ(packed.error(), expected) << c.label;
  }
}

struct ManifestErrorCase {
  const char* label;
  std::string manifest;
  std::vector<std::string> mentions;  // each must appear in the message
};

class ScriptsManifestErrors : public ::testing::TestWithParam<ManifestErrorCase> {};

TEST_P(ScriptsManifestErrors, RefusedWithPosition) {
  const ManifestErrorCase& c = GetParam();
  TempDir dir;
  spit(dir.path() / "YAML" / "Scripts.yaml", c.manifest);
  // The file that most of the manifests name does exist, so a refusal cannot be put down to a
  // missing script.
  spit(dir.path() / "Scripts" / "a.rb", "A");
  // The parent-step case would reach a real file here, so it can only be refused by the check on
  // the file name itself.
  spit(dir.path() / "secret.rb", "outside the Scripts folder");
  auto packed = packScripts(dir.path());
  ASSERT_FALSE(packed.ok());
  const std::string& e = packed.error();
  EXPECT_EQ(e.rfind("Failed to parse Scripts.yaml: ", 0), 0u) << e;
  for (const auto& m : c.mentions) EXPECT_NE(e.find(m), std::string::npos) << "'" << m << "' not in: " << e;
}

const std::string kGood = "- id: 1\n  name: A\n  filename: a.rb\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptsManifestErrors,
    ::testing::Values(
        ManifestErrorCase{
            "MissingFilename", kGood + "- id: 2\n  name: B\n", {"`filename`", "entry 2", "line 4, column 3"}},
        ManifestErrorCase{"MissingId", "- name: B\n  filename: a.rb\n", {"`id`", "entry 1", "line 1"}},
        ManifestErrorCase{
            "MissingName", kGood + kGood + "- {id: 3, filename: a.rb}\n", {"`name`", "entry 3", "line 7"}},
        ManifestErrorCase{"DuplicateKey",
                          kGood + "- id: 2\n  name: B\n  id: 3\n  filename: a.rb\n",
                          {"duplicate", "`id`", "entry 2", "line 6, column 3"}},
        ManifestErrorCase{
            "IdTooLarge", "- id: 2147483648\n  name: A\n  filename: a.rb\n", {"`id`", "32 bits", "line 1"}},
        ManifestErrorCase{
            "IdTooSmall", "- id: -2147483649\n  name: A\n  filename: a.rb\n", {"`id`", "entry 1"}},
        ManifestErrorCase{"IdQuoted", "- id: '5'\n  name: A\n  filename: a.rb\n", {"`id`"}},
        ManifestErrorCase{"IdFloat", "- id: 1.5\n  name: A\n  filename: a.rb\n", {"`id`"}},
        ManifestErrorCase{"NameNotText", "- id: 1\n  name: [x]\n  filename: a.rb\n", {"`name`", "line 2"}},
        ManifestErrorCase{"EntryNotMapping", kGood + "- just text\n", {"entry 2", "mapping"}},
        ManifestErrorCase{"RootNotSequence", "id: 1\nname: A\nfilename: a.rb\n", {"sequence"}},
        ManifestErrorCase{"Empty", "", {"EOF while parsing a value"}},
        ManifestErrorCase{"TwoDocuments", kGood + "---\n" + kGood, {"more than one document"}},
        ManifestErrorCase{"BadSyntax", "- id: 1\n  name: [A\n", {"line"}},
        ManifestErrorCase{"ParentStep",
                          "- id: 1\n  name: A\n  filename: ../secret.rb\n",
                          {"filename ../secret.rb must name a file inside the Scripts folder"}},
        ManifestErrorCase{
            "Subfolder", "- id: 1\n  name: A\n  filename: sub/a.rb\n", {"filename sub/a.rb must"}},
        ManifestErrorCase{
            "Backslash", "- id: 1\n  name: A\n  filename: 'sub\\a.rb'\n", {"must name a file inside"}},
        ManifestErrorCase{
            "Absolute", "- id: 1\n  name: A\n  filename: /etc/passwd\n", {"filename /etc/passwd must"}},
        ManifestErrorCase{"DotDot", "- id: 1\n  name: A\n  filename: ..\n", {"must name a file inside"}},
        ManifestErrorCase{"EmptyName", "- id: 1\n  name: A\n  filename: ''\n", {"must name a file inside"}},
        ManifestErrorCase{
            "DrivePrefix", "- id: 1\n  name: A\n  filename: 'C:a.rb'\n", {"must name a file inside"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptsPack, ReadFailuresNameWhatFailed) {
  TempDir dir;
  // A folder in the manifest's place is an error. It must not be taken for a missing manifest,
  // which would make the pack fall back to listing the Scripts folder.
  fs::create_directories(dir.path() / "YAML" / "Scripts.yaml");
  auto manifest = packScripts(dir.path());
  ASSERT_FALSE(manifest.ok());
  EXPECT_EQ(manifest.error(), "Failed to read Scripts.yaml: Is a directory");

  TempDir dir2;
  spit(dir2.path() / "YAML" / "Scripts.yaml", kGood);
  // The listed name exists, so it does not count as missing; it fails later, when read, and the
  // message then gives the full path.
  fs::create_directories(dir2.path() / "Scripts" / "a.rb");
  auto script = packScripts(dir2.path());
  ASSERT_FALSE(script.ok());
  EXPECT_EQ(script.error(),
            "Failed to read " + (dir2.path() / "Scripts" / "a.rb").string() + ": Is a directory");
}

// ---------------------------------------------------------------------------
// Long names, stale files, inflation limits

// A name longer than a file name may be (255 bytes) is cut at a character
// boundary; the manifest keeps the whole name, and packing gives it back.
TEST(ScriptsUnpack, LongNamesAreShortenedForTheFileOnly) {
  std::string cjk;
  for (int i = 0; i < 90; ++i) cjk += "\u6f22";  // 270 bytes
  const std::string ascii(300, 'n');
  std::string mixed = "A";  // one byte, so the cut falls inside a character unless it is moved
  // Two and three bytes per round, so 451 in all. The number with its underscore takes five bytes
  // and .rb takes three, which leaves 247 of the 255. After 49 rounds 246 are used, and the next
  // two-byte character would run past the end.
  for (int i = 0; i < 90; ++i) mixed += "\u00e9\u6f22";
  TempDir dir;
  MarshalDocument doc;
  std::vector<uint32_t> elements{
      scriptElement(doc, 1, ascii, "# ascii\n"), scriptElement(doc, 2, cjk, "# cjk\n"),
      scriptElement(doc, 3, mixed, "# mixed\n"), scriptElement(doc, 4, ascii, "# again\n")};
  auto s = unpackScripts(archive(doc, elements), dir.path());
  ASSERT_TRUE(s.ok()) << s.error();

  auto manifest = readManifest(dir.path());
  ASSERT_EQ(manifest.size(), 4u);
  const std::string names[] = {ascii, cjk, mixed, ascii};
  std::set<std::string> files;
  for (size_t i = 0; i < manifest.size(); ++i) {
    const std::string& file = manifest[i].filename;
    EXPECT_EQ(manifest[i].name, names[i]);
    EXPECT_LE(file.size(), 255u) << file;
    // Moving the cut back to a character boundary costs at most two bytes with these characters,
    // so a name much shorter than 255 was cut too far.
    EXPECT_GE(file.size(), 250u) << "cut further than needed: " << file;
    EXPECT_TRUE(tavrel::utf8::valid(file)) << "cut inside a character: " << file;
    EXPECT_EQ(file.rfind("000" + std::to_string(i + 1) + "_", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.size() - 3), ".rb");
    // Takes off the five bytes of "0001_" at the front and .rb at the end, eight in all. What is
    // left must be the beginning of the full name.
    EXPECT_EQ(names[i].rfind(file.substr(5, file.size() - 8), 0), 0u) << "not a prefix of the name: " << file;
    files.insert(file);
  }
  EXPECT_EQ(files.size(), 4u) << "two scripts of the same name must keep apart";
  EXPECT_EQ(scriptFiles(dir.path()).size(), 4u);

  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok()) << packed.error();
  auto scripts = decodeArchive(*packed);
  ASSERT_EQ(scripts.size(), 4u);
  // All 270 bytes come back from the manifest; the file name holds 82 of the 90 characters at
  // most.
  EXPECT_EQ(scripts[1].name, cjk);
  EXPECT_EQ(scripts[2].source, "# mixed\n");
}

// A re-unpack removes the files the previous manifest listed and the new one
// does not, so stale copies never come back; a user's own files stay; and a
// failed unpack removes nothing.
TEST(ScriptsUnpack, ReunpackRemovesOnlyWhatThePreviousManifestListed) {
  TempDir dir;
  MarshalDocument first;
  ASSERT_TRUE(unpackScripts(
                  archive(first, {scriptElement(first, 1, "Keep", "k"), scriptElement(first, 2, "Gone", "g"),
                                  scriptElement(first, 3, "Moved", "m")}),
                  dir.path())
                  .ok());
  // No manifest has ever listed this file, so it must outlive the next unpack.
  spit(dir.path() / "Scripts" / "mine.rb", "the user's own");
  ASSERT_EQ(scriptFiles(dir.path()).size(), 4u);

  // Its first script is good and carries new text, so the unpack fails only at the second one,
  // with a previous manifest at hand that it could have cleaned up by.
  MarshalDocument broken;
  uint32_t bad[3] = {broken.integer(9), broken.string("Bad"),
                     broken.string("not zlib", marshal::Encoding::None)};
  ASSERT_FALSE(
      unpackScripts(archive(broken, {scriptElement(broken, 1, "Keep", "k2"), broken.array(bad)}), dir.path())
          .ok());
  EXPECT_EQ(scriptFiles(dir.path()).size(), 4u) << "a failed unpack removes nothing";

  MarshalDocument second;
  // The filler in second place keeps Moved at position 3. Its file name stays "0003_Moved.rb" and
  // is overwritten, while "0002_Gone.rb" is listed by the old manifest alone and goes.
  ASSERT_TRUE(unpackScripts(archive(second, {scriptElement(second, 1, "Keep", "k2"), notAScript(second),
                                             scriptElement(second, 3, "Moved", "m2")}),
                            dir.path())
                  .ok());
  EXPECT_EQ(scriptFiles(dir.path()),
            (std::map<std::string, std::string>{
                {"0001_Keep.rb", "k2"}, {"0003_Moved.rb", "m2"}, {"mine.rb", "the user's own"}}));

  // Packing without the manifest takes what is in the folder: no stale script.
  fs::remove(dir.path() / "YAML" / "Scripts.yaml");
  // Without a manifest each .rb file in the folder is packed, so this one would otherwise count as
  // a third script.
  fs::remove(dir.path() / "Scripts" / "mine.rb");
  auto scripts = decodeArchive(*packScripts(dir.path()));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].source, "k2");
  EXPECT_EQ(scripts[1].source, "m2");
}

TEST(ScriptsUnpack, InflatedSizeIsBounded) {
  // The real limit: 64 MiB of zeros and one byte more fit in about 64 KiB.
  {
    TempDir dir;
    MarshalDocument doc;
    const std::string bomb = zlibCompress(std::string((size_t{64} << 20) + 1, '\0'));
    // The compressed script is under 1 MiB, so only a limit on the inflated size can refuse it.
    ASSERT_LT(bomb.size(), size_t{1} << 20);
    uint32_t fields[3] = {doc.integer(7), doc.string("Bomb"), doc.string(bomb, marshal::Encoding::None)};
    auto s =
        unpackScripts(archive(doc, {scriptElement(doc, 1, "Fine", "ok"), doc.array(fields)}), dir.path());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(),
              "Failed to decompress script 'Bomb' (id: 7): the script inflates to more than 64 MiB");
    EXPECT_FALSE(fs::exists(dir.path() / "YAML" / "Scripts.yaml"));
  }
  // Each script within its own limit, but not all of them together.
  struct Case {
    std::vector<size_t> sizes;
    // Empty means that the unpack must succeed.
    std::string expected;
  };
  // Both limits are inclusive: 1000 + 1000 + 500 is exactly 2500 and passes. A script of 1001
  // fails on its own limit even though the total is only 2001. With 900 each, two make 1800 and
  // the third brings 2700, so script 3 is named, and still is when three more follow.
  for (const Case& c :
       {Case{{1000, 1000, 500}, ""},
        Case{{500, 500, 1001},
             "Failed to decompress script 'S' (id: 3): the script inflates to more than 1000 bytes"},
        Case{{900, 900, 900},
             "Failed to decompress script 'S' (id: 3): the scripts inflate to more than 2500 bytes in "
             "total"},
        Case{{900, 900, 900, 900, 900, 900},
             "Failed to decompress script 'S' (id: 3): the scripts inflate to more than 2500 bytes in "
             "total"}}) {
    TempDir dir;
    MarshalDocument doc;
    std::vector<uint32_t> elements;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      elements.push_back(scriptElement(doc, static_cast<int64_t>(i + 1), "S", std::string(c.sizes[i], 'x')));
    // The first number bounds each script and the second all of them together. Small limits keep
    // the cases quick and the sums easy to follow.
    auto s = unpackScripts(archive(doc, elements), dir.path(), ScriptLimits{1000, 2500});
    EXPECT_EQ(s.ok() ? std::string() : s.error(), c.expected);
    // Inside a project run the scripts are shared between the workers; the
    // answer must be the one-by-one answer.
    TempDir pooled;
    // Set by item 0 alone and read only after the run has returned, so it needs no lock.
    Status inPool;
    // Item 1 does nothing, and both commits are empty. The outcome of the unpack leaves through
    // inPool, so a refused archive does not fail the run itself.
    Status run = convert::driver::runAllOrNothing(2, 2, [&](size_t item) -> Result<convert::driver::Commit> {
      if (item == 0) inPool = unpackScripts(archive(doc, elements), pooled.path(), ScriptLimits{1000, 2500});
      return convert::driver::Commit([] { return Status{}; });
    });
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(inPool.ok() ? std::string() : inPool.error(), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Against Ruby's own Marshal and Zlib

TEST(ScriptsRuby, ArchiveWrittenByRubyAndReadBackByRuby) {
  // Only this test needs Ruby, so a machine without it reports a skip and not a failure.
  if (!haveRuby()) GTEST_SKIP() << "ruby is not installed";
  TempDir dir;
  const fs::path data = dir.path() / "Scripts.rvdata2";
  runRuby(dir.path(), R"RUBY(
require 'zlib'
z = ->(s) { Zlib::Deflate.deflate(s) }
scripts = [
  [12345678, "Vocab", z.("module Vocab\n  Hp = \"HP\"\nend\n")],
  [2**40 + 9, "Grand\u00e9".encode("UTF-8"), z.("# big id\r\n")],
  [-(2**31) - 1, :Sym, z.("")],
  [3, "half"],
  [2**70, "Huge", z.("x")],
  [5, "  ", z.("p 1")],
  [6, "Sh\x83\x8d".force_encoding("Shift_JIS"), z.("# sjis")],
]
File.binwrite(ARGV[0], Marshal.dump(scripts))
)RUBY",
          data.string());
  auto bytes = fileio::readFile(data);
  ASSERT_TRUE(bytes.ok());
  ASSERT_TRUE(unpackScripts(*bytes, dir.path()).ok());
  // Ruby's values follow the same rules as the hand-made nodes: 2**40 + 9 keeps its low 32 bits,
  // 9, and 2**70 does not fit, so it takes its index, 4. The two-element array has no entry but
  // uses up number 4, so Huge gets 0005. Each of the two Shift_JIS bytes is invalid as UTF-8 and
  // becomes its own replacement character.
  EXPECT_EQ(readManifest(dir.path()), (std::vector<Entry>{{12345678, "Vocab", "0001_Vocab.rb"},
                                                          {9, "Grand\u00e9", "0002_Grand\u00e9.rb"},
                                                          {2147483647, "Sym", "0003_Sym.rb"},
                                                          {4, "Huge", "0005_Huge.rb"},
                                                          {5, "  ", "0006_Script.rb"},
                                                          {6, "Sh\uFFFD\uFFFD", "0007_Sh\uFFFD\uFFFD.rb"}}));
  EXPECT_EQ(slurp(dir.path() / "Scripts" / "0001_Vocab.rb"), "module Vocab\n  Hp = \"HP\"\nend\n");
  EXPECT_EQ(slurp(dir.path() / "Scripts" / "0002_Grand\u00e9.rb"), "# big id\r\n");

  auto packed = packScripts(dir.path());
  ASSERT_TRUE(packed.ok()) << packed.error();
  const fs::path out = dir.path() / "packed.rvdata2";
  spit(out, *packed);
  // Ruby loads the packed archive and inflates each source itself, so a fault shared by this
  // project's own reader and writer could not hide. The default encoding is set so that inspect
  // prints the accented letter and does not escape it.
  std::string seen = runRuby(dir.path(), R"RUBY(
require 'zlib'
Encoding.default_external = 'UTF-8'
Marshal.load(File.binread(ARGV[0])).each do |id, name, src|
  puts [id, name, name.encoding.to_s, src.encoding.to_s, Zlib::Inflate.inflate(src)].inspect
end
)RUBY",
                             out.string());
  // Names load as UTF-8 strings, including the one that began as a Symbol, and compressed sources
  // load as binary.
  EXPECT_EQ(
      seen,
      "[12345678, \"Vocab\", \"UTF-8\", \"ASCII-8BIT\", \"module Vocab\\n  Hp = \\\"HP\\\"\\nend\\n\"]\n"
      "[9, \"Grand\u00e9\", \"UTF-8\", \"ASCII-8BIT\", \"# big id\\r\\n\"]\n"
      "[2147483647, \"Sym\", \"UTF-8\", \"ASCII-8BIT\", \"\"]\n"
      "[4, \"Huge\", \"UTF-8\", \"ASCII-8BIT\", \"x\"]\n"
      "[5, \"  \", \"UTF-8\", \"ASCII-8BIT\", \"p 1\"]\n"
      "[6, \"Sh\uFFFD\uFFFD\", \"UTF-8\", \"ASCII-8BIT\", \"# sjis\"]\n");
}

}  // namespace
