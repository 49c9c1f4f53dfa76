#include "ui/shell/model/shell_project_data.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

namespace tavrel::ui::shell {
namespace {

struct Parser {
  yaml_parser_t parser;
  yaml_event_t event;
  bool hasEvent = false;
  explicit Parser(std::string_view text) {
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~Parser() {
    if (hasEvent) yaml_event_delete(&event);
    yaml_parser_delete(&parser);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Advances to the next event; false with `error` set on a parse error.
  bool next(std::string& error) {
    if (hasEvent) {
      yaml_event_delete(&event);
      hasEvent = false;
    }
    if (!yaml_parser_parse(&parser, &event)) {
      error = parser.problem ? parser.problem : "invalid YAML";
      error += " at line " + std::to_string(parser.problem_mark.line + 1);
      return false;
    }
    hasEvent = true;
    return true;
  }
};

bool isPlain(const yaml_event_t& e) {
  return e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
}

Json resolvePlain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  {
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    if (!digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      if (negative) {
        long long v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return v;
      } else {
        unsigned long long v = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
          if (v <= static_cast<unsigned long long>(INT64_MAX)) return static_cast<long long>(v);
          return v;
        }
      }
    }
  }
  if (s == ".inf" || s == ".Inf" || s == "+.inf") return HUGE_VAL;
  if (s == "-.inf" || s == "-.Inf") return -HUGE_VAL;
  if (s == ".nan" || s == ".NaN") return NAN;
  {
    const bool looksNumeric = std::all_of(s.begin(), s.end(), [](char c) {
      return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    if (looksNumeric && s.find_first_of("0123456789") != std::string_view::npos) {
      double d = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), d);
      if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return d;
    }
  }
  return std::string(s);
}

std::string keyText(const Json& key) {
  return key.is_string() ? key.get<std::string>() : key.dump();
}

class Builder {
 public:
  explicit Builder(Parser& p) : p_(p) {}

  // Builds the node whose first event is current.
  bool node(Json& out, std::string& error, int depth = 0) {
    if (depth > 512) {
      error = "YAML nested too deeply";
      return false;
    }
    const yaml_event_t& e = p_.event;
    std::string anchor;
    switch (e.type) {
      case YAML_ALIAS_EVENT: {
        auto it = anchors_.find(reinterpret_cast<const char*>(e.data.alias.anchor));
        if (it == anchors_.end()) {
          error = "unknown alias";
          return false;
        }
        out = it->second;
        return true;
      }
      case YAML_SCALAR_EVENT: {
        if (e.data.scalar.anchor) anchor = reinterpret_cast<const char*>(e.data.scalar.anchor);
        std::string_view value(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        out = isPlain(e) ? resolvePlain(value) : Json(std::string(value));
        break;
      }
      case YAML_SEQUENCE_START_EVENT: {
        if (e.data.sequence_start.anchor)
          anchor = reinterpret_cast<const char*>(e.data.sequence_start.anchor);
        out = Json::array();
        for (;;) {
          if (!p_.next(error)) return false;
          if (p_.event.type == YAML_SEQUENCE_END_EVENT) break;
          Json item;
          if (!node(item, error, depth + 1)) return false;
          out.push_back(std::move(item));
        }
        break;
      }
      case YAML_MAPPING_START_EVENT: {
        if (e.data.mapping_start.anchor) anchor = reinterpret_cast<const char*>(e.data.mapping_start.anchor);
        out = Json::object();
        for (;;) {
          if (!p_.next(error)) return false;
          if (p_.event.type == YAML_MAPPING_END_EVENT) break;
          Json key;
          if (!node(key, error, depth + 1)) return false;
          if (!p_.next(error)) return false;
          Json value;
          if (!node(value, error, depth + 1)) return false;
          out[keyText(key)] = std::move(value);
        }
        break;
      }
      default:
        error = "unexpected YAML event";
        return false;
    }
    if (!anchor.empty()) anchors_[anchor] = out;
    return true;
  }

 private:
  Parser& p_;
  std::map<std::string, Json> anchors_;
};

}  // namespace

Result<Json> yamlToJson(std::string_view text) {
  Parser p(text);
  std::string error;
  Json doc = nullptr;
  bool haveDoc = false;
  for (;;) {
    if (!p.next(error)) return fail(error);
    const auto type = p.event.type;
    if (type == YAML_STREAM_END_EVENT) break;
    if (type == YAML_STREAM_START_EVENT || type == YAML_DOCUMENT_END_EVENT) continue;
    if (type == YAML_DOCUMENT_START_EVENT) {
      if (haveDoc) break;  // only the first document counts
      if (!p.next(error)) return fail(error);
      Builder b(p);
      if (!b.node(doc, error)) return fail(error);
      haveDoc = true;
      continue;
    }
    return fail("unexpected YAML event");
  }
  return doc;
}

Result<int> countListEntries(std::string_view text) {
  // Walks the events without building values: list files can be large.
  Parser p(text);
  std::string error;
  int depth = 0;
  int count = 0;
  bool sawTop = false;
  for (;;) {
    if (!p.next(error)) return fail(error);
    const yaml_event_t& e = p.event;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        if (!sawTop) return fail("not a list of entries");
        return count;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (depth == 0) {
          if (e.type != YAML_SEQUENCE_START_EVENT) return fail("not a list of entries");
          sawTop = true;
        } else if (depth == 1) {
          ++count;
        }
        ++depth;
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        --depth;
        if (depth == 0) return count;  // the first document's list is the file's
        break;
      case YAML_SCALAR_EVENT:
        if (depth == 0) return fail("not a list of entries");
        if (depth == 1) {
          std::string_view v(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
          const bool null = isPlain(e) && resolvePlain(v).is_null();
          if (!null) ++count;
        }
        break;
      case YAML_ALIAS_EVENT:
        if (depth == 0) return fail("not a list of entries");
        if (depth == 1) ++count;
        break;
      default:
        break;
    }
  }
}

Result<SwitchVariableCounts> countSwitchesAndVariables(std::string_view systemYaml) {
  auto doc = yamlToJson(systemYaml);
  if (!doc) return fail(doc.error());
  if (!doc->is_object()) return fail("System.yaml is not a mapping");
  auto countNames = [&](const char* key) {
    int n = 0;
    auto it = doc->find(key);
    if (it == doc->end() || !it->is_array()) return 0;
    for (const auto& name : *it)
      if (name.is_string() ? !name.get_ref<const std::string&>().empty() : !name.is_null()) ++n;
    return n;
  };
  return SwitchVariableCounts{countNames("switches"), countNames("variables")};
}

std::vector<std::string> mapFilesFrom(const std::vector<std::string>& yamlFiles) {
  std::vector<std::string> out;
  for (const auto& name : yamlFiles)
    if (name.rfind("Map", 0) == 0 && name != "MapInfos.yaml") out.push_back(name);
  return out;
}

int nonEmptyScripts(const Json& scriptList) {
  int n = 0;
  if (!scriptList.is_array()) return 0;
  for (const auto& s : scriptList) {
    if (!s.is_object()) continue;
    auto it = s.find("is_empty");
    if (it != s.end() && it->is_boolean() && !it->get<bool>()) ++n;
  }
  return n;
}

std::string detectEngineFromYaml(const std::vector<std::string>& yamlFiles,
                                 const std::optional<std::string>& systemYaml) {
  auto listed = [&](std::string_view name) {
    return std::find(yamlFiles.begin(), yamlFiles.end(), name) != yamlFiles.end();
  };
  const bool tilesets = listed("Tilesets.yaml");
  if (listed("System.yaml")) {
    if (!systemYaml) return "vx";  // the read failed
    const std::string& text = *systemYaml;
    if (text.find("words:") != std::string::npos || text.find("magic_number:") != std::string::npos)
      return "xp";
    if (text.find("terms:") != std::string::npos || tilesets) return "vxace";
    return "vx";
  }
  return tilesets ? "vxace" : "vx";
}

SectionCounts mergeCounts(const SectionCounts& old, SectionCounts fresh) {
  auto scripts = old.find("Scripts");
  if (scripts != old.end() && !fresh.count("Scripts")) fresh["Scripts"] = scripts->second;
  return fresh;
}

}  // namespace tavrel::ui::shell
