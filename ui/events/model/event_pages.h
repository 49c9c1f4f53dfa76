#pragma once
// The rules of the event editor, on plain values: the copy it works on, the
// page it opens on, the default page of each engine, what deleting a page
// leaves shown, and the graphic every saved page carries.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "rpg/schema.h"

namespace tavrel::ui::events {

using Json = nlohmann::ordered_json;

// A new or reset page as the engine's editor makes it: the engine's page
// fields (XP's always_on_top, the others' priority_type, same as the
// characters), graphic pattern 1, the single end command.
Json defaultPage(rpg::Engine engine);

// The copy the editor works on: no common_event_id, and `width`/`height`
// (1..20) from the event's fields, markers or name when it has no size fields.
Json editorCopy(const Json& event);

// The page shown first: `asked` when the event has it, else page 0.
int initialPage(const Json& event, int asked);

// The page shown after deleting page `removed` while `shown` was shown: the
// one before a deleted shown page (0 when it was the first), and a later
// page keeps showing at its new index.
int shownAfterDelete(int shown, int removed);

// Every page's graphic with its fields as written: tile_id 0,
// character_name "", direction 2, pattern 0 where missing, character_index 0
// on engines that have it; present values win.
void completeGraphics(Json& event, rpg::Engine engine);

// How many of the condition's `..._valid` flags are on.
int activeConditions(const Json& condition);

// The name a template of the event starts with: its name, else
// Map<mapId>_EV<id> (EV<id> without a map id).
std::string templateNameFor(const Json& event, int64_t mapId);

}  // namespace tavrel::ui::events
