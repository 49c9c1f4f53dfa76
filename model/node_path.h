#pragma once
// A node named by the way down to it from the document's root: mapping keys and
// sequence positions. Edits name nodes this way and never by pointer: putting a
// rebuilt node in place may swap the node objects underneath.

#include <cstddef>
#include <string>
#include <vector>

#include "yaml/document.h"

namespace tavrel::model {

struct PathStep {
  enum class Kind { Key, Index };
  Kind kind = Kind::Key;
  std::string key;   // Key: the key's text (an integer key 5 is found by "5")
  size_t index = 0;  // Index: position in a sequence

  static PathStep byKey(std::string key) { return {Kind::Key, std::move(key), 0}; }
  static PathStep at(size_t index) { return {Kind::Index, {}, index}; }
  friend bool operator==(const PathStep&, const PathStep&) = default;
};

using NodePath = std::vector<PathStep>;

// The node at `path`, or nullptr when a step does not lead anywhere. The empty
// path names the root.
yaml::YamlNode* resolve(yaml::YamlDocument& document, const NodePath& path);

// Readable form for messages: "events/5/pages/0".
std::string pathText(const NodePath& path);

}  // namespace tavrel::model
