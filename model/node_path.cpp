/*
 * Walks a path down a document one step at a time, and writes a path as text.
 */
#include "model/node_path.h"

namespace tavrel::model {

using yaml::YamlNode;

YamlNode* resolve(yaml::YamlDocument& document, const NodePath& path) {
  YamlNode* node = document.root();
  for (const PathStep& step : path) {
    if (!node) return nullptr;
    if (step.kind == PathStep::Kind::Key) {
      // A step of the wrong kind for its node gives null, which the check at the top of the loop
      // or the final return passes on.
      node = node->isMapping() ? node->get(step.key) : nullptr;
    } else {
      node = node->isSequence() && step.index < node->size() ? node->item(step.index) : nullptr;
    }
  }
  return node;
}

std::string pathText(const NodePath& path) {
  std::string out;
  for (const PathStep& step : path) {
    if (!out.empty()) out += '/';
    out += step.kind == PathStep::Kind::Key ? step.key : std::to_string(step.index);
  }
  return out.empty() ? "(root)" : out;
}

}  // namespace tavrel::model
