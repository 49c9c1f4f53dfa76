#pragma once
// An edit: what one user action changes, in one or more files, applied and
// undone as one step of the project's history.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/node_path.h"
#include "yaml/document.h"

namespace tavrel::model {

// One change to one document.
struct Change {
  enum class Kind {
    Replace,  // the node at `path` becomes `node` (reconciled: what stays equal keeps its text)
    Insert,   // `node` goes into the container at `path` at `index` (a mapping also needs `key`)
    Remove,   // the item or entry at `index` of the container at `path` goes
    // Whole files. A created file is new to the project, with `node` as its
    // root, and is written by the save; a deleted one is gone from the
    // project at once and from the disk at the save. Undo brings either back.
    CreateFile,
    DeleteFile,
  };
  Kind kind = Kind::Replace;
  std::string file;  // relative path of the document, e.g. "YAML/System.yaml"
  NodePath path;
  size_t index = 0;
  std::unique_ptr<yaml::YamlNode> node;
  std::unique_ptr<yaml::YamlNode> key;
  std::string text;  // CreateFile without a node: the file's text, kept as written

  static Change replace(std::string file, NodePath path, std::unique_ptr<yaml::YamlNode> node);
  static Change insert(std::string file, NodePath container, size_t index,
                       std::unique_ptr<yaml::YamlNode> node);
  static Change insertEntry(std::string file, NodePath container, size_t index,
                            std::unique_ptr<yaml::YamlNode> key, std::unique_ptr<yaml::YamlNode> value);
  static Change remove(std::string file, NodePath container, size_t index);
  static Change createFile(std::string file, std::unique_ptr<yaml::YamlNode> root);
  static Change createFile(std::string file, std::string text);
  static Change deleteFile(std::string file);
};

struct Edit {
  std::string label;  // for the Undo and Redo menu entries
  std::vector<Change> changes;
  // Edits with the same non-empty key that follow each other directly (the
  // letters of one word typed into a field) become one step, when each is a
  // single Replace of the same node.
  std::string mergeKey;
  // Whoever applies the edit may mark it, to know it again when it is undone
  // or redone (undoTag, redoTag). 0: no mark.
  uint64_t tag = 0;
  // A bounded history within the one history: when more than `groupLimit`
  // steps of `group` are kept, the oldest of them is forgotten, with every
  // older step that touched one of its files (they could not be undone
  // without it).
  std::string group;
  size_t groupLimit = 0;
};

}  // namespace tavrel::model
