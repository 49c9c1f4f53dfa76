/*
 * Loads one project YAML file by reading, parsing and converting it to plain JSON; the first step
 * that fails ends the call with an error naming the path.
 */
#include "cli/project_yaml.h"

#include "core/file_service.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::cli {

Result<nlohmann::ordered_json> readPlainYaml(const std::filesystem::path& root, const std::string& path) {
  auto text = core::readProjectFile(root, path);
  if (!text) return fail("Cannot read " + path + ": " + text.error());
  auto document = yaml::YamlDocument::parse(std::move(*text));
  if (!document) return fail("Cannot read " + path + ": " + document.error());
  bool tooLarge = false;
  nlohmann::ordered_json plain = yaml::toPlain(*document, &tooLarge);
  // The flag must be tested before plain is returned.
  if (tooLarge) return fail("Cannot read " + path + ": its aliases expand beyond a sane size");
  return plain;
}

}  // namespace tavrel::cli
