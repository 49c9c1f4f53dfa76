#pragma once
// VX Ace's battle numbers, without Qt: a skill's or item's damage (its Ruby
// formula checked and split into tokens for highlighting), the eight
// parameters of weapons, armors and enemies, a class's parameter curves (a
// Table of 8 parameters x 100 levels) and its EXP curve, computed as the
// engine computes them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrel::ui::database {

using Json = nlohmann::ordered_json;

// --- damage -----------------------------------------------------------------

// The damage object with one key set, as its whole value: keys the object
// holds stay in their order, a missing one joins at the end.
Json withDamageField(const Json& damage, std::string_view key, Json value);
// A fresh damage object as the engine's editor writes it.
Json newDamage();

// What is wrong with a formula's brackets and quotes: where (byte offset) and
// what; none when every bracket closes in order and every quote ends.
struct FormulaProblem {
  enum class Kind : uint8_t { Unclosed, Unopened, Mismatched, UnclosedQuote } kind;
  size_t offset;
  char character;
};
std::optional<FormulaProblem> formulaProblem(std::string_view formula);

// Tokens of a formula for highlighting (byte offsets into the text).
struct FormulaToken {
  enum class Kind : uint8_t { Number, String, Keyword, Battler, Identifier, Operator, Bracket } kind;
  size_t offset, length;
};
std::vector<FormulaToken> formulaTokens(std::string_view formula);

// --- parameters ---------------------------------------------------------------

inline constexpr size_t kParamCount = 8;
inline constexpr size_t kLevelRows = 100;  // levels 0..99 (row 0 unused by the game)

struct ParamRange {
  int64_t min, max;
};
// The range a parameter's field takes: equipment adds (and may take away),
// enemies and classes hold the value itself.
ParamRange paramRange(bool equipment, bool classCurve, size_t param);

// The eight values of a `params` list (missing ones 0); the list with one set.
std::array<int64_t, kParamCount> paramsOf(const Json& params);
Json withParam(const Json& params, size_t index, int64_t value);

// A class's `params` Table: x parameters by y levels, the 16-bit cells read as
// signed numbers.
struct ParamTable {
  int64_t x = 0, y = 0;
  std::vector<int16_t> cells;  // x * y, x fastest
  int64_t at(size_t param, size_t level) const;
};
ParamTable readParamTable(const Json& table);
// The Table with cells set: `cells` holds (param, level, value). The table
// becomes at least 8 x 100 (cells kept where they were); rows without a
// changed cell keep their text.
struct CellChange {
  size_t param, level;
  int64_t value;
};
Json withParamCells(const Json& table, const std::vector<CellChange>& cells);
// The values of levels 1..99 from the level 1 and level 99 values: `growth`
// from -10 (early growth) through 0 (a straight line) to 10 (late growth).
std::vector<int64_t> generateCurve(int64_t level1, int64_t level99, int growth);

// --- EXP --------------------------------------------------------------------

// The four `exp_params` (basis, extra, acceleration A, B; defaults 30, 20, 30, 30).
std::array<int64_t, 4> expParamsOf(const Json& list);
Json withExpParam(const Json& list, size_t index, int64_t value);
struct ExpRange {
  int64_t min, max;
};
ExpRange expParamRange(size_t index);
// The total EXP a level takes, as RPG::Class#exp_for_level computes it; 0 for
// level 1 and for parameters the engine could not compute with.
int64_t expForLevel(const std::array<int64_t, 4>& params, int64_t level);

}  // namespace tavrel::ui::database
