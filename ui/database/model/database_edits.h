#pragma once
// How a database form's change becomes a step of the project's one history:
// the edit of the changed keys of one entry, with the engine's classes on
// every object it writes, nothing at all for a value already held, and the
// letters of one burst of typing merged into one step.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "model/edit.h"
#include "rpg/schema.h"
#include "yaml/document.h"

namespace tavrel::ui::database {

class DatabaseEdits {
 public:
  // Changes of one burst merge while they follow each other within this time.
  static constexpr int64_t kBurstMs = 800;
  // At most this many database steps stay in the history.
  static constexpr size_t kHistoryLimit = 60;

  DatabaseEdits(std::string file, std::string section, rpg::Engine engine);

  // The edit that sets `fields` on entry `id` at `nowMs`; none when no entry
  // has that id or every key already holds its new value (compared as plain
  // values), which records nothing.
  std::optional<model::Edit> edit(const yaml::YamlDocument& document, int64_t id,
                                  const nlohmann::ordered_json& fields, int64_t nowMs);
  // An undo, a redo or any other step between two changes ends the burst.
  void endBurst() { burst_.reset(); }

  const std::string& file() const { return file_; }

 private:
  void tagValue(yaml::YamlNode& fresh, const yaml::YamlNode* replaced, std::string_view owner,
                const std::string& key) const;

  struct Burst {
    int64_t id;
    std::set<std::string> keys;
    int64_t lastMs;
    uint64_t serial;
  };
  std::string file_;
  std::string section_;
  rpg::Engine engine_;
  std::optional<Burst> burst_;
  uint64_t serial_ = 0;
};

}  // namespace tavrel::ui::database
