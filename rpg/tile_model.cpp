/*
 * Works out what the numbers in a map's tile layers mean: which sheet and pixels a tile ID is
 * drawn from, which autotile shape a cell takes from its neighbours, and whether a cell can be
 * walked on. Map text enters through decodeLayerGrid as hex words, becomes a grid of ints that the
 * shape functions edit in place, and leaves through encodeLayerGrid. An autotile ID is a base plus
 * 48 times its kind plus a pattern, so the quarter tables and the pattern functions must agree on
 * what each pattern number looks like. Engine and tileset together choose between XP's ID ranges
 * and those of VX / VX Ace. The functions work on their arguments and constant tables and keep
 * nothing between calls.
 */
#include "rpg/tile_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavrel::rpg {
namespace {

using Json = nlohmann::ordered_json;

// Each autotile kind takes 48 IDs, so the distance between bases gives the number of kinds: A1 has
// (2816 - 2048) / 48 = 16, A2 and A3 have 32 each, A4 has 48.
constexpr int kA1Base = 2048;
constexpr int kA2Base = 2816;
constexpr int kA3Base = 4352;
constexpr int kA4Base = 5888;
constexpr int kAutotileEnd = 8192;
// A5 holds 128 plain tiles, 1536 to 1663. The IDs from 1664 up to A1's base belong to no sheet.
constexpr int kA5Base = 1536;
constexpr int kA5End = 1664;
// XP's own ranges: 48 to 383 are seven autotile kinds of 48 shapes, and 384 onwards are plain
// tiles of the one tileset image.
constexpr int kXpAutotileBase = 48;
constexpr int kXpTilesetBase = 384;

// One quarter table row: TL, TR, BL, BR as (x, y) in 16 px units.
using QuarterRow = std::array<std::array<uint8_t, 2>, 4>;

// Indexed by the result of blobPattern, within a block of 4 x 6 quarters. Row 0 is the piece
// joined on all sides; row 1 differs only in its top left quarter, (2, 0) instead of (2, 4), which
// is the inner corner. Reordering rows here would break the match with blobPattern.
constexpr QuarterRow kBlob[48] = {
    {{{2, 4}, {1, 4}, {2, 3}, {1, 3}}}, {{{2, 0}, {1, 4}, {2, 3}, {1, 3}}},
    {{{2, 4}, {3, 0}, {2, 3}, {1, 3}}}, {{{2, 0}, {3, 0}, {2, 3}, {1, 3}}},
    {{{2, 4}, {1, 4}, {2, 3}, {3, 1}}}, {{{2, 0}, {1, 4}, {2, 3}, {3, 1}}},
    {{{2, 4}, {3, 0}, {2, 3}, {3, 1}}}, {{{2, 0}, {3, 0}, {2, 3}, {3, 1}}},
    {{{2, 4}, {1, 4}, {2, 1}, {1, 3}}}, {{{2, 0}, {1, 4}, {2, 1}, {1, 3}}},
    {{{2, 4}, {3, 0}, {2, 1}, {1, 3}}}, {{{2, 0}, {3, 0}, {2, 1}, {1, 3}}},
    {{{2, 4}, {1, 4}, {2, 1}, {3, 1}}}, {{{2, 0}, {1, 4}, {2, 1}, {3, 1}}},
    {{{2, 4}, {3, 0}, {2, 1}, {3, 1}}}, {{{2, 0}, {3, 0}, {2, 1}, {3, 1}}},
    {{{0, 4}, {1, 4}, {0, 3}, {1, 3}}}, {{{0, 4}, {3, 0}, {0, 3}, {1, 3}}},
    {{{0, 4}, {1, 4}, {0, 3}, {3, 1}}}, {{{0, 4}, {3, 0}, {0, 3}, {3, 1}}},
    {{{2, 2}, {1, 2}, {2, 3}, {1, 3}}}, {{{2, 2}, {1, 2}, {2, 3}, {3, 1}}},
    {{{2, 2}, {1, 2}, {2, 1}, {1, 3}}}, {{{2, 2}, {1, 2}, {2, 1}, {3, 1}}},
    {{{2, 4}, {3, 4}, {2, 3}, {3, 3}}}, {{{2, 4}, {3, 4}, {2, 1}, {3, 3}}},
    {{{2, 0}, {3, 4}, {2, 3}, {3, 3}}}, {{{2, 0}, {3, 4}, {2, 1}, {3, 3}}},
    {{{2, 4}, {1, 4}, {2, 5}, {1, 5}}}, {{{2, 0}, {1, 4}, {2, 5}, {1, 5}}},
    {{{2, 4}, {3, 0}, {2, 5}, {1, 5}}}, {{{2, 0}, {3, 0}, {2, 5}, {1, 5}}},
    {{{0, 4}, {3, 4}, {0, 3}, {3, 3}}}, {{{2, 2}, {1, 2}, {2, 5}, {1, 5}}},
    {{{0, 2}, {1, 2}, {0, 3}, {1, 3}}}, {{{0, 2}, {1, 2}, {0, 3}, {3, 1}}},
    {{{2, 2}, {3, 2}, {2, 3}, {3, 3}}}, {{{2, 2}, {3, 2}, {2, 1}, {3, 3}}},
    {{{2, 4}, {3, 4}, {2, 5}, {3, 5}}}, {{{2, 0}, {3, 4}, {2, 5}, {3, 5}}},
    {{{0, 4}, {1, 4}, {0, 5}, {1, 5}}}, {{{0, 4}, {3, 0}, {0, 5}, {1, 5}}},
    {{{0, 2}, {3, 2}, {0, 3}, {3, 3}}}, {{{0, 2}, {1, 2}, {0, 5}, {1, 5}}},
    {{{0, 4}, {3, 4}, {0, 5}, {3, 5}}}, {{{2, 2}, {3, 2}, {2, 5}, {3, 5}}},
    {{{0, 2}, {3, 2}, {0, 5}, {3, 5}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
};

// The same pattern order as kBlob for XP's larger block of 6 x 8 quarters, which is why
// blobPattern can serve both tables.
constexpr QuarterRow kXp[48] = {
    {{{2, 4}, {3, 4}, {2, 5}, {3, 5}}}, {{{4, 0}, {3, 4}, {2, 5}, {3, 5}}},
    {{{2, 4}, {5, 0}, {2, 5}, {3, 5}}}, {{{4, 0}, {5, 0}, {2, 5}, {3, 5}}},
    {{{2, 4}, {3, 4}, {2, 5}, {5, 1}}}, {{{4, 0}, {3, 4}, {2, 5}, {5, 1}}},
    {{{2, 4}, {5, 0}, {2, 5}, {5, 1}}}, {{{4, 0}, {5, 0}, {2, 5}, {5, 1}}},
    {{{2, 4}, {3, 4}, {4, 1}, {3, 5}}}, {{{4, 0}, {3, 4}, {4, 1}, {3, 5}}},
    {{{2, 4}, {5, 0}, {4, 1}, {3, 5}}}, {{{4, 0}, {5, 0}, {4, 1}, {3, 5}}},
    {{{2, 4}, {3, 4}, {4, 1}, {5, 1}}}, {{{4, 0}, {3, 4}, {4, 1}, {5, 1}}},
    {{{2, 4}, {5, 0}, {4, 1}, {5, 1}}}, {{{4, 0}, {5, 0}, {4, 1}, {5, 1}}},
    {{{0, 4}, {1, 4}, {0, 5}, {1, 5}}}, {{{0, 4}, {5, 0}, {0, 5}, {1, 5}}},
    {{{0, 4}, {1, 4}, {0, 5}, {5, 1}}}, {{{0, 4}, {5, 0}, {0, 5}, {5, 1}}},
    {{{2, 2}, {3, 2}, {2, 3}, {3, 3}}}, {{{2, 2}, {3, 2}, {2, 3}, {5, 1}}},
    {{{2, 2}, {3, 2}, {4, 1}, {3, 3}}}, {{{2, 2}, {3, 2}, {4, 1}, {5, 1}}},
    {{{4, 4}, {5, 4}, {4, 5}, {5, 5}}}, {{{4, 4}, {5, 4}, {4, 1}, {5, 5}}},
    {{{4, 0}, {5, 4}, {4, 5}, {5, 5}}}, {{{4, 0}, {5, 4}, {4, 1}, {5, 5}}},
    {{{2, 6}, {3, 6}, {2, 7}, {3, 7}}}, {{{4, 0}, {3, 6}, {2, 7}, {3, 7}}},
    {{{2, 6}, {5, 0}, {2, 7}, {3, 7}}}, {{{4, 0}, {5, 0}, {2, 7}, {3, 7}}},
    {{{0, 4}, {5, 4}, {0, 5}, {5, 5}}}, {{{2, 2}, {3, 2}, {2, 7}, {3, 7}}},
    {{{0, 2}, {1, 2}, {0, 3}, {1, 3}}}, {{{0, 2}, {1, 2}, {0, 3}, {5, 1}}},
    {{{4, 2}, {5, 2}, {4, 3}, {5, 3}}}, {{{4, 2}, {5, 2}, {4, 1}, {5, 3}}},
    {{{4, 6}, {5, 6}, {4, 7}, {5, 7}}}, {{{4, 0}, {5, 6}, {4, 7}, {5, 7}}},
    {{{0, 6}, {1, 6}, {0, 7}, {1, 7}}}, {{{0, 6}, {5, 0}, {0, 7}, {1, 7}}},
    {{{0, 2}, {5, 2}, {0, 3}, {5, 3}}}, {{{0, 2}, {1, 2}, {0, 7}, {1, 7}}},
    {{{0, 6}, {5, 6}, {0, 7}, {5, 7}}}, {{{4, 2}, {5, 2}, {4, 7}, {5, 7}}},
    {{{0, 2}, {5, 2}, {0, 7}, {5, 7}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
};

// Indexed by wallPattern: bit 1 shows the left edge, 2 the top, 4 the right, 8 the bottom. Row 5
// (1 + 4) therefore takes its left quarters from column 0 and its right ones from column 3.
constexpr QuarterRow kWall[16] = {
    {{{2, 2}, {1, 2}, {2, 1}, {1, 1}}}, {{{0, 2}, {1, 2}, {0, 1}, {1, 1}}},
    {{{2, 0}, {1, 0}, {2, 1}, {1, 1}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {{{2, 2}, {3, 2}, {2, 1}, {3, 1}}}, {{{0, 2}, {3, 2}, {0, 1}, {3, 1}}},
    {{{2, 0}, {3, 0}, {2, 1}, {3, 1}}}, {{{0, 0}, {3, 0}, {0, 1}, {3, 1}}},
    {{{2, 2}, {1, 2}, {2, 3}, {1, 3}}}, {{{0, 2}, {1, 2}, {0, 3}, {1, 3}}},
    {{{2, 0}, {1, 0}, {2, 3}, {1, 3}}}, {{{0, 0}, {1, 0}, {0, 3}, {1, 3}}},
    {{{2, 2}, {3, 2}, {2, 3}, {3, 3}}}, {{{0, 2}, {3, 2}, {0, 3}, {3, 3}}},
    {{{2, 0}, {3, 0}, {2, 3}, {3, 3}}}, {{{0, 0}, {3, 0}, {0, 3}, {3, 3}}},
};

// Indexed by waterfallPattern: 0 has no edge, 1 the left edge, 2 the right edge, 3 both. One
// animation frame is only two quarters high.
constexpr QuarterRow kWaterfall[4] = {
    {{{2, 0}, {1, 0}, {2, 1}, {1, 1}}},
    {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {{{2, 0}, {3, 0}, {2, 1}, {3, 1}}},
    {{{0, 0}, {3, 0}, {0, 1}, {3, 1}}},
};

struct A1Kind {
  A1Block block;
  std::array<std::array<int, 2>, 3> frames;  // top-left of each animation frame, px
};

// Indexed by A1 kind, 0 to 15. Decorations repeat one position three times, so a caller can index
// any frame without asking whether the kind moves. Waterfall frames lie 32 px below each other,
// the other animated ones 64 px side by side.
constexpr A1Kind kA1Kinds[16] = {
    {A1Block::Ocean, {{{0, 0}, {64, 0}, {128, 0}}}},
    {A1Block::DeepSea, {{{0, 96}, {64, 96}, {128, 96}}}},
    {A1Block::Decoration, {{{192, 0}, {192, 0}, {192, 0}}}},
    {A1Block::Decoration, {{{192, 96}, {192, 96}, {192, 96}}}},
    {A1Block::Freshwater, {{{256, 0}, {320, 0}, {384, 0}}}},
    {A1Block::Waterfall, {{{448, 0}, {448, 32}, {448, 64}}}},
    {A1Block::Freshwater, {{{256, 96}, {320, 96}, {384, 96}}}},
    {A1Block::Waterfall, {{{448, 96}, {448, 128}, {448, 160}}}},
    {A1Block::Freshwater, {{{0, 192}, {64, 192}, {128, 192}}}},
    {A1Block::Waterfall, {{{192, 192}, {192, 224}, {192, 256}}}},
    {A1Block::Freshwater, {{{0, 288}, {64, 288}, {128, 288}}}},
    {A1Block::Waterfall, {{{192, 288}, {192, 320}, {192, 352}}}},
    {A1Block::Freshwater, {{{256, 192}, {320, 192}, {384, 192}}}},
    {A1Block::Waterfall, {{{448, 192}, {448, 224}, {448, 256}}}},
    {A1Block::Freshwater, {{{256, 288}, {320, 288}, {384, 288}}}},
    {A1Block::Waterfall, {{{448, 288}, {448, 320}, {448, 352}}}},
};

// Scales a table row from quarter units to pixels: with 16 px quarters, {2, 4} becomes (32, 64).
// The order TL, TR, BL, BR is kept.
std::array<QuarterOffset, 4> toPixels(const QuarterRow& row) {
  std::array<QuarterOffset, 4> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = {row[i][0] * kQuarterSize, row[i][1] * kQuarterSize};
  return out;
}

// Accepts null and values that are no object, so callers can look up a key in an optional tileset
// without checks of their own. The pointer answered points into `object` and is valid only as long
// as that is unchanged.
const Json* member(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

std::string trimmed(const std::string& s) {
  // Strips spaces and control bytes at both ends. The unsigned casts matter for UTF-8 names: with
  // a signed char, bytes from 0x80 up would compare as negative and be cut off as blanks. A text
  // of blanks only gives an empty string.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Reads any position without a bounds check by the caller. Outside the grid, or past the end of a
// short row, the answer is 0, the ID of an empty cell.
int cellAt(const LayerRows& rows, int x, int y) {
  if (y < 0 || x < 0 || static_cast<size_t>(y) >= rows.size()) return 0;
  const auto& row = rows[static_cast<size_t>(y)];
  return static_cast<size_t>(x) < row.size() ? row[static_cast<size_t>(x)] : 0;
}

// Neighbour flags for the shape rules.
struct Sides {
  // True where the neighbour on that side joins the piece. sidesOf fills these by position, so the
  // order here and in its return statement must stay the same.
  bool l, r, u, d, ul, ur, dl, dr;
};

// Numbers the 47 shapes a blob autotile can take, from 0 to 46. The tests run from most joined
// sides to fewest, so each line may assume that the earlier combinations failed.
int blobPattern(const Sides& s) {
  // A corner only shows between two joined sides; here all four can, giving 16 shapes. With
  // everything joined except the upper right neighbour the pattern is 2.
  if (s.l && s.r && s.u && s.d) return (s.ul ? 0 : 1) + (s.ur ? 0 : 2) + (s.dr ? 0 : 4) + (s.dl ? 0 : 8);
  // One open side leaves two corners to look at, hence four shapes per line: 16 to 19 for an open
  // left, 20 to 23 top, 24 to 27 right, 28 to 31 bottom. The weights of the corners differ from
  // line to line because they follow the table rows.
  if (s.r && s.u && s.d) return 16 + (s.ur ? 0 : 1) + (s.dr ? 0 : 2);
  if (s.l && s.r && s.d) return 20 + (s.dr ? 0 : 1) + (s.dl ? 0 : 2);
  if (s.l && s.u && s.d) return 24 + (s.dl ? 0 : 1) + (s.ul ? 0 : 2);
  if (s.l && s.r && s.u) return 28 + (s.ul ? 0 : 1) + (s.ur ? 0 : 2);
  // From here on at most two sides join. Opposite sides have no corner between them and take one
  // number; adjacent sides have one corner and take two.
  if (s.u && s.d) return 32;
  if (s.l && s.r) return 33;
  if (s.r && s.d) return s.dr ? 34 : 35;
  if (s.l && s.d) return s.dl ? 36 : 37;
  if (s.l && s.u) return s.ul ? 38 : 39;
  if (s.r && s.u) return s.ur ? 40 : 41;
  if (s.d) return 42;
  if (s.r) return 43;
  if (s.u) return 44;
  if (s.l) return 45;
  // A lone tile: the four-corner shape (47 is the block's icon, never stored).
  return 46;
}

// Sets a bit for each open side and ignores the corners, giving 0 to 15. A wall joined above and
// below but open at left and right is 1 + 4 = 5.
int wallPattern(const Sides& s) {
  return (s.l ? 0 : 1) + (s.u ? 0 : 2) + (s.r ? 0 : 4) + (s.d ? 0 : 8);
}

// Only the left and right neighbours count. What lies above or below does not change the shape.
int waterfallPattern(const Sides& s) {
  if (s.l && s.r) return 0;
  if (s.r) return 1;
  if (s.l) return 2;
  return 3;
}

// Must stay in ascending order: kindOf walks it from the end to find the range an ID falls in.
constexpr int kCategoryBases[] = {kA1Base, kA2Base, kA3Base, kA4Base};

// An autotile's category (0-3 for A1-A4, -1 for none) and kind, without the
// strings of AutotileInfo: the shape rules ask this nine times per cell.
struct AutotileKind {
  // Stays -1 for plain and empty tiles. Check it before using it as an index into kCategoryBases.
  int category = -1;
  int kind = 0;
};

AutotileKind kindOf(int id) {
  // This check also guarantees that the loop below stops at category 0 at the latest. For ID 2900
  // it steps from A4 down to A2, and (2900 - 2816) / 48 gives kind 1. The pattern part of the ID
  // is dropped.
  if (id < kA1Base || id >= kAutotileEnd) return {};
  int category = 3;
  while (id < kCategoryBases[category]) --category;
  return {category, (id - kCategoryBases[category]) / 48};
}

// Hex token parsing: whitespace is any byte <= ' '; inside a token every hex
// digit of either case counts and anything else is skipped. The value keeps
// its low 16 bits.
constexpr std::array<int8_t, 256> makeHexDigits() {
  // Maps a byte to its digit value. Other bytes get -1, since 0 is itself a digit.
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    t['a' + i] = static_cast<int8_t>(10 + i);
    t['A' + i] = static_cast<int8_t>(10 + i);
  }
  return t;
}
constexpr std::array<int8_t, 256> kHexDigit = makeHexDigits();

// Reads up to `count` tokens from `text` into `out`; tokens past `count` are
// ignored. Answers how many were read.
template <class T>
size_t parseHexRow(std::string_view text, T* out, size_t count) {
  // Read as unsigned bytes, both to index kHexDigit and so that bytes from 0x80 up do not count as
  // whitespace.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  size_t n = 0;
  while (n < count) {
    while (p < end && *p <= ' ') ++p;
    // A short text ends the loop early and leaves the rest of `out` untouched; callers clear those
    // cells or start from zeros.
    if (p == end) break;
    unsigned value = 0;
    for (; p<end&& * p> ' '; ++p) {
      const int d = kHexDigit[*p];
      // Masking at every digit keeps the last four: "1a2b3c" reads as 0x2b3c. In "0x0830" the x is
      // skipped and the value is 0x0830.
      if (d >= 0) value = ((value << 4) | static_cast<unsigned>(d)) & 0xFFFFu;
    }
    // A token without a single hex digit still stores 0 and counts, so the tokens after it keep
    // their columns.
    out[n++] = static_cast<T>(value);
  }
  return n;
}

// A whole-number size from the table, or none.
std::optional<long long> wholeNumber(const Json& v) {
  // Floats are accepted when nothing is lost: 20.0 gives 20, while 20.5, NaN and infinity give
  // none. The bound of 1e15 keeps the conversion to long long well inside its range.
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
  }
  return std::nullopt;
}

// The value as JSON for an error message, cut after 40 bytes so that a huge entry cannot swamp the
// text.
std::string describe(const Json& v) {
  std::string text = v.dump();
  if (text.size() > 40) text = text.substr(0, 40) + "...";
  return text;
}

}  // namespace

// Finds the tileset a map names by its id, not by its position in the list. VX answers null, and
// so does a list without any object. The result points into `tilesets`, which must outlive it.
const Json* currentTileset(rpg::Engine engine, const Json& tilesets, const Json& map) {
  if (engine == rpg::Engine::Vx) return nullptr;
  auto idOf = [](const Json& object, const char* key, int64_t fallback) {
    const Json* v = member(&object, key);
    return v && v->is_number_integer() ? v->get<int64_t>() : fallback;
  };
  // A map without a whole-number tileset_id is taken to mean tileset 1.
  const int64_t wanted = idOf(map, "tileset_id", 1);
  const Json* first = nullptr;
  if (tilesets.is_array() || tilesets.is_object())
    for (const Json& entry : tilesets) {
      // Entries that are no object, such as a null at the head of the list, are passed over.
      if (!entry.is_object()) continue;
      if (!first) first = &entry;
      // INT64_MIN stands for an entry without an id, so that it does not match the default of 1 by
      // accident.
      if (idOf(entry, "id", INT64_MIN) == wanted) return &entry;
    }
  // A map naming a tileset that is not in the list gets the first one rather than none.
  return first;
}

// Decides by the tileset as well as the engine: one with a single tileset_name text and no
// tileset_names list is read by XP's ID ranges even under another engine. A null tileset leaves
// the decision to the engine.
bool usesXpRules(rpg::Engine engine, const nlohmann::ordered_json* tileset) {
  if (engine == rpg::Engine::Xp) return true;
  const Json* name = member(tileset, "tileset_name");
  const Json* names = member(tileset, "tileset_names");
  return name && name->is_string() && !(names && names->is_array());
}

std::optional<A1Block> a1Block(int kind) {
  if (kind < 0 || kind >= 16) return std::nullopt;
  return kA1Kinds[kind].block;
}

// Picks the layer a tile belongs on by its ID. Everything below 1536 goes to layer 2, and ground
// to layer 0; the autotiles drawn over ground go to layer 1.
int automaticLayer(rpg::Engine engine, int tileId) {
  if (tileId < 1536) return 2;
  if (tileId < kA1Base || tileId >= kAutotileEnd) return 0;
  // Kinds are counted on from A1 here, so 0 to 15 are A1 and 16 to 47 are A2.
  const int kind = (tileId - kA1Base) / 48;
  if (kind < 16) {
    const A1Block block = kA1Kinds[kind].block;
    return block == A1Block::DeepSea || block == A1Block::Decoration ? 1 : 0;
  }
  if (kind < 48) {
    // The sheet column decides, and the engines differ. ID 2864 is kind 17, column 1: layer 1 on
    // VX, layer 0 otherwise. ID 3008 is kind 20, column 4: layer 1 for both.
    const int column = (kind - 16) % 8;
    if (engine == rpg::Engine::Vx) return column == 1 || column == 2 || column == 4 || column == 5 ? 1 : 0;
    return column >= 4 ? 1 : 0;
  }
  return 0;
}

// Any pattern number gives a valid row. Blob and XP fall back to row 0 when out of range, while
// wall and waterfall wrap, because an ID can carry a pattern up to 47 whatever its table holds:
// pattern 21 on a wall uses row 5.
std::array<QuarterOffset, 4> autotileQuarters(QuarterTable table, int pattern) {
  switch (table) {
    case QuarterTable::Blob:
      return toPixels(kBlob[pattern >= 0 && pattern < 48 ? pattern : 0]);
    case QuarterTable::Xp:
      return toPixels(kXp[pattern >= 0 && pattern < 48 ? pattern : 0]);
    case QuarterTable::Wall:
      return toPixels(kWall[pattern >= 0 ? pattern % 16 : 0]);
    case QuarterTable::Waterfall:
      return toPixels(kWaterfall[pattern >= 0 ? pattern % 4 : 0]);
  }
  return toPixels(kBlob[0]);
}

// Splits an autotile ID into category, kind and pattern, and finds the top left of its block on
// the sheet. None for IDs outside A1 to A4.
std::optional<AutotileInfo> autotileInfo(int tileId) {
  if (tileId < kA1Base || tileId >= kAutotileEnd) return std::nullopt;
  AutotileInfo info;
  info.tileId = tileId;
  if (tileId < kA2Base) {
    const int kind = (tileId - kA1Base) / 48;
    const A1Kind& k = kA1Kinds[kind];
    info.category = "A1";
    info.autotileId = kind;
    info.patternId = (tileId - kA1Base) % 48;
    info.format = k.block == A1Block::Waterfall ? AutotileFormat::SimpleEdge : AutotileFormat::FullBlob;
    info.isAnimated = k.block != A1Block::Decoration;
    // The first animation frame; tileSource replaces it with the frame for its counter.
    info.baseX = k.frames[0][0];
    info.baseY = k.frames[0][1];
  } else if (tileId < kA3Base) {
    const int kind = (tileId - kA2Base) / 48;
    info.category = "A2";
    info.autotileId = kind;
    info.patternId = (tileId - kA2Base) % 48;
    // A2 blocks are 64 x 96 px, eight to a row: kind 9 starts at (64, 96).
    info.baseX = kind % 8 * 64;
    info.baseY = kind / 8 * 96;
  } else if (tileId < kA4Base) {
    const int kind = (tileId - kA3Base) / 48;
    info.category = "A3";
    info.autotileId = kind;
    info.patternId = (tileId - kA3Base) % 48;
    info.format = AutotileFormat::SimpleEdge;
    info.baseX = kind % 8 * 64;
    // A3 blocks are only 64 px high, since wall shapes need four quarters of height instead of
    // six.
    info.baseY = kind / 8 * 64;
  } else {
    const int kind = (tileId - kA4Base) / 48;
    // A4 alternates rows of tall blob blocks and lower wall blocks, so the row's parity decides
    // both the format and the height.
    const int r = kind / 8;
    info.category = "A4";
    info.autotileId = kind;
    info.patternId = (tileId - kA4Base) % 48;
    info.format = r % 2 == 0 ? AutotileFormat::FullBlob : AutotileFormat::SimpleEdge;
    info.baseX = kind % 8 * 64;
    // A pair of rows is 3 + 2 = 5 tiles high, and an odd row starts 3 tiles into its pair. Row 3
    // thus begins at 1 * 5 + 3 = 8 tiles.
    info.baseY = (r / 2 * 5 + (r % 2 == 1 ? 3 : 0)) * kTileSize;
  }
  info.sheetName = "Tile" + info.category + ".png";
  return info;
}

// Turns an ID into a sheet and the place on it: one source position for a plain tile, four quarter
// offsets relative to baseX / baseY for an autotile. None means nothing to draw, for ID 0 and
// negative IDs as well as for the gaps between ranges.
std::optional<TileSource> tileSource(int tileId, int counter, rpg::Engine engine,
                                     const nlohmann::ordered_json* tileset) {
  if (tileId <= 0) return std::nullopt;
  TileSource src;
  if (usesXpRules(engine, tileset)) {
    // XP's IDs 1 to 47 lie below the first autotile and draw nothing.
    if (tileId < kXpAutotileBase) return std::nullopt;
    if (tileId < kXpTilesetBase) {
      // The first 48 IDs are no kind, hence the - 1: ID 100 is kind 1 with pattern 4.
      const int kind = tileId / 48 - 1;
      src.autotile = true;
      src.slot = "xp_autotile_" + std::to_string(kind);
      src.sheetName = xpAutotileName(tileset, kind);
      src.quadrants = autotileQuarters(QuarterTable::Xp, tileId % 48);
      return src;
    }
    const int n = tileId - kXpTilesetBase;
    src.slot = "xp_tileset";
    src.sheetName = xpTilesetName(tileset);
    src.srcX = n % 8 * kTileSize;
    src.srcY = n / 8 * kTileSize;
    return src;
  }
  if (tileId < 1024) {
    static constexpr const char* kSlots[] = {"B", "C", "D", "E"};
    const int n = tileId % 256;
    src.slot = kSlots[tileId / 256];
    src.sheetName = "Tile" + src.slot + ".png";
    // The sheet is 16 tiles wide, but IDs fill its left eight columns first and then the right
    // eight. Tile 130 of a sheet sits at column 8 + 2 = 10, row 0.
    src.srcX = (n / 128 * 8 + n % 8) * kTileSize;
    src.srcY = (n % 128 / 8) * kTileSize;
    return src;
  }
  if (tileId >= kA5Base && tileId < kA5End) {
    const int n = tileId - kA5Base;
    src.slot = "A5";
    src.sheetName = "TileA5.png";
    src.srcX = n % 8 * kTileSize;
    src.srcY = n / 8 * kTileSize;
    return src;
  }
  // What is left is an autotile or an ID in one of the gaps, such as 1024 to 1535, which
  // autotileInfo refuses.
  const auto info = autotileInfo(tileId);
  if (!info) return std::nullopt;
  src.autotile = true;
  src.slot = info->category;
  src.sheetName = info->sheetName;
  src.baseX = info->baseX;
  src.baseY = info->baseY;
  if (info->category == "A1") {
    const A1Kind& kind = kA1Kinds[info->autotileId];
    // A negative counter would make the remainders below negative and index before the frame
    // tables.
    const int c = counter < 0 ? 0 : counter;
    static constexpr int kBlobFrames[4] = {0, 1, 2, 1};
    // Waterfalls run through their three frames in a circle, while water swings back and forth: 0,
    // 1, 2, 1. Counter 3 is frame 0 for a waterfall and frame 1 for water.
    const int frame = kind.block == A1Block::Waterfall ? c % 3 : kBlobFrames[c % 4];
    src.baseX = kind.frames[frame][0];
    src.baseY = kind.frames[frame][1];
    src.quadrants = autotileQuarters(
        kind.block == A1Block::Waterfall ? QuarterTable::Waterfall : QuarterTable::Blob, info->patternId);
  } else {
    src.quadrants = autotileQuarters(
        info->format == AutotileFormat::FullBlob ? QuarterTable::Blob : QuarterTable::Wall, info->patternId);
  }
  return src;
}

// The XP test comes first because it also depends on the tileset; the engine alone only tells VX
// and VX Ace apart.
ShapeRules shapeRulesFor(rpg::Engine engine, const nlohmann::ordered_json* tileset) {
  if (usesXpRules(engine, tileset)) return ShapeRules::Xp;
  return engine == rpg::Engine::Vx ? ShapeRules::Vx : ShapeRules::VxAce;
}

namespace {

// A4's rows of kinds alternate: wall tops (blob shapes) and wall sides.
bool isWallTop(const AutotileKind& k) {
  return k.category == 3 && k.kind / 8 % 2 == 0;
}
// The kinds shaped by the wall rule: A3 and A4's wall sides.
bool isWallSide(const AutotileKind& k) {
  return k.category == 2 || (k.category == 3 && k.kind / 8 % 2 == 1);
}
// A3's rows of kinds alternate too: roofs, then the walls under them.
bool isA3Roof(const AutotileKind& k) {
  return k.category == 2 && k.kind / 8 % 2 == 0;
}
bool isWaterfall(const AutotileKind& k) {
  // The category must be tested first: kinds of A2 to A4 run past the 16 entries of kA1Kinds.
  return k.category == 0 && kA1Kinds[k.kind].block == A1Block::Waterfall;
}

// Whether the neighbour `other`, dx, dy away, joins the VX / VX Ace piece `self`.
bool joins(const AutotileKind& self, const AutotileKind& other, int dy, ShapeRules rules) {
  // Plain and empty tiles join nothing. The relation is not symmetric, so which piece asks
  // matters: deep sea joins an ocean neighbour, but that ocean does not join the deep sea.
  if (other.category < 0) return false;
  if (other.category == self.category) {
    if (other.kind == self.kind) return true;
    // Deep sea blends into the ocean around it; the ocean keeps its shore.
    if (self.category == 0 && kA1Kinds[self.kind].block == A1Block::DeepSea &&
        kA1Kinds[other.kind].block == A1Block::Ocean)
      return true;
  }
  // A wall side runs on into a wall top beside it; above and below is its edge.
  if (dy == 0 && isWallSide(self) && self.category == 3 && isWallTop(other)) return true;
  // The rules below only add joins for one engine; pieces of the same kind have already been
  // accepted for both.
  if (rules == ShapeRules::Vx) {
    // VX's walls run on into any other wall beside or below them; a wall below
    // another kind still shows its top edge.
    auto isWall = [](const AutotileKind& k) { return isWallSide(k) && !isA3Roof(k); };
    if (dy >= 0 && isWall(self) && isWall(other)) return true;
    // Its water runs on into a waterfall.
    if (self.category == 0 && !isWaterfall(self) && isWaterfall(other)) return true;
  }
  // VX Ace's roofs run on into the walls beside them (not the other way).
  if (rules == ShapeRules::VxAce && dy == 0 && self.category == 2 && isA3Roof(self) && other.category == 2 &&
      !isA3Roof(other))
    return true;
  // VX's ground runs under its walls and roofs, and under the kinds of the
  // sheet's right half, which lie over it; those join nothing but themselves.
  if (rules == ShapeRules::Vx && self.category == 1 && self.kind % 8 < 4) {
    if (other.category == 2 || other.category == 3) return true;
    if (other.category == 1 && other.kind % 8 >= 4) return true;
  }
  return false;
}

template <class Joins>
Sides sidesOf(const LayerRows& rows, int x, int y, int width, int height, bool wallRule, Joins joinsAt) {
  // `joinsAt` gets the neighbour's ID and its row offset, the only part of the direction that the
  // rules depend on.
  auto at = [&](int dx, int dy) {
    const int nx = x + dx, ny = y + dy;
    // Beyond the border the piece goes on, but a wall side shows its top and
    // bottom edges there.
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) return !wallRule || ny == y;
    return joinsAt(cellAt(rows, nx, ny), dy);
  };
  // Must follow the field order of Sides: left, right, up, down, then upper left, upper right,
  // lower left, lower right.
  return {at(-1, 0), at(1, 0), at(0, -1), at(0, 1), at(-1, -1), at(1, -1), at(-1, 1), at(1, 1)};
}

// The ID cell `id` at (x, y) takes; `id` itself when it is no autotile.
int shapedId(const LayerRows& rows, int id, int x, int y, int width, int height, ShapeRules rules) {
  if (rules == ShapeRules::Xp) {
    // Anything outside XP's autotile range is a plain or empty tile and keeps its ID.
    if (id < kXpAutotileBase || id >= kXpTilesetBase) return id;
    const int kind = id / 48 - 1;
    // On XP a piece joins its own kind only, with no blending between kinds.
    const Sides s = sidesOf(rows, x, y, width, height, false, [kind](int n, int) {
      return n >= kXpAutotileBase && n < kXpTilesetBase && n / 48 - 1 == kind;
    });
    // Keeps the kind and replaces the pattern. A lone tile of kind 0, away from the border,
    // becomes 48 + 46 = 94.
    return 48 * (kind + 1) + blobPattern(s);
  }
  // Only kinds are compared from here on, for this cell and its neighbours. The patterns they
  // currently hold have no influence, so cells can be reshaped in place and in any order.
  const AutotileKind self = kindOf(id);
  if (self.category < 0) return id;
  const bool wall = isWallSide(self);
  Sides s = sidesOf(rows, x, y, width, height, wall,
                    [&](int n, int dy) { return joins(self, kindOf(n), dy, rules); });
  if (wall) {
    // A wall is cut where the wall above it begins or ends: a side joins the
    // same wall beside it only when both have the same above.
    auto sameWall = [&](int cx) {
      const AutotileKind k = kindOf(cellAt(rows, cx, y));
      return k.category == self.category && k.kind == self.kind;
    };
    // Asks for a neighbouring column what s.u says for this one. The top row counts as having
    // nothing above, just as sidesOf treats the border for walls.
    auto topJoins = [&](int cx) { return y > 0 && joins(self, kindOf(cellAt(rows, cx, y - 1)), -1, rules); };
    // If this cell has its wall above and the same wall to the left does not, s.l is cleared and
    // the left edge is drawn there. Different walls beside each other are left as joins() decided.
    if (s.l && x > 0 && sameWall(x - 1) && topJoins(x - 1) != s.u) s.l = false;
    if (s.r && x + 1 < width && sameWall(x + 1) && topJoins(x + 1) != s.u) s.r = false;
  }
  // The choice of pattern function must match the quarter table that tileSource picks for the same
  // ID, or the number would be drawn as another shape.
  int pattern;
  if (isWaterfall(self))
    pattern = waterfallPattern(s);
  else if (wall)
    pattern = wallPattern(s);
  else
    pattern = blobPattern(s);
  // Puts the ID together again from its parts: A2 kind 1 with pattern 46 gives 2816 + 48 + 46 =
  // 2910.
  return kCategoryBases[self.category] + self.kind * 48 + pattern;
}

}  // namespace

// Reshapes one cell in place and answers whether its ID changed. Its neighbours are read but not
// updated; use refreshAutotiles for an area.
bool autotileShapeAt(LayerRows& rows, int x, int y, int width, int height, ShapeRules rules) {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  // The rows may be shorter than the stated width and height, so their real sizes are checked
  // before the reference is taken.
  if (static_cast<size_t>(y) >= rows.size() || static_cast<size_t>(x) >= rows[static_cast<size_t>(y)].size())
    return false;
  int& cell = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
  const int next = shapedId(rows, cell, x, y, width, height, rules);
  if (next == cell) return false;
  cell = next;
  return true;
}

// Reshapes a rectangle given by any two opposite corners, cut to the map. A shape depends on the
// cells up to one step away, so after an edit the rectangle must reach one cell beyond the edited
// area to bring the neighbours up to date.
bool refreshAutotiles(LayerRows& rows, int x0, int y0, int x1, int y1, int width, int height,
                      ShapeRules rules) {
  const int left = std::max(0, std::min(x0, x1)), right = std::min(width - 1, std::max(x0, x1));
  const int top = std::max(0, std::min(y0, y1)), bottom = std::min(height - 1, std::max(y0, y1));
  bool changed = false;
  // The |= calls the function for every cell, even once a change has been found; a
  // short-circuiting || would stop reshaping there.
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) changed |= autotileShapeAt(rows, x, y, width, height, rules);
  return changed;
}

// A label for the group of autotiles an ID belongs to, and empty when it is none. reshapeGrid
// relies on the empty answer to skip plain tiles.
std::string_view autotileFamily(int tileId, ShapeRules rules) {
  if (rules == ShapeRules::Xp) return tileId >= kXpAutotileBase && tileId < kXpTilesetBase ? "XP" : "";
  const AutotileKind k = kindOf(tileId);
  switch (k.category) {
    case 0:
      return isWaterfall(k) ? "A1 waterfall" : "A1";
    case 1:
      return "A2";
    case 2:
      return "A3";
    case 3:
      return isWallTop(k) ? "A4 top" : "A4 side";
    default:
      return "";
  }
}

// Compares every stored autotile with the shape its neighbours call for and lists the differences,
// writing them back only with `apply`. Since shapes depend on kinds alone, a dry run and an
// applying one report the same changes. Without `layer` all tile layers are checked.
ReshapeResult reshapeGrid(LayerGrid& grid, ShapeRules rules, std::optional<int> layer, bool apply) {
  ReshapeResult result;
  // Layers past kMaxLayers are left out, as their numbers are not tile IDs.
  const int layers = std::min<int>(kMaxLayers, static_cast<int>(grid.layers.size()));
  for (int l = 0; l < layers; ++l) {
    if (layer && *layer != l) continue;
    LayerRows& rows = grid.layers[static_cast<size_t>(l)];
    const int height = std::min<int>(grid.height, static_cast<int>(rows.size()));
    for (int y = 0; y < height; ++y) {
      std::vector<int>& row = rows[static_cast<size_t>(y)];
      const int width = std::min<int>(grid.width, static_cast<int>(row.size()));
      for (int x = 0; x < width; ++x) {
        const int id = row[static_cast<size_t>(x)];
        if (autotileFamily(id, rules).empty()) continue;
        ++result.autotiles;
        // The declared size is passed, not the clipped one: missing cells of a short row then
        // count as empty neighbours instead of as the map's border.
        const int next = shapedId(rows, id, x, y, grid.width, grid.height, rules);
        if (next == id) continue;
        result.changes.push_back({x, y, l, id, next});
        if (apply) row[static_cast<size_t>(x)] = next;
      }
    }
  }
  return result;
}

SheetName sheetNameForSlot(const nlohmann::ordered_json* tileset, std::string_view slot) {
  // In the order of the tileset_names list, so a slot's position here is its index there: "B" is
  // entry 5.
  static constexpr std::string_view kSlots[] = {"A1", "A2", "A3", "A4", "A5", "B", "C", "D", "E"};
  const std::string standard = "Tile" + std::string(slot);
  const Json* names = member(tileset, "tileset_names");
  // Without a list the standard name fills both fields.
  if (!names || !names->is_array()) return {standard, standard};
  const auto it = std::find(std::begin(kSlots), std::end(kSlots), slot);
  if (it == std::end(kSlots)) return {};
  const size_t index = static_cast<size_t>(it - std::begin(kSlots));
  // A missing or mistyped entry takes the standard name. An entry that is a blank text is kept as
  // blank, meaning that the slot has no sheet name.
  if (index >= names->size() || !(*names)[index].is_string()) return {standard, {}};
  return {trimmed((*names)[index].get<std::string>()), {}};
}

// Empty when the tileset is null or names no image, so callers need no separate check.
std::string xpTilesetName(const nlohmann::ordered_json* tileset) {
  const Json* name = member(tileset, "tileset_name");
  return name && name->is_string() ? trimmed(name->get<std::string>()) : std::string();
}

std::string xpAutotileName(const nlohmann::ordered_json* tileset, int kind) {
  const Json* names = member(tileset, "autotile_names");
  // The kind comes from a tile ID and the list from the project, so the list may be shorter than
  // the kind asks for; that gives an empty name.
  if (!names || !names->is_array() || kind < 0 || static_cast<size_t>(kind) >= names->size()) return {};
  const Json& entry = (*names)[static_cast<size_t>(kind)];
  return entry.is_string() ? trimmed(entry.get<std::string>()) : std::string();
}

std::vector<std::string> xpAutotilePaths(const std::string& name) {
  // An empty name gets no candidates, rather than paths such as "Graphics/Autotiles/.png".
  if (name.empty()) return {};
  return {"Graphics/Autotiles/" + name + ".png", "Graphics/Autotiles/" + name,
          "Graphics/Tilesets/" + name + ".png"};
}

DecodeResult decodeLayerGrid(const Json& table) {
  // Collects pointers to the row texts instead of copying them. A row that is no text becomes null
  // and keeps its place, because a row's index decides its layer and y.
  std::vector<const std::string*> rows;
  if (const Json* data = member(&table, "data"); data && data->is_array()) {
    rows.reserve(data->size());
    for (const Json& row : *data)
      rows.push_back(row.is_string() ? &row.get_ref<const std::string&>() : nullptr);
  }
  return decodeLayerGrid(table, rows);
}

DecodeResult decodeLayerGrid(const Json& table, const std::vector<const std::string*>& rows) {
  DecodeResult result;
  if (!table.is_object()) {
    result.error = "The map's tile table is missing or is not a table";
    return result;
  }
  // Reads one size. A null value counts as absent, and `missing` says what an absent one means: a
  // default, or an error when there is none. On failure the message is already in result.error.
  auto size = [&](const char* key, const char* what, std::optional<long long> missing, long long& out) {
    auto it = table.find(key);
    if (it == table.end() || it->is_null()) {
      if (missing) {
        out = *missing;
        return true;
      }
      result.error = std::string("The map's tile table has no ") + what;
      return false;
    }
    const auto v = wholeNumber(*it);
    if (!v || *v < 0) {
      result.error = std::string("The map's tile table has an invalid ") + what + ": " + describe(*it);
      return false;
    }
    out = *v;
    return true;
  };
  long long w = 0, h = 0, z = 0;
  // The || stops at the first failure, so the message names the first bad size. Width and height
  // are required; an absent layer count means 3.
  if (!size("x", "width", std::nullopt, w) || !size("y", "height", std::nullopt, h) ||
      !size("z", "layer count", 3, z))
    return result;
  // Both limits are checked before the grid is allocated and before z * h is computed, so a
  // damaged table cannot ask for a huge amount of memory.
  if (w > kMaxMapSide || h > kMaxMapSide) {
    result.error = "The map is " + std::to_string(w) + " x " + std::to_string(h) +
                   " tiles; maps can be at most " + std::to_string(kMaxMapSide) + " x " +
                   std::to_string(kMaxMapSide) + " tiles";
    return result;
  }
  if (z < 1 || z > kMaxTableLayers) {
    result.error = "The map has " + std::to_string(z) + " tile layers; maps have 1 to " +
                   std::to_string(kMaxTableLayers) + " layers";
    return result;
  }
  LayerGrid grid;
  grid.width = static_cast<int>(w);
  grid.height = static_cast<int>(h);
  // A table with fewer layers is filled up to kMaxLayers with empty ones, so encodeLayerGrid can
  // write more rows than were read.
  grid.layersCount = std::max<int>(kMaxLayers, static_cast<int>(z));
  // Each row starts at full width and all zeros; missing, null and short rows therefore end up as
  // empty cells without further work.
  grid.layers.assign(static_cast<size_t>(grid.layersCount),
                     LayerRows(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), 0)));
  if (w > 0) {
    const size_t rowsWanted = static_cast<size_t>(z * h);
    // Surplus rows are ignored. With a height of 0 nothing is wanted, and the divisions by h below
    // are not reached.
    const size_t n = std::min(rowsWanted, rows.size());
    for (size_t i = 0; i < n; ++i) {
      if (!rows[i]) continue;
      // Rows are stored layer after layer: with a height of 15, row 32 is layer 2, y 2.
      parseHexRow(*rows[i], grid.layers[i / static_cast<size_t>(h)][i % static_cast<size_t>(h)].data(),
                  static_cast<size_t>(w));
    }
  }
  result.grid = std::move(grid);
  return result;
}

std::string encodeLayerRow(const LayerGrid& grid, int layer, int y) {
  // Two lower-case hex digits per byte value.
  static constexpr auto kHexPairs = [] {
    std::array<std::array<char, 2>, 256> t{};
    constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = {digits[i >> 4], digits[i & 15]};
    return t;
  }();
  // Stands in for a layer or row that does not exist, so that `cells` always has something to
  // refer to. Its cells are then written as 0000.
  static const std::vector<int> kNoCells;
  const int width = std::max(0, grid.width);
  const LayerRows* rows = layer >= 0 && static_cast<size_t>(layer) < grid.layers.size()
                              ? &grid.layers[static_cast<size_t>(layer)]
                              : nullptr;
  const std::vector<int>& cells =
      rows && y >= 0 && static_cast<size_t>(y) < rows->size() ? (*rows)[static_cast<size_t>(y)] : kNoCells;
  // Four digits and a space per cell, without the last space: a width of 3 takes 14 characters.
  // The string starts out as spaces, so the loop writes digits only.
  std::string line(width > 0 ? static_cast<size_t>(width) * 5 - 1 : 0, ' ');
  char* p = line.data();
  for (int x = 0; x < width; ++x) {
    // Only the low 16 bits are written, the same width parseHexRow keeps: 2910 becomes "0b5e".
    const unsigned v = static_cast<size_t>(x) < cells.size()
                           ? static_cast<unsigned>(cells[static_cast<size_t>(x)]) & 0xFFFFu
                           : 0u;
    const auto& hi = kHexPairs[v >> 8];
    const auto& lo = kHexPairs[v & 0xFF];
    p[0] = hi[0];
    p[1] = hi[1];
    p[2] = lo[0];
    p[3] = lo[1];
    p += 5;
  }
  return line;
}

void decodeLayerRow(std::string_view text, std::vector<int>& cells) {
  // The size of `cells` sets how many tokens are read. The cells a short text does not reach are
  // set to 0, since parseHexRow would leave their old IDs in place.
  const size_t n = parseHexRow(text, cells.data(), cells.size());
  std::fill(cells.begin() + static_cast<std::ptrdiff_t>(n), cells.end(), 0);
}

std::vector<std::string> encodeLayerGrid(const LayerGrid& grid) {
  std::vector<std::string> out;
  const int height = std::max(0, grid.height);
  const int layers = std::max(0, grid.layersCount);
  out.reserve(static_cast<size_t>(layers) * static_cast<size_t>(height));
  // Layers outside and rows inside, top to bottom, is the order decodeLayerGrid expects when it
  // splits a row index into layer and y.
  for (int l = 0; l < layers; ++l)
    for (int y = 0; y < height; ++y) out.push_back(encodeLayerRow(grid, l, y));
  return out;
}

std::optional<std::vector<uint16_t>> tilesetFlags(const nlohmann::ordered_json& tileset) {
  const Json* table = member(&tileset, "flags");
  // Falls back to "passages" when the tileset has no "flags" table. None is answered only when
  // neither is a table.
  if (!table || !table->is_object()) table = member(&tileset, "passages");
  if (!table || !table->is_object()) return std::nullopt;
  // One entry for each ID below 8192, the end of the autotiles. Entries that the data does not
  // reach stay 0, which isPassable reads as open.
  std::vector<uint16_t> flags(8192, 0);
  const Json* data = member(table, "data");
  if (!data || !data->is_array()) return flags;
  size_t n = 0;
  for (const Json& entry : *data) {
    if (n >= flags.size()) break;
    if (entry.is_string()) {
      // A text holds many flags and moves n on by as many as it had; a number below is a single
      // flag. Both kinds may be mixed in one list.
      n += parseHexRow(entry.get_ref<const std::string&>(), flags.data() + n, flags.size() - n);
    } else if (entry.is_number()) {
      const auto v = wholeNumber(entry);
      flags[n++] = v ? static_cast<uint16_t>(static_cast<unsigned long long>(*v) & 0xFFFFu) : 0;
    } else {
      // An entry that cannot be read still takes one place, so the flags after it stay with their
      // IDs.
      flags[n++] = 0;
    }
  }
  return flags;
}

// The flag used when the tileset has none for an ID: 16 lets the layer below decide, 15 blocks all
// four directions, 0 is open. Only A2 and A5 count as open ground; the other sheets block.
uint16_t defaultTileFlag(int tileId) {
  if (tileId <= 0) return 16;
  if (tileId >= kA1Base && tileId < kA2Base) return 15;
  if (tileId >= kA2Base && tileId < kA3Base) return 0;
  if (tileId >= kA3Base && tileId < kAutotileEnd) return 15;
  if (tileId >= kA5Base && tileId < kA5End) return 0;
  if (tileId < 1024) return 15;
  return 0;
}

// Goes from the top tile layer down, and the first tile without the 16 bit decides for the whole
// cell.
bool isPassable(const LayerGrid& grid, int x, int y, const std::vector<uint16_t>* flags) {
  if (grid.layers.empty()) return true;
  // Only the tile layers: a fourth table layer holds shadows and regions.
  for (size_t l = std::min<size_t>(grid.layers.size(), kMaxLayers); l-- > 0;) {
    const int id = cellAt(grid.layers[l], x, y);
    if (id == 0) continue;
    // IDs the flag table does not cover use the default flag. A negative one gets 16 there and is
    // passed over like an empty cell.
    const uint16_t flag = flags && id > 0 && static_cast<size_t>(id) < flags->size()
                              ? (*flags)[static_cast<size_t>(id)]
                              : defaultTileFlag(id);
    if (flag & 16) continue;
    // One blocked direction is enough to make the cell impassable: a flag of 1 answers false just
    // as 15 does.
    return (flag & 0x0F) == 0;
  }
  // Reached when every layer was empty or had the 16 bit. The cell is then passable only if its
  // bottom layer holds a tile, so a cell without ground is not.
  return cellAt(grid.layers[0], x, y) != 0;
}

CellTraits cellTraits(const LayerGrid& grid, int x, int y, const std::vector<uint16_t>* flags,
                      rpg::Engine engine) {
  CellTraits traits;
  traits.passable = isPassable(grid, x, y, flags);
  if (!flags) return traits;  // the defaults say nothing of these
  // VX Ace: 0x20 ladder, 0x40 bush, 0x80 counter, 0x100 damage floor. XP and
  // VX know only the bush and the counter bits.
  const bool vxAce = engine == rpg::Engine::VxAce;
  // Unlike passability, no layer hides another here: a trait is set if a tile on any layer has it.
  for (size_t l = 0; l < std::min<size_t>(grid.layers.size(), kMaxLayers); ++l) {
    const int id = cellAt(grid.layers[l], x, y);
    // IDs outside the table add no trait; there is no default to fall back on.
    if (id <= 0 || static_cast<size_t>(id) >= flags->size()) continue;
    const uint16_t flag = (*flags)[static_cast<size_t>(id)];
    traits.bush |= (flag & 0x40) != 0;
    traits.counter |= (flag & 0x80) != 0;
    // A flag of 0x60 gives both ladder and bush on VX Ace, but only bush on the others.
    traits.ladder |= vxAce && (flag & 0x20) != 0;
    traits.damageFloor |= vxAce && (flag & 0x100) != 0;
  }
  return traits;
}

}  // namespace tavrel::rpg
