/*
 * Checks a packed document against what the engine will load and returns the first mismatch as a
 * sentence, or an empty string. engineShapeProblem first lets topLevelProblem judge the root by
 * the file's base name, then scans the nodes for Table dumps and tests each header with tableSize.
 * The check by name comes first so that its more precise message wins, as for a map whose tile
 * table is unreadable. Nothing in the document is changed.
 */
#include "convert/engine_shape.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "rpg/schema.h"

namespace tavrel::convert {
namespace {
using marshal::Kind;
using marshal::MarshalDocument;

// Base names whose root must be a list. A name that is neither here nor System, MapInfos or a map
// name gets no root check, only the Table scan.
constexpr std::array<std::string_view, 12> kListFiles = {"Actors",  "Classes",    "Skills",   "Items",
                                                         "Weapons", "Armors",     "Enemies",  "Troops",
                                                         "States",  "Animations", "Tilesets", "CommonEvents"};

bool isMapName(std::string_view base) {
  // Exactly three digits must follow the prefix: Map001 passes, while Map1 and MapInfos already
  // fail on their length.
  if (base.size() != 6 || base.substr(0, 3) != "Map") return false;
  for (char c : base.substr(3))
    if (c < '0' || c > '9') return false;
  return true;
}

std::string describe(const MarshalDocument& doc, uint32_t node) {
  // This must come before the node lookup: topLevelProblem passes the root here even when the
  // document has none.
  if (node == marshal::kNone) return "nothing";
  const marshal::Node& n = doc.node(node);
  // The flag is tested before the kind, so a dump is named by its class whatever kind its node
  // carries.
  if (n.flags & marshal::flag::UserDefined) return "a " + std::string(doc.className(node)) + " dump";
  switch (n.kind) {
    case Kind::Nil:
      return "nothing (nil)";
    case Kind::True:
    case Kind::False:
      return "a boolean";
    case Kind::Fixnum:
    case Kind::Bignum:
      return "an integer";
    case Kind::Float:
      return "a float";
    case Kind::String:
      return "text";
    case Kind::Symbol:
      return "a symbol";
    case Kind::Array:
      return "a list";
    case Kind::Hash:
      return "a mapping";
    case Kind::Object:
    case Kind::Struct:
      return "an object of class " + std::string(doc.className(node));
    default:
      return "a value of another kind";
  }
}

// The caller must make sure that four bytes exist at `at`. They are copied because the dump need
// not be aligned for a 32-bit read.
int32_t le32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return static_cast<int32_t>(v);
}

struct TableSize {
  int64_t x = 0, y = 0, z = 0;
};

// The size a Table dump declares, or the reason it cannot be read: the
// engine takes the header's sizes and reads that many cells.
std::optional<TableSize> tableSize(std::string_view dump, std::string& problem) {
  // The header takes 20 bytes: the three sizes sit at offsets 4, 8 and 12 and the cell count at
  // 16. The four bytes at offset 0 are not examined.
  if (dump.size() < 20) {
    problem = "a Table ends inside its header";
    return std::nullopt;
  }
  const int64_t x = le32(dump, 4), y = le32(dump, 8), z = le32(dump, 12), cells = le32(dump, 16);
  // Signs are tested before the product, since two negative sizes would give a plausible count: -2
  // x -3 x 1 is 6.
  if (x < 0 || y < 0 || z < 0 || cells < 0) {
    problem = "a Table has a negative size";
    return std::nullopt;
  }
  if (x * y * z != cells) {
    problem = "a Table of " + std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z) +
              " cells says it holds " + std::to_string(cells);
    return std::nullopt;
  }
  // Each cell takes two bytes after the header: 20 x 15 x 3 is 900 cells, so the dump must be
  // exactly 20 + 1800 = 1820 bytes long. Spare bytes are refused just like missing ones.
  if (static_cast<uint64_t>(dump.size()) != 20 + 2 * static_cast<uint64_t>(cells)) {
    problem = "a Table of " + std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z) +
              " cells holds " + std::to_string((dump.size() - 20) / 2);
    return std::nullopt;
  }
  return TableSize{x, y, z};
}

// An absent member and one that is not a Fixnum both give nothing, so the caller's message has to
// cover both cases.
std::optional<int64_t> integerMember(const MarshalDocument& doc, uint32_t object, std::string_view name) {
  for (const auto& m : doc.members(object)) {
    if (doc.symbol(m.symbol) != name) continue;
    if (doc.node(m.node).kind != Kind::Fixnum) return std::nullopt;
    return doc.fixnum(m.node);
  }
  return std::nullopt;
}

uint32_t member(const MarshalDocument& doc, uint32_t object, std::string_view name) {
  for (const auto& m : doc.members(object))
    if (doc.symbol(m.symbol) == name) return m.node;
  return marshal::kNone;
}

std::string topLevelProblem(const MarshalDocument& doc, std::string_view base) {
  const uint32_t root = doc.root();
  const bool isList = root != marshal::kNone && doc.node(root).kind == Kind::Array &&
                      !(doc.node(root).flags & marshal::flag::UserDefined);
  auto expected = [&](std::string_view what) {
    return "the engine reads " + std::string(what) + " from this file, and it holds " + describe(doc, root);
  };
  for (std::string_view list : kListFiles)
    if (base == list) return isList ? std::string() : expected("a list");
  auto isObjectOf = [&](std::string_view className) {
    return root != marshal::kNone && doc.node(root).kind == Kind::Object && doc.className(root) == className;
  };
  if (base == "System") return isObjectOf("RPG::System") ? std::string() : expected("an RPG::System object");
  if (base == "MapInfos") {
    if (root == marshal::kNone || doc.node(root).kind != Kind::Hash) return expected("a mapping of map ids");
    const auto pairs = doc.children(root);
    // Children alternate between key and value, so a step of two visits the keys. The values are
    // not checked, and an empty mapping passes.
    for (size_t i = 0; i < pairs.size(); i += 2) {
      const Kind k = doc.node(pairs[i]).kind;
      if (k != Kind::Fixnum) return "a key of the map tree is " + describe(doc, pairs[i]) + ", not a map id";
    }
    return {};
  }
  if (isMapName(base)) {
    if (!isObjectOf(rpg::kMapClass)) return expected("an RPG::Map object");
    const uint32_t data = member(doc, root, "@data");
    // The order of the tests matters: the node may be looked up only once kNone is ruled out, and
    // its bytes are read as a Table below only after the class has matched.
    if (data == marshal::kNone || !(doc.node(data).flags & marshal::flag::UserDefined) ||
        doc.className(data) != "Table")
      return "the map has no tile table";
    std::string problem;
    auto size = tableSize(doc.bytes(data), problem);
    if (!size) return "its tile table is unreadable: " + problem;
    const auto width = integerMember(doc, root, "@width"), height = integerMember(doc, root, "@height");
    if (!width || !height) return "the map's width or height is not an integer";
    // The table's third size is not compared: a 20 x 15 map accepts a 20 x 15 x 3 table but not a
    // 15 x 20 x 3 one.
    if (*width != size->x || *height != size->y)
      return "the map is " + std::to_string(*width) + " x " + std::to_string(*height) +
             " cells but its tile table is " + std::to_string(size->x) + " x " + std::to_string(size->y);
  }
  return {};
}

}  // namespace

std::string engineShapeProblem(const MarshalDocument& doc, std::string_view baseName) {
  if (std::string problem = topLevelProblem(doc, baseName); !problem.empty()) return problem;
  // Every Table of the file, wherever it is.
  for (uint32_t i = 0; i < doc.nodeCount(); ++i) {
    // A map's own tile table is met again here, having passed already; the scan matters for tables
    // held elsewhere in the document.
    const marshal::Node& n = doc.node(i);
    if (!(n.flags & marshal::flag::UserDefined) || doc.className(i) != "Table") continue;
    std::string problem;
    if (!tableSize(doc.bytes(i), problem)) return problem;
  }
  return {};
}

}  // namespace tavrel::convert
