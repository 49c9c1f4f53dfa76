#pragma once
// Quick events: the ready-made doors, treasure chests, inns and transfers the
// engines' editors write in one go. Each is the pages that editor writes for
// it, in the engine's own commands: XP moves through 209/509 and waits for
// the route with 210, VX and VX Ace through 205/505 with the route's own wait;
// VX and VX Ace fade the screen with 221/222 where XP tints it black and back
// (and lets a door's transfer fade); XP's Show Text holds its first line
// itself, the others a face and a 401.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "rpg/schema.h"

namespace tavrel::ui::maps {

using Json = nlohmann::ordered_json;

enum class QuickEventKind { Door, Treasure, Inn, Transfer };

// Where a door or a transfer leads; direction 0 keeps the player's.
struct QuickDestination {
  int64_t mapId = 1;
  int x = 0;
  int y = 0;
  int direction = 0;
};

struct QuickEventSpec {
  QuickEventKind kind = QuickEventKind::Door;
  QuickDestination destination;  // door, transfer
  std::string characterName;     // door, chest, inn keeper ("" for none)
  int characterIndex = 0;        // VX, VX Ace sheets of eight
  std::string sound;             // the SE (door, chest, transfer) or the inn's ME; "" plays none
  bool gold = false;             // chest: gold instead of an item
  int64_t itemId = 1;            // chest
  int amount = 1;                // chest: how many items, or how much gold
  int price = 10;                // inn
};

// What the event says, in the language the game is written in.
struct QuickEventTexts {
  std::string obtained;   // chest: "Obtained Potion!"
  std::string innOffer;   // inn: "10G for one night. Would you like to stay?"
  std::string yes, no;    // inn: the two choices
  std::string notEnough;  // inn: "You don't have enough money."
};

// The sounds each engine's own files name for these events ("" when the
// engine's standard files have none of that name).
std::string defaultQuickSound(rpg::Engine engine, QuickEventKind kind);
// The character sheet each engine's editor starts a door or chest with.
std::string defaultQuickCharacter(rpg::Engine engine, QuickEventKind kind);

// The pages of the quick event, complete pages of the engine's shape.
Json quickEventPages(rpg::Engine engine, const QuickEventSpec& spec, const QuickEventTexts& texts);

}  // namespace tavrel::ui::maps
