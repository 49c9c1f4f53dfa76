#pragma once
// The translation catalogue of one language, without Qt: nested JSON objects are
// flattened into dotted keys ("header.saveButton", "assetPicker.types.bgm"), and
// texts are looked up with `{{name}}` interpolation, one/other plurals and the
// fallback chain current language → English → caller's default → key.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::ui {

class Catalogue {
 public:
  Catalogue() = default;

  // Parses one catalogue file. Every leaf must be a string; anything else (a number,
  // an array, a null) is reported with its dotted key, as is a top level that is not
  // an object or malformed JSON.
  static Result<Catalogue> fromJson(std::string_view text);

  // nullptr when the key is absent.
  const std::string* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const { return texts_.size(); }
  const std::map<std::string, std::string, std::less<>>& texts() const { return texts_; }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};

// The `{{name}}` placeholder names of a text (spaces inside the braces are ignored).
std::set<std::string> placeholderNames(std::string_view text);

using TextVariables = std::map<std::string, std::string, std::less<>>;

// Replaces every `{{name}}` whose name is in `variables` by its value, in one pass:
// inserted values are never searched for placeholders again. Placeholders without a
// value stay as written, so a missing argument shows instead of vanishing.
std::string interpolate(std::string_view text, const TextVariables& variables);

// "Cmd" on macOS, "Ctrl" elsewhere; decided from a platform name.
std::string modifierNameFor(std::string_view platformName);

struct LookupRequest {
  std::string_view key;
  TextVariables variables;      // `mod` is added when absent
  std::optional<double> count;  // selects key_one / key_other when those exist
  std::optional<std::string> defaultText;
};

// Resolves a key against the current language and English:
//   1. the current catalogue (plural form first when a count is given),
//   2. the English catalogue likewise,
//   3. the caller's default text,
//   4. the key itself.
// The result is interpolated with the variables plus `mod` and, when given, `count`.
// `current` may be null (English only).
std::string lookup(const Catalogue* current, const Catalogue& english, const LookupRequest& request,
                   std::string_view modifierName);

// The key a catalogue resolves a plural request to, or nullopt when none of the
// candidate keys (key_one for a count of 1, key_other, the bare key) exists in it.
std::optional<std::string> resolveKey(const Catalogue& catalogue, std::string_view key,
                                      std::optional<double> count);

}  // namespace tavrel::ui
