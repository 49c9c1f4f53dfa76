// libFuzzer entry for the window's YAML document reader: any input must either
// fail cleanly or give a document that writes back byte for byte unedited,
// reads the same with the fast reader and with libyaml, and converts to plain
// values within the alias budget. An edit must leave text that reads again.
//
// Built only with clang and TAVREL_FUZZ.
// Run: build/bin/yaml_document_fuzz CORPUS_DIR (seed it with unpacked YAML files).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "yaml/document.h"
#include "yaml/plain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel::yaml;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto doc = YamlDocument::parse(text);
  auto slow = YamlDocument::parse(text, YamlReader::Libyaml);
  if (doc.ok() != slow.ok()) {
    std::fprintf(stderr, "the fast reader and libyaml disagree on whether the text reads\n");
    std::abort();
  }
  if (!doc.ok()) return 0;
  if (doc->serialize() != text) {
    std::fprintf(stderr, "an unedited document does not write back byte for byte\n");
    std::abort();
  }
  bool tooLarge = false;
  const auto plain = toPlain(*doc, &tooLarge);
  bool slowTooLarge = false;
  if (!tooLarge && plain != toPlain(*slow, &slowTooLarge)) {
    std::fprintf(stderr, "the two readers give different plain values\n");
    std::abort();
  }
  // Rebuild the root from its plain values: what is written must read again.
  if (!tooLarge && doc->root()) {
    doc->setRoot(fromPlain(plain));
    const std::string edited = doc->serialize();
    if (!YamlDocument::parse(edited).ok()) {
      std::fprintf(stderr, "an edited document does not read again:\n%s\n", edited.c_str());
      std::abort();
    }
  }
  return 0;
}
