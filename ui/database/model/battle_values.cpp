/*
 * Turns loosely typed JSON from a project's database into plain numbers and back, and checks and
 * splits damage formulas. The with... functions take the old JSON and return a changed copy, so a
 * caller stores the result itself; the readers put 0 or a default where a value is missing or
 * unusable. The class table takes the longest path: its text rows are cut into pieces, read as
 * hexadecimal cells, changed in a flat array and printed as rows again. The functions share no
 * mutable state and need no order of calls.
 */
#include "ui/database/model/battle_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrel::ui::database {

namespace {

// A finite fraction is cut toward zero, so 2.7 reads as 2. The 9e18 bound keeps the cast inside
// int64_t, whose limit is about 9.22e18; a larger double would make the cast undefined.
std::optional<int64_t> integerOf(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(v.get<uint64_t>());
  if (v.is_number_float() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) < 9e18)
    return static_cast<int64_t>(v.get<double>());
  return std::nullopt;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One piece of a Table row as pack reads it: hexadecimal, an optional "+",
// within 16 bits; anything else is 0.
uint16_t hexCell(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return 0;
  uint32_t v = 0;
  for (char c : piece) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return 0;
    v = v * 16 + static_cast<uint32_t>(d);
    // Checked after each digit, so v cannot overflow however long the piece is. A fifth
    // significant digit voids the whole cell: "12345" reads as 0, while "0001f" is still 31.
    if (v > 0xffff) return 0;
  }
  return static_cast<uint16_t>(v);
}

// The views point into the row's own text, so that string must outlive them. Runs of blanks yield
// no empty pieces, which lets the piece count stand for the cell count.
std::vector<std::string_view> pieces(std::string_view row) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < row.size()) {
    while (i < row.size() && isBlank(row[i])) ++i;
    size_t start = i;
    while (i < row.size() && !isBlank(row[i])) ++i;
    if (i > start) out.push_back(row.substr(start, i - start));
  }
  return out;
}

std::string rowText(const std::vector<int16_t>& cells, size_t from, size_t count) {
  std::string s;
  s.reserve(count * 5);
  char buf[8];
  for (size_t i = 0; i < count; ++i) {
    const int16_t v = from + i < cells.size() ? cells[from + i] : 0;
    // The step through uint16_t keeps a negative cell at four digits: -1 prints as ffff, where a
    // direct widening would give ffffffff and overrun the buffer's room.
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(static_cast<uint16_t>(v)));
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

constexpr std::string_view kKeywords[] = {"and",  "or",   "not",    "if",   "else",  "elsif",
                                          "end",  "then", "unless", "true", "false", "nil",
                                          "case", "when", "while",  "do",   "return"};

}  // namespace

// ---------------------------------------------------------------- damage

Json withDamageField(const Json& damage, std::string_view key, Json value) {
  // Anything but an object is replaced by a fresh damage object first, so the result then holds
  // the other keys as well as the one set.
  Json out = damage.is_object() ? damage : newDamage();
  out[std::string(key)] = std::move(value);
  return out;
}

Json newDamage() {
  return Json{{"type", 0}, {"element_id", 0}, {"formula", "0"}, {"variance", 20}, {"critical", false}};
}

// Keeps a stack of open brackets with their offsets and stops at the first problem in reading
// order. For "(a.atk]" the stack holds "(" when "]" arrives at offset 6, so the result is
// Mismatched at 6. Brackets inside quotes are skipped and do not count.
std::optional<FormulaProblem> formulaProblem(std::string_view f) {
  std::vector<std::pair<char, size_t>> open;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '\'' || c == '"') {
      const size_t start = i;
      for (++i; i < f.size() && f[i] != c; ++i)
        if (f[i] == '\\') ++i;  // an escaped character, the quote too
      // A backslash as the last character moves i one past the end, hence >= here. When the quote
      // does close, i rests on it and the outer loop steps over it.
      if (i >= f.size()) return FormulaProblem{FormulaProblem::Kind::UnclosedQuote, start, c};
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      open.emplace_back(c, i);
    } else if (c == ')' || c == ']' || c == '}') {
      const char want = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (open.empty()) return FormulaProblem{FormulaProblem::Kind::Unopened, i, c};
      if (open.back().first != want) return FormulaProblem{FormulaProblem::Kind::Mismatched, i, c};
      open.pop_back();
    }
  }
  // The innermost bracket still open is reported: "([" names the "[" at offset 1, not the "(" at
  // 0.
  if (!open.empty())
    return FormulaProblem{FormulaProblem::Kind::Unclosed, open.back().second, open.back().first};
  return std::nullopt;
}

// Walks the text once, and each pass uses up at least one byte, so the loop ends on malformed
// formulas too. Blanks give no token. "a.atk * 4" becomes Battler, Operator, Identifier, Operator,
// Number.
std::vector<FormulaToken> formulaTokens(std::string_view f) {
  using K = FormulaToken::Kind;
  std::vector<FormulaToken> out;
  auto word = [](char c) {
    // Bytes from 0x80 up count as word characters, so the bytes of a UTF-8 letter stay together in
    // one token.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    const size_t start = i;
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      // A string without its closing quote runs to the end of the text. The bound on the escape
      // step keeps i from passing the end, which would make the token longer than the formula.
      for (++i; i < f.size() && f[i] != c; ++i)
        if (f[i] == '\\' && i + 1 < f.size()) ++i;
      if (i < f.size()) ++i;
      out.push_back({K::String, start, i - start});
    } else if (c >= '0' && c <= '9') {
      // A dot belongs to the number only when a digit follows: "1.5" is one token, but "2.abs" is
      // a number, an operator and an identifier.
      while (i < f.size() &&
             (word(f[i]) || (f[i] == '.' && i + 1 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '9')))
        ++i;
      out.push_back({K::Number, start, i - start});
    } else if (word(c)) {
      while (i < f.size() && (word(f[i]) || f[i] == '?' || f[i] == '!')) ++i;
      const std::string_view w = f.substr(start, i - start);
      K kind = K::Identifier;
      if (std::find(std::begin(kKeywords), std::end(kKeywords), w) != std::end(kKeywords))
        kind = K::Keyword;
      else if (w == "a" || w == "b" || w == "v")
        kind = K::Battler;
      out.push_back({kind, start, i - start});
    } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') {
      ++i;
      out.push_back({K::Bracket, start, 1});
    } else {
      while (i < f.size() && std::string_view("+-*/%<>=!&|^~?:,.").find(f[i]) != std::string_view::npos) ++i;
      // A character that fits no class, such as "$", becomes an operator of one byte; without this
      // step the outer loop would never move on.
      if (i == start) ++i;
      out.push_back({K::Operator, start, i - start});
    }
  }
  return out;
}

// ---------------------------------------------------------------- parameters

ParamRange paramRange(bool equipment, bool classCurve, size_t param) {
  if (equipment) return param < 2 ? ParamRange{-9999, 9999} : ParamRange{-999, 999};
  if (param == 0) return classCurve ? ParamRange{1, 9999} : ParamRange{1, 999999};
  if (param == 1) return {0, 9999};
  return {1, 999};
}

std::array<int64_t, kParamCount> paramsOf(const Json& params) {
  std::array<int64_t, kParamCount> out{};
  if (!params.is_array()) return out;
  for (size_t i = 0; i < kParamCount && i < params.size(); ++i) out[i] = integerOf(params[i]).value_or(0);
  return out;
}

// A longer list keeps its extra entries and a shorter one is filled with zeros to eight. An index
// beyond the resulting list changes nothing.
Json withParam(const Json& params, size_t index, int64_t value) {
  Json out = params.is_array() ? params : Json::array();
  while (out.size() < kParamCount) out.push_back(0);
  if (index < out.size()) out[index] = value;
  return out;
}

// The param check is needed because cells lie in one run: with x = 8, param 8 of level 0 would
// otherwise read param 0 of level 1. Param 2 of level 10 is cell 82.
int64_t ParamTable::at(size_t param, size_t level) const {
  if (x <= 0 || param >= static_cast<size_t>(x)) return 0;
  const size_t k = level * static_cast<size_t>(x) + param;
  return k < cells.size() ? cells[k] : 0;
}

// On return the cells number exactly x * y, whatever the data holds; withParamCells indexes them
// without checks on the strength of that.
ParamTable readParamTable(const Json& table) {
  ParamTable t;
  if (!table.is_object()) return t;
  auto dim = [&](const char* key) -> int64_t {
    auto it = table.find(key);
    if (it == table.end()) return 0;
    // The cap bounds the allocation below to 1024 * 1024 cells, whatever sizes the document
    // states.
    return std::clamp<int64_t>(integerOf(*it).value_or(0), 0, 1024);
  };
  t.x = dim("x");
  t.y = dim("y");
  const size_t total = static_cast<size_t>(t.x * t.y);
  auto data = table.find("data");
  if (data == table.end() || !data->is_array()) {
    t.cells.assign(total, 0);
    return t;
  }
  t.cells.reserve(total);
  // Cells run on from row to row, as pack reads them.
  for (const Json& row : *data) {
    if (!row.is_string()) continue;
    for (std::string_view p : pieces(row.get_ref<const std::string&>())) {
      if (t.cells.size() >= total) break;
      t.cells.push_back(static_cast<int16_t>(hexCell(p)));
    }
  }
  t.cells.resize(total, 0);
  return t;
}

// Reads the table into cells, copies them to a grid of the final size, applies the changes, then
// writes the rows. Other keys of the table object stay as they were.
Json withParamCells(const Json& table, const std::vector<CellChange>& changes) {
  ParamTable t = readParamTable(table);
  const int64_t x = std::max<int64_t>(t.x, static_cast<int64_t>(kParamCount));
  const int64_t y = std::max<int64_t>(t.y, static_cast<int64_t>(kLevelRows));
  const bool resized = x != t.x || y != t.y;
  std::vector<int16_t> cells(static_cast<size_t>(x * y), 0);
  // Copied by level and parameter rather than as one block, since a wider row shifts the cells:
  // going from x = 4 to 8, param 1 of level 2 moves from cell 9 to cell 17.
  for (int64_t l = 0; l < t.y; ++l)
    for (int64_t p = 0; p < t.x; ++p)
      cells[static_cast<size_t>(l * x + p)] = t.cells[static_cast<size_t>(l * t.x + p)];
  std::vector<bool> touched(static_cast<size_t>(y), false);
  for (const CellChange& c : changes) {
    // A change outside the grid is dropped; it does not make the table grow.
    if (c.param >= static_cast<size_t>(x) || c.level >= static_cast<size_t>(y)) continue;
    // Clamped rather than wrapped: 40000 is stored as 32767, not as a negative number.
    cells[c.level * static_cast<size_t>(x) + c.param] =
        static_cast<int16_t>(std::clamp<int64_t>(c.value, INT16_MIN, INT16_MAX));
    touched[c.level] = true;
  }
  // Rows of exactly one level each keep their text unless touched; any other
  // layout (hand-written) is written anew, one level a row.
  const Json* oldRows = table.is_object() && table.contains("data") ? &table["data"] : nullptr;
  // Old row l may stand in for level l only if row count and pieces per row match the grid
  // exactly. One row of another length shifts the cells after it, so a single misfit gives up
  // reuse for the whole table.
  bool rowWise = !resized && oldRows && oldRows->is_array() && oldRows->size() == static_cast<size_t>(y);
  for (size_t r = 0; rowWise && r < oldRows->size(); ++r)
    rowWise = (*oldRows)[r].is_string() &&
              pieces((*oldRows)[r].get_ref<const std::string&>()).size() == static_cast<size_t>(x);
  Json rows = Json::array();
  for (int64_t l = 0; l < y; ++l) {
    if (rowWise && !touched[static_cast<size_t>(l)])
      rows.push_back((*oldRows)[static_cast<size_t>(l)]);
    else
      rows.push_back(rowText(cells, static_cast<size_t>(l * x), static_cast<size_t>(x)));
  }
  Json out = table.is_object() ? table : Json::object();
  out["x"] = x;
  out["y"] = y;
  if (!out.contains("z") || !integerOf(out["z"]) || integerOf(out["z"]).value_or(0) != 1) out["z"] = 1;
  out["data"] = std::move(rows);
  return out;
}

// The exponent 2^(growth/10) runs from 0.5 to 2, and both end values come out exactly. From 100 to
// 500, level 50 lies halfway (t = 0.5): growth 10 gives 200, 0 gives 300 and -10 gives 383.
// Element 0 is level 1.
std::vector<int64_t> generateCurve(int64_t level1, int64_t level99, int growth) {
  std::vector<int64_t> out;
  out.reserve(99);
  const double power = std::pow(2.0, std::clamp(growth, -10, 10) / 10.0);
  for (int level = 1; level <= 99; ++level) {
    const double t = static_cast<double>(level - 1) / 98.0;
    const double v = static_cast<double>(level1) + static_cast<double>(level99 - level1) * std::pow(t, power);
    out.push_back(std::llround(v));
  }
  return out;
}

// ---------------------------------------------------------------- EXP

std::array<int64_t, 4> expParamsOf(const Json& list) {
  // Each place keeps its own default when its entry is missing or not a usable number.
  std::array<int64_t, 4> out{30, 20, 30, 30};
  if (!list.is_array()) return out;
  for (size_t i = 0; i < 4 && i < list.size(); ++i)
    if (auto v = integerOf(list[i])) out[i] = *v;
  return out;
}

// Missing places are filled with their defaults, not zeros: setting index 2 of [40] to 25 gives
// [40, 20, 25, 30].
Json withExpParam(const Json& list, size_t index, int64_t value) {
  Json out = list.is_array() ? list : Json::array();
  const auto now = expParamsOf(list);
  while (out.size() < 4) out.push_back(now[out.size()]);
  if (index < out.size()) out[index] = value;
  return out;
}

ExpRange expParamRange(size_t index) {
  if (index == 0) return {10, 90};
  if (index == 1) return {0, 40};
  return {10, 50};
}

// With the defaults 30, 20, 30, 30, level 2 gives 30 * 1 * 2 * 3 / (6 + 4/50/30), about 29.99,
// plus 1 * 20, which rounds to 50.
int64_t expForLevel(const std::array<int64_t, 4>& p, int64_t level) {
  if (level <= 1) return 0;
  const double lv = static_cast<double>(level);
  const double basis = static_cast<double>(p[0]), extra = static_cast<double>(p[1]);
  const double accA = static_cast<double>(p[2]), accB = static_cast<double>(p[3]);
  const double v = basis * std::pow(lv - 1, 0.9 + accA / 250) * lv * (lv + 1) / (6 + lv * lv / 50 / accB) +
                   (lv - 1) * extra;
  // llround has no defined result for infinity, NaN or values beyond its range, so those are
  // turned into 0 first.
  if (!std::isfinite(v) || std::fabs(v) > 9e18) return 0;
  return std::llround(v);
}

}  // namespace tavrel::ui::database
