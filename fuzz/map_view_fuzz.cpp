// libFuzzer entry for what a map view reads from outside: a map's YAML text is
// parsed, its tile table decoded and the map drawn offscreen, as `tavrel
// render` and the canvas do. Any input must end in a clean refusal or a
// picture; a crash, a hang or an allocation beyond the fuzzer's limit is a
// fault.
//
// Built only with clang and TAVREL_FUZZ; tests/ui/maps/map_view_fuzz_test.cpp
// runs the same entry over the fixtures' maps and hand-made hostile ones (it
// renames the entry through MAP_VIEW_FUZZ_ENTRY before including this file).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/maps/render/map_export.h"
#include "yaml/document.h"
#include "yaml/plain.h"

#ifndef MAP_VIEW_FUZZ_ENTRY
#define MAP_VIEW_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int MAP_VIEW_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  using namespace tavrel;
  auto document = yaml::YamlDocument::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (!document) {
    if (document.error().empty()) std::abort();  // every failure says why
    return 0;
  }
  bool tooLarge = false;
  ui::maps::MapExportInput input;
  input.map = yaml::toPlain(*document, &tooLarge);
  if (tooLarge) return 0;
  // The smallest zoom keeps a run short; every engine reads the map its way.
  input.zoom = 0.25;
  input.readBase64 = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  for (rpg::Engine engine : {rpg::Engine::Xp, rpg::Engine::Vx, rpg::Engine::VxAce}) {
    input.engine = engine;
    auto png = ui::maps::renderMapPng(input);
    if (!png.ok() && png.error().empty()) std::abort();
    if (png.ok() && png->size() < 8) std::abort();
  }
  return 0;
}
