#include "ui/maps/model/quick_events.h"

#include <algorithm>
#include <vector>

#include "ui/maps/model/map_events.h"

namespace tavrel::ui::maps {

namespace {

using Commands = std::vector<Json>;

// The move commands these events use; the same numbers on every engine.
enum Move : int {
  kMoveUp = 4,
  kWait = 15,
  kTurnDown = 16,
  kTurnLeft = 17,
  kTurnRight = 18,
  kTurnUp = 19,
  kDirectionFixOn = 35,
  kDirectionFixOff = 36,
  kThroughOn = 37,
  kThroughOff = 38,
};
constexpr int kThisEvent = 0;
constexpr int kPlayer = -1;

Json command(int indent, int code, Json parameters = Json::array()) {
  return Json{{"i", indent}, {"c", code}, {"p", std::move(parameters)}};
}

Json step(int code, Json parameters = Json::array()) {
  return Json{{"code", code}, {"parameters", std::move(parameters)}};
}

Json audio(const std::string& name, int volume) {
  return Json{{"name", name}, {"volume", volume}, {"pitch", 100}};
}

Json tone(double value) {
  return Json{{"red", value}, {"green", value}, {"blue", value}, {"gray", 0.0}};
}

// Set Move Route with its steps shown below it, as the engine's editor
// writes it. XP's route has no wait of its own: Wait for Move's Completion
// follows it instead.
void setMoveRoute(Commands& out, rpg::Engine engine, int indent, int target, std::vector<Json> steps,
                  bool wait) {
  const bool xp = engine == rpg::Engine::Xp;
  Json route = Json::object();
  route["repeat"] = false;
  route["skippable"] = false;
  if (!xp) route["wait"] = wait;
  Json list = Json::array();
  for (const Json& s : steps) list.push_back(s);
  list.push_back(step(0));
  route["list"] = std::move(list);
  out.push_back(command(indent, xp ? 209 : 205, Json::array({target, std::move(route)})));
  for (Json& s : steps) out.push_back(command(indent, xp ? 509 : 505, Json::array({std::move(s)})));
  if (xp && wait) out.push_back(command(indent, 210));
}

void showText(Commands& out, rpg::Engine engine, int indent, const std::string& text) {
  if (engine == rpg::Engine::Xp) {
    out.push_back(command(indent, 101, Json::array({text})));
    return;
  }
  // No face, normal window, at the bottom.
  out.push_back(command(indent, 101, Json::array({"", 0, 0, 2})));
  out.push_back(command(indent, 401, Json::array({text})));
}

void playSound(Commands& out, int indent, int code, const std::string& name, int volume) {
  if (!name.empty()) out.push_back(command(indent, code, Json::array({audio(name, volume)})));
}

// Fading the screen out and in: VX and VX Ace have commands for it; XP
// tints the screen black and back, waiting for the tint.
void fadeOut(Commands& out, rpg::Engine engine, int indent) {
  if (engine != rpg::Engine::Xp) return out.push_back(command(indent, 221));
  out.push_back(command(indent, 223, Json::array({tone(-255.0), 20})));
  out.push_back(command(indent, 106, Json::array({20})));
}
void fadeIn(Commands& out, rpg::Engine engine, int indent) {
  if (engine != rpg::Engine::Xp) return out.push_back(command(indent, 222));
  out.push_back(command(indent, 223, Json::array({tone(0.0), 20})));
  out.push_back(command(indent, 106, Json::array({20})));
}

Json transfer(rpg::Engine engine, int indent, const QuickDestination& to, bool fade) {
  Json p = Json::array({0, to.mapId, to.x, to.y, to.direction});
  // XP: 0 fades; VX Ace: 0 black, 2 none; VX always fades.
  if (engine == rpg::Engine::Xp) p.push_back(fade ? 0 : 1);
  if (engine == rpg::Engine::VxAce) p.push_back(fade ? 0 : 2);
  return command(indent, 201, std::move(p));
}

Json page(rpg::Engine engine, const Commands& commands) {
  Json p = defaultPage(engine);
  Json list = Json::array();
  for (const Json& c : commands) list.push_back(c);
  list.push_back(command(0, 0));
  p["list"] = std::move(list);
  return p;
}

void setGraphic(Json& page, rpg::Engine engine, const std::string& name, int index, int direction,
                int pattern) {
  Json& g = page["graphic"];
  g["character_name"] = name;
  if (engine != rpg::Engine::Xp) g["character_index"] = std::clamp(index, 0, 7);
  g["direction"] = direction;
  g["pattern"] = pattern;
}

// A door or chest: the sheet's closed frame, turned only by its route.
void setObjectPage(Json& page) {
  page["walk_anime"] = false;
  page["direction_fix"] = true;
  page["trigger"] = 0;
}

// Turning through the sheet's rows, three frames each: the door or lid opens.
std::vector<Json> openingSteps() {
  return {step(kDirectionFixOff),        step(kTurnLeft), step(kWait, Json::array({3})), step(kTurnRight),
          step(kWait, Json::array({3})), step(kTurnUp),   step(kWait, Json::array({3}))};
}

Json doorPages(rpg::Engine engine, const QuickEventSpec& spec) {
  Commands c;
  playSound(c, 0, 250, spec.sound, 80);
  setMoveRoute(c, engine, 0, kThisEvent, openingSteps(), true);
  setMoveRoute(c, engine, 0, kPlayer, {step(kThroughOn), step(kMoveUp), step(kThroughOff)}, true);
  fadeOut(c, engine, 0);
  // The door shuts behind the player.
  setMoveRoute(c, engine, 0, kThisEvent, {step(kTurnDown), step(kDirectionFixOn)}, false);
  // The screen is dark already; XP's transfer does its own fading.
  c.push_back(transfer(engine, 0, spec.destination, engine == rpg::Engine::Xp));
  fadeIn(c, engine, 0);
  Json p = page(engine, c);
  setObjectPage(p);
  setGraphic(p, engine, spec.characterName, spec.characterIndex, 2, 0);
  return Json::array({std::move(p)});
}

Json treasurePages(rpg::Engine engine, const QuickEventSpec& spec, const QuickEventTexts& texts) {
  Commands c;
  playSound(c, 0, 250, spec.sound, 80);
  setMoveRoute(c, engine, 0, kThisEvent, openingSteps(), true);
  const int amount = std::max(1, spec.amount);
  if (spec.gold)
    c.push_back(command(0, 125, Json::array({0, 0, amount})));
  else
    c.push_back(command(0, 126, Json::array({spec.itemId, 0, 0, amount})));
  showText(c, engine, 0, texts.obtained);
  c.push_back(command(0, 123, Json::array({"A", 0})));
  Json closed = page(engine, c);
  setObjectPage(closed);
  setGraphic(closed, engine, spec.characterName, spec.characterIndex, 2, 0);
  // Once opened (self switch A) it stays open and does nothing more.
  Json open = page(engine, {});
  setObjectPage(open);
  setGraphic(open, engine, spec.characterName, spec.characterIndex, 8, 0);
  open["condition"]["self_switch_valid"] = true;
  open["condition"]["self_switch_ch"] = "A";
  return Json::array({std::move(closed), std::move(open)});
}

Json innPages(rpg::Engine engine, const QuickEventSpec& spec, const QuickEventTexts& texts) {
  const int price = std::max(0, spec.price);
  Commands c;
  showText(c, engine, 0, texts.innOffer);
  // Cancelling takes the second choice.
  c.push_back(command(0, 102, Json::array({Json::array({texts.yes, texts.no}), 2})));
  c.push_back(command(0, 402, Json::array({0, texts.yes})));
  c.push_back(command(1, 111, Json::array({7, price, 0})));  // gold >= price
  c.push_back(command(2, 125, Json::array({1, 0, price})));
  fadeOut(c, engine, 2);
  playSound(c, 2, 249, spec.sound, 100);
  c.push_back(command(2, 314, engine == rpg::Engine::VxAce ? Json::array({0, 0}) : Json::array({0})));
  fadeIn(c, engine, 2);
  c.push_back(command(2, 0));
  c.push_back(command(1, 411));
  showText(c, engine, 2, texts.notEnough);
  c.push_back(command(2, 0));
  c.push_back(command(1, 412));
  c.push_back(command(1, 0));
  c.push_back(command(0, 402, Json::array({1, texts.no})));
  c.push_back(command(1, 0));
  c.push_back(command(0, 404));
  Json p = page(engine, c);
  setGraphic(p, engine, spec.characterName, spec.characterIndex, 2, 1);
  return Json::array({std::move(p)});
}

Json transferPages(rpg::Engine engine, const QuickEventSpec& spec) {
  Commands c;
  playSound(c, 0, 250, spec.sound, 80);
  c.push_back(transfer(engine, 0, spec.destination, true));
  Json p = page(engine, c);
  // Stepped on, under the player, unseen.
  p["trigger"] = 1;
  if (p.contains("priority_type")) p["priority_type"] = 0;
  setGraphic(p, engine, "", 0, 2, 0);
  return Json::array({std::move(p)});
}

}  // namespace

std::string defaultQuickSound(rpg::Engine engine, QuickEventKind kind) {
  // XP's standard sounds are named differently; its editor picks none here.
  if (engine == rpg::Engine::Xp) return {};
  switch (kind) {
    case QuickEventKind::Door:
      return "Open1";
    case QuickEventKind::Treasure:
      return "Chest1";
    case QuickEventKind::Inn:
      return "Inn";
    case QuickEventKind::Transfer:
      return "Move";
  }
  return {};
}

std::string defaultQuickCharacter(rpg::Engine engine, QuickEventKind kind) {
  if (engine == rpg::Engine::Xp) return {};
  switch (kind) {
    case QuickEventKind::Door:
      return "!Door1";
    case QuickEventKind::Treasure:
      return "!Chest";
    default:
      return {};
  }
}

Json quickEventPages(rpg::Engine engine, const QuickEventSpec& spec, const QuickEventTexts& texts) {
  switch (spec.kind) {
    case QuickEventKind::Door:
      return doorPages(engine, spec);
    case QuickEventKind::Treasure:
      return treasurePages(engine, spec, texts);
    case QuickEventKind::Inn:
      return innPages(engine, spec, texts);
    case QuickEventKind::Transfer:
      return transferPages(engine, spec);
  }
  return Json::array();
}

}  // namespace tavrel::ui::maps
