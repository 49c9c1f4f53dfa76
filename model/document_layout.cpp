/*
 * Chooses by file name how a document is folded when it is written, and serializes it with that
 * choice or with the default options.
 */
#include "model/document_layout.h"

namespace tavrel::model {

using yaml::YamlDocument;
using yaml::YamlEmitOptions;

namespace {

std::string baseName(std::string_view path) {
  // Both kinds of slash end a folder name.
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

YamlEmitOptions emitOptionsForFile(std::string_view fileName) {
  std::string name = baseName(fileName);
  if (name == "MapInfos.yaml") return YamlEmitOptions::unlimited();
  // "Map" and ".yaml" take 8 characters, so a longer name has at least one between them.
  // Map001.yaml passes, while MapTree.yaml fails the digit test and gets the defaults.
  if (name.size() > 8 && name.compare(0, 3, "Map") == 0 && name.compare(name.size() - 5, 5, ".yaml") == 0) {
    bool digits = true;
    for (size_t i = 3; i < name.size() - 5; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
    if (digits) return YamlEmitOptions::unlimited();
  }
  return {};
}

std::string serializeDocument(const YamlDocument& document) {
  return document.serialize(YamlEmitOptions{});
}

std::string serializeDocument(const YamlDocument& document, std::string_view fileName) {
  return document.serialize(emitOptionsForFile(fileName));
}

}  // namespace tavrel::model
