/*
 * Loads interface texts from nested JSON into a flat map with dotted keys, and produces the final
 * text for a key. A lookup picks the plural form of the key, tries the current catalogue before
 * the English one, then the request's default text, and fills the {{name}} placeholders. Bad JSON
 * fails the load as a whole, while a missing key or variable stays visible in the result.
 */
#include "ui/shell/model/catalogue.h"

#include <nlohmann/json.hpp>

namespace tavrel::ui {

namespace {

// The result is a view into the caller's text, so it must not outlive it.
std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Completes the "is ..., expected text" message of flatten, which handles objects and strings
// itself before calling this.
const char* kindName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "a number";
    default:
      return "not text";
  }
}

// Walks one object level; returns the first offending key's message, or empty.
std::string flatten(const nlohmann::json& object, const std::string& prefix,
                    std::map<std::string, std::string, std::less<>>& out) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
    // A point inside a name would make {"a.b": ...} and {"a": {"b": ...}} share the key "a.b";
    // refusing it keeps each joined key tied to one path.
    if (it.key().empty() || it.key().find('.') != std::string::npos)
      return "Catalogue key \"" + key + "\" has an empty name or contains a point";
    if (it->is_object()) {
      std::string error = flatten(*it, key, out);
      if (!error.empty()) return error;
    } else if (it->is_string()) {
      out.insert_or_assign(std::move(key), it->get<std::string>());
    } else {
      return "Catalogue entry \"" + key + "\" is " + kindName(*it) + ", expected text";
    }
  }
  return {};
}

// Integer-valued counts print without a decimal part ("3", not "3.000000").
std::string formatCount(double count) {
  if (count == static_cast<double>(static_cast<long long>(count)) && count > -1e15 && count < 1e15)
    return std::to_string(static_cast<long long>(count));
  // The JSON writer gives fractions in short form: 2.5 prints as "2.5", where std::to_string would
  // give "2.500000".
  nlohmann::json number = count;
  return number.dump();
}

}  // namespace

Result<Catalogue> Catalogue::fromJson(std::string_view text) {
  // The last argument turns exceptions off, so a syntax error arrives as a discarded value.
  nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) return fail("Catalogue is not valid JSON");
  if (!root.is_object()) return fail("Catalogue must be a JSON object of namespaces");
  Catalogue catalogue;
  // On an error the entries gathered so far are dropped with the local catalogue; callers never
  // get a partial one.
  std::string error = flatten(root, "", catalogue.texts_);
  if (!error.empty()) return fail(std::move(error));
  return catalogue;
}

const std::string* Catalogue::find(std::string_view key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? nullptr : &it->second;
}

std::set<std::string> placeholderNames(std::string_view text) {
  std::set<std::string> names;
  std::size_t pos = 0;
  while ((pos = text.find("{{", pos)) != std::string_view::npos) {
    std::size_t end = text.find("}}", pos + 2);
    // An unclosed "{{" ends the scan, as in interpolate, so both agree on what counts as a
    // placeholder.
    if (end == std::string_view::npos) break;
    std::string_view name = trimSpaces(text.substr(pos + 2, end - pos - 2));
    if (!name.empty()) names.emplace(name);
    pos = end + 2;
  }
  return names;
}

// Copies the text in one pass, so a value that itself contains "{{...}}" is inserted as it is and
// not expanded again. With n = "3", "{{ n }} files" becomes "3 files"; an unknown name keeps its
// braces and spacing.
std::string interpolate(std::string_view text, const TextVariables& variables) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    std::string_view name = trimSpaces(text.substr(open + 2, close - open - 2));
    auto it = variables.find(name);
    if (it != variables.end())
      out.append(it->second);
    else
      out.append(text.substr(open, close + 2 - open));
    pos = close + 2;
  }
  // The tail after the last placeholder, or everything from an unclosed "{{" on.
  out.append(text.substr(pos));
  return out;
}

std::string modifierNameFor(std::string_view platform) {
  // Case-sensitive substring match: "MacIntel" gives Cmd, "Win32" gives Ctrl.
  for (std::string_view mark : {"mac", "Mac", "iPhone", "iPod", "iPad", "darwin", "Darwin"})
    if (platform.find(mark) != std::string_view::npos) return "Cmd";
  return "Ctrl";
}

std::optional<std::string> resolveKey(const Catalogue& catalogue, std::string_view key,
                                      std::optional<double> count) {
  std::string base(key);
  if (count) {
    // Exactly 1 prefers "_one"; other counts, 0 and 1.5 included, go straight to "_other", as does
    // 1 when "_one" is absent. The plain key is the last resort.
    if (*count == 1.0 && catalogue.contains(base + "_one")) return base + "_one";
    if (catalogue.contains(base + "_other")) return base + "_other";
  }
  if (catalogue.contains(base)) return base;
  return std::nullopt;
}

std::string lookup(const Catalogue* current, const Catalogue& english, const LookupRequest& request,
                   std::string_view modifierName) {
  const std::string* text = nullptr;
  // All plural forms are tried in one catalogue before the next, so a plain key in the current
  // language wins over an English "_one". A null current catalogue is skipped.
  for (const Catalogue* catalogue : {current, &english}) {
    if (!catalogue) continue;
    if (auto resolved = resolveKey(*catalogue, request.key, request.count)) {
      text = catalogue->find(*resolved);
      break;
    }
  }
  std::string_view source;
  if (text)
    source = *text;
  else if (request.defaultText)
    source = *request.defaultText;
  else
    return std::string(request.key);

  TextVariables variables = request.variables;
  // try_emplace keeps a "mod" or "count" the caller supplied; these are only defaults.
  variables.try_emplace("mod", std::string(modifierName));
  if (request.count) variables.try_emplace("count", formatCount(*request.count));
  return interpolate(source, variables);
}

}  // namespace tavrel::ui
