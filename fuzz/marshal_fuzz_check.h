#pragma once
// The property every input to the Marshal reader must keep, shared by the
// libFuzzer target and the mutation test that runs in the sanitizer build:
// load never crashes or hangs; when it succeeds, what dump writes loads again
// and writes the same bytes again, and what unpack makes of it writes a YAML
// text that both YAML readers read back as the same value (so that whatever
// unpacks also packs).

#include <string>
#include <string_view>

#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "convert/unpack.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"

namespace tavrel::convert::marshal {

// Empty when the input keeps the property, else what went wrong.
inline std::string checkMarshalInput(std::string_view input) {
  auto first = load(input);
  if (!first.ok()) {
    return first.error().empty() ? "load failed without an error text" : std::string();
  }
  std::string written = dump(*first);
  auto second = load(written);
  if (!second.ok()) return "dump wrote bytes that do not load: " + second.error();
  if (dump(*second) != written) return "dump of the reloaded document differs";
  const yaml::YamlValue value = unpackValue(*first, first->root());
  auto text = yaml::emitYaml(value);
  if (!text.ok()) return "the unpacked value does not write: " + text.error();
  for (yaml::YamlReader reader : {yaml::YamlReader::Auto, yaml::YamlReader::Libyaml}) {
    auto back = yaml::parseYaml(*text, reader);
    if (!back.ok()) return "the unpacked text does not read back: " + back.error();
    if (!(*back == value)) return "the unpacked text reads back as another value";
  }
  return {};
}

}  // namespace tavrel::convert::marshal
