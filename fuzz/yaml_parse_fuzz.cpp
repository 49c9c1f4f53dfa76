// libFuzzer entry for the YAML reader: any input must either fail cleanly or
// give a value that writes out and reads back to an equal value, and the fast
// block reader must never read a text differently from libyaml.
//
// Built only with clang and TAVREL_FUZZ; tests/convert/yaml_roundtrip_test.cpp
// runs the same entry over a deterministic corpus of mutated inputs (it renames
// the entry through YAML_FUZZ_ENTRY before including this file).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "yaml/emitter.h"
#include "yaml/parser.h"

#ifndef YAML_FUZZ_ENTRY
#define YAML_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int YAML_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  using namespace tavrel::yaml;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parseYaml(text);
  auto slow = parseYaml(text, YamlReader::Libyaml);
  if (parsed.ok() != slow.ok() || (parsed.ok() && !(*parsed == *slow)) ||
      (!parsed.ok() && parsed.error() != slow.error())) {
    std::fprintf(stderr, "the fast reader and libyaml disagree on:\n%.*s\n", static_cast<int>(size),
                 reinterpret_cast<const char*>(data));
    std::abort();
  }
  if (!parsed.ok()) {
    if (parsed.error().empty()) std::abort();  // every failure says why
    return 0;
  }
  auto emitted = emitYaml(*parsed);
  if (!emitted.ok()) {
    std::fprintf(stderr, "cannot write a parsed value: %s\n", emitted.error().c_str());
    std::abort();
  }
  auto again = parseYaml(*emitted);
  if (!again.ok() || !(*again == *parsed)) {
    std::fprintf(stderr, "written text does not read back:\n%s\n", emitted->c_str());
    std::abort();
  }
  return 0;
}
