#include "model/event_node.h"

#include "rpg/class_tags.h"
#include "rpg/event_view.h"
#include "rpg/schema.h"
#include "yaml/plain.h"

namespace tavrel::model {

using nlohmann::ordered_json;
using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

// A page's graphic with every field of the engine's graphic: a missing graphic,
// or one that is not an object (null), would leave the engine without a
// graphic for the page, and a missing or null field gets its default.
void fixGraphic(YamlNode& page, rpg::Engine engine) {
  const rpg::Shape& shape = rpg::defaultShape(engine, rpg::ShapeKind::Graphic);
  YamlNode* graphic = page.get("graphic");
  if (!graphic || !graphic->isMapping()) {
    page.set("graphic", rpg::defaultNode(shape));
    return;
  }
  rpg::completeFromShape(*graphic, shape, /*replaceNull=*/true);
}

// A page the event did not have before is completed with the engine's own
// fields (XP's always_on_top, VX's priority_type, ...) and so are its parts.
void completeNewPage(YamlNode& page, rpg::Engine engine) {
  rpg::completeFromShape(page, rpg::defaultShape(engine, rpg::ShapeKind::Page), false);
  if (YamlNode* condition = page.get("condition"); condition && condition->isMapping())
    rpg::completeFromShape(*condition, rpg::defaultShape(engine, rpg::ShapeKind::Condition), false);
  if (YamlNode* route = page.get("move_route"); route && route->isMapping())
    rpg::completeFromShape(*route, rpg::defaultShape(engine, rpg::ShapeKind::MoveRoute), false);
}

// The event `event` replaces in the map document: the one under its id.
const YamlNode* replacedEvent(const YamlDocument& document, const ordered_json& event) {
  const YamlNode* root = document.root();
  if (!root || !root->isMapping()) return nullptr;
  const YamlNode* events = root->get("events");
  auto id = event.find("id");
  if (!events || !events->isMapping() || id == event.end() || !id->is_number_integer()) return nullptr;
  const YamlNode* old = events->getId(id->get<int64_t>());
  return old && old->isMapping() ? old : nullptr;
}

}  // namespace

std::unique_ptr<YamlNode> toEventNode(const YamlDocument& document, const ordered_json& event,
                                      std::string_view engineType) {
  // A project whose engine is not known is written as VX Ace, as before.
  const rpg::Engine engine = rpg::engineFromName(engineType).value_or(rpg::Engine::VxAce);
  auto node = yaml::fromPlain(event);
  if (!node->isMapping()) return node;
  const YamlNode* replaced = replacedEvent(document, event);
  if (!replaced) rpg::completeFromShape(*node, rpg::defaultShape(engine, rpg::ShapeKind::Event), false);
  const rpg::EventView old(replaced);
  if (rpg::MutableEventView view(node.get()); YamlNode* pages = view.pages()) {
    for (size_t i = 0; i < pages->size(); ++i) {
      YamlNode* page = pages->item(i);
      if (!page->isMapping()) continue;
      if (!old.page(i).node()) completeNewPage(*page, engine);
      fixGraphic(*page, engine);
    }
  }
  rpg::applyClassTags(*node, replaced, {}, rpg::kEventClass, engine);
  return node;
}

std::unique_ptr<YamlNode> toMoveRouteNode(const ordered_json& route, const YamlNode* replaced,
                                          std::string_view engineType) {
  const rpg::Engine engine = rpg::engineFromName(engineType).value_or(rpg::Engine::VxAce);
  auto node = yaml::fromPlain(route);
  rpg::applyClassTags(*node, replaced, {}, rpg::kMoveRouteClass, engine);
  return node;
}

}  // namespace tavrel::model
