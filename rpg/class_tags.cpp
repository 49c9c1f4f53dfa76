/*
 * Walks a tree of YAML data to put class tags on its untagged mappings, and builds tagged default
 * objects from shapes. There are two parallel recursions, tagValue for converter values and
 * tagNode for document nodes, and both ask childRule what lies under a key. The class found for an
 * object selects the member rows for its children, so a class settled high up decides what can be
 * known below. The node walk also carries the replaced tree and a sibling tag downwards. Nothing
 * is kept between calls: class, engine, command code and old node all travel as arguments.
 */
#include "rpg/class_tags.h"

#include <optional>
#include <span>
#include <vector>

namespace tavrel::rpg {

using yaml::YamlNode;
using yaml::YamlValue;

namespace {

// What the schema says about one key of an object.
enum class Role { Member, Elements, CommandParameters, MoveParameters, Unknown };
// className is filled for Member and Elements alone. For parameters it stays empty, because their
// class depends on the command code and the index, which are looked up later.
struct ChildRule {
  Role role = Role::Unknown;
  std::string_view className;
};

// `parametersKey`: the key an event command's parameters are read from (the
// converter writes p; a long key counts when there is no short one). `rows`:
// the owner's rows of the member table (memberRowsOf), a handful at most.
ChildRule childRule(std::span<const MemberRow> rows, std::string_view owner, std::string_view key,
                    std::string_view parametersKey) {
  // The two parameter keys are tested before the table, so a row for the same key cannot override
  // them.
  if (owner == kEventCommandClass && key == parametersKey) return {Role::CommandParameters, {}};
  if (owner == kMoveCommandClass && key == "parameters") return {Role::MoveParameters, {}};
  for (const MemberRow& row : rows) {
    if (row.key != key) continue;
    // The first row with this key decides. If it names no class the answer is Unknown, and later
    // rows are not tried.
    if (row.className.empty()) return {};
    return {row.list ? Role::Elements : Role::Member, row.className};
  }
  return {};
}

bool isCommandClass(std::string_view cls) {
  return cls == kEventCommandClass || cls == kMoveCommandClass;
}

// --- Converter values -----------------------------------------------------------

const YamlValue& lookThrough(const YamlValue& v) {
  return v.isTagged() ? v.inner() : v;
}

std::optional<int64_t> integerOf(const YamlValue& v) {
  if (v.type() == YamlValue::Type::Int) return v.asInt();
  // An unsigned number above INT64_MAX has no int64_t counterpart, so it counts as no code instead
  // of wrapping to a negative one.
  if (v.type() == YamlValue::Type::UInt && v.asUInt() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(v.asUInt());
  return std::nullopt;
}

// An event command's code: c, else code; a move command's: code.
std::optional<int64_t> valueCode(const yaml::Mapping& m, bool eventCommand) {
  // Once c is present it decides alone: if it holds no integer the result is empty, even when code
  // holds one.
  const YamlValue* code = eventCommand ? m.find("c") : nullptr;
  if (!code) code = m.find("code");
  return code ? integerOf(lookThrough(*code)) : std::nullopt;
}

void tagValue(YamlValue& value, std::string_view schemaClass, Engine engine, bool colourRule);

// The index in the list is the parameter number, so the class is looked up from code and index
// together. Without a code the class stays empty, and for event commands the colour rule can still
// give one.
void tagValueParameters(YamlValue& params, bool eventCommand, std::optional<int64_t> code, Engine engine) {
  if (!params.isSequence()) {
    tagValue(params, {}, engine, false);
    return;
  }
  yaml::Sequence& p = params.asSequence();
  for (size_t i = 0; i < p.size(); ++i) {
    std::string_view cls;
    if (code)
      cls = eventCommand ? commandParameterClass(engine, *code, i)
                         : moveCommandParameterClass(engine, *code, i);
    tagValue(p[i], cls, engine, eventCommand);
  }
}

// Works in two stages: an untagged mapping is first wrapped in its tag, then the tagged mapping's
// members are visited. The colour rule is passed on as false to the members, so it covers the
// parameter itself and not what is nested in it.
void tagValue(YamlValue& value, std::string_view schemaClass, Engine engine, bool colourRule) {
  if (value.isSequence()) {
    for (YamlValue& item : value.asSequence()) tagValue(item, {}, engine, false);
    return;
  }
  if (value.isMapping()) {
    std::string_view cls = schemaClass;
    if (cls.empty() && colourRule) {
      const yaml::Mapping& m = value.asMapping();
      cls = colourClassByKeys([&](std::string_view k) { return m.contains(k); });
    }
    // With no class there is nothing to wrap and no rows to consult, but the entries are still
    // visited because tagged objects may lie deeper.
    if (cls.empty()) {
      for (auto& [key, item] : value.asMapping().entries()) tagValue(item, {}, engine, false);
      return;
    }
    // The wrapper is built completely before it is assigned back, so value can be moved into its
    // own replacement. Afterwards value is a tagged mapping and passes the test below.
    value = YamlValue::tagged(objectTag(cls), std::move(value));
  }
  if (!value.isTagged() || !value.inner().isMapping()) return;
  // The class of the place selects the member rows even when the object carries a different tag.
  // The tag's class serves where the place is unknown.
  const std::string_view cls = schemaClass.empty() ? classOfTag(value.tag()) : schemaClass;
  yaml::Mapping& m = value.inner().asMapping();
  const bool eventCommand = cls == kEventCommandClass;
  const std::string_view parametersKey = m.contains("p") ? "p" : "parameters";
  const std::span<const MemberRow> rows = memberRowsOf(engine, cls);
  std::optional<int64_t> code;
  // Read before the loop, so the parameters get their classes even if their key comes before the
  // code in the mapping.
  if (isCommandClass(cls)) code = valueCode(m, eventCommand);
  for (auto& [key, item] : m.entries()) {
    if (!key.isString()) {
      tagValue(item, {}, engine, false);
      continue;
    }
    const ChildRule rule = childRule(rows, cls, key.asString(), parametersKey);
    switch (rule.role) {
      case Role::Member:
        tagValue(item, rule.className, engine, false);
        break;
      case Role::Elements:
        if (item.isSequence()) {
          for (YamlValue& element : item.asSequence()) tagValue(element, rule.className, engine, false);
        } else if (item.isMapping() && elementsAreKeyed(cls, key.asString())) {
          for (auto& [k, element] : item.asMapping().entries())
            tagValue(element, rule.className, engine, false);
        } else {
          tagValue(item, {}, engine, false);
        }
        break;
      case Role::CommandParameters:
      case Role::MoveParameters:
        tagValueParameters(item, rule.role == Role::CommandParameters, code, engine);
        break;
      case Role::Unknown:
        tagValue(item, {}, engine, false);
        break;
    }
  }
}

// --- Document nodes -------------------------------------------------------------

const YamlNode* mappingOrNull(const YamlNode* n) {
  return n && n->isMapping() ? n : nullptr;
}

std::optional<int64_t> nodeCode(const YamlNode& n, bool eventCommand) {
  const YamlNode* code = eventCommand ? n.get("c") : nullptr;
  if (!code) code = n.get("code");
  return code ? code->asInt() : std::nullopt;
}

const YamlNode* nodeParameters(const YamlNode& n, bool eventCommand) {
  if (eventCommand && n.find("p") >= 0) return n.get("p");
  return n.get("parameters");
}

void tagNode(YamlNode& fresh, const YamlNode* replaced, std::string_view siblingsTag,
             std::string_view schemaClass, Engine engine, bool colourRule);

// A list element is matched with the replaced list's element at the same index
// (or key); commands only when their codes agree, so a command inserted before
// others never takes the classes of the one that was there.
const YamlNode* replacedElement(const YamlNode& fresh, const YamlNode* old, std::string_view elementClass) {
  // Matching by index alone would mislead for commands. With old codes 10, 20 and fresh codes 30,
  // 10, 20, index 0 compares 30 with 10 and index 1 compares 10 with 20, so neither matches, and
  // index 2 has no old element: all three count as new.
  if (!old || !isCommandClass(elementClass) || !fresh.isMapping() || !old->isMapping()) return old;
  const bool eventCommand = elementClass == kEventCommandClass;
  auto a = nodeCode(fresh, eventCommand), b = nodeCode(*old, eventCommand);
  return a && b && *a == *b ? old : nullptr;
}

void tagNodeElements(YamlNode& list, const YamlNode* old, std::string_view elementClass, Engine engine) {
  // Elements with a node to follow come first, so that the new ones among
  // them take the class the others have now.
  std::vector<YamlNode*> items;
  // Runs parallel to items: replaced[i] is the old node for items[i], or null when that element
  // counts as new.
  std::vector<const YamlNode*> replaced;
  // When a list took the place of a mapping, or the reverse, index and key do not correspond, so
  // no element is matched.
  const bool sameKind = old && old->kind() == list.kind();
  for (size_t i = 0; i < list.size(); ++i) {
    YamlNode* item = list.isSequence() ? list.item(i) : list.value(i);
    const YamlNode* o = nullptr;
    if (sameKind)
      o = list.isSequence() ? (i < old->size() ? old->item(i) : nullptr) : old->get(list.key(i)->text());
    items.push_back(item);
    replaced.push_back(replacedElement(*item, o, elementClass));
  }
  for (size_t i = 0; i < items.size(); ++i)
    if (replaced[i]) tagNode(*items[i], replaced[i], {}, elementClass, engine, false);
  const std::vector<const YamlNode*> all(items.begin(), items.end());
  // Must be computed between the two loops: it needs the tags the first one sets. If the matched
  // elements end up with one tag, the new ones get it ahead of the schema class; if they differ,
  // it is empty and the schema class decides. It is copied because sharedTag returns a view into a
  // node's tag.
  const std::string siblings(sharedTag(all));
  for (size_t i = 0; i < items.size(); ++i)
    if (!replaced[i]) tagNode(*items[i], nullptr, siblings, elementClass, engine, false);
}

void tagNodeParameters(YamlNode& params, const YamlNode* oldCommand, bool eventCommand,
                       std::optional<int64_t> code, Engine engine) {
  const YamlNode* oldParams = nullptr;
  // Old parameters are followed only under the same code, since another code gives the same index
  // another meaning. Two commands that both lack a code compare equal here, unlike in
  // replacedElement.
  if (oldCommand && oldCommand->isMapping() && nodeCode(*oldCommand, eventCommand) == code)
    oldParams = nodeParameters(*oldCommand, eventCommand);
  if (!params.isSequence()) {
    tagNode(params, oldParams, {}, {}, engine, false);
    return;
  }
  const bool oldList = oldParams && oldParams->isSequence();
  for (size_t i = 0; i < params.size(); ++i) {
    std::string_view cls;
    if (code)
      cls = eventCommand ? commandParameterClass(engine, *code, i)
                         : moveCommandParameterClass(engine, *code, i);
    // Parameters are no list of like things: no sibling rule among them.
    tagNode(*params.item(i), oldList && i < oldParams->size() ? oldParams->item(i) : nullptr, {}, cls, engine,
            eventCommand);
  }
}

// Changes fresh in place and only reads replaced. A mapping that already has a tag keeps it, yet
// its members are still visited.
void tagNode(YamlNode& fresh, const YamlNode* replaced, std::string_view siblingsTag,
             std::string_view schemaClass, Engine engine, bool colourRule) {
  if (fresh.isSequence()) {
    // A list the schema does not know: its elements still follow the replaced
    // list and one another.
    tagNodeElements(fresh, replaced, {}, engine);
    return;
  }
  if (!fresh.isMapping()) return;
  if (fresh.tag().empty()) {
    // An old scalar or list has no class to hand on, so it is treated as if nothing had been
    // replaced.
    const YamlNode* old = mappingOrNull(replaced);
    std::string tag =
        chooseTag(old ? std::string_view(old->tag()) : std::string_view{}, siblingsTag, schemaClass);
    // The colour rule comes last, so a tag from the replaced node or the schema goes before it.
    if (tag.empty() && colourRule) {
      const std::string_view colour =
          colourClassByKeys([&](std::string_view k) { return fresh.find(k) >= 0; });
      if (!colour.empty()) tag = objectTag(colour);
    }
    if (!tag.empty()) fresh.setTag(tag);
  }
  // Taken after setTag, so a class that came from the replaced node or the colour rule also opens
  // up the member rows. The result may point into the tag's text, so the tag must not change
  // during the loop below.
  const std::string_view cls = schemaClass.empty() ? classOfTag(fresh.tag()) : schemaClass;
  const bool eventCommand = cls == kEventCommandClass;
  const std::string_view parametersKey = fresh.find("p") >= 0 ? "p" : "parameters";
  const std::span<const MemberRow> rows = memberRowsOf(engine, cls);
  std::optional<int64_t> code;
  if (isCommandClass(cls)) code = nodeCode(fresh, eventCommand);
  const YamlNode* old = mappingOrNull(replaced);
  for (size_t i = 0; i < fresh.size(); ++i) {
    const std::string& key = fresh.key(i)->text();
    YamlNode& item = *fresh.value(i);
    // Old members are found by key, not by position, so reordering the keys of an object does not
    // lose their tags.
    const YamlNode* oldItem = old ? old->get(key) : nullptr;
    const ChildRule rule = cls.empty() ? ChildRule{} : childRule(rows, cls, key, parametersKey);
    switch (rule.role) {
      case Role::Member:
        tagNode(item, oldItem, {}, rule.className, engine, false);
        break;
      case Role::Elements:
        if (item.isSequence() || (item.isMapping() && elementsAreKeyed(cls, key)))
          tagNodeElements(item, oldItem, rule.className, engine);
        else
          tagNode(item, oldItem, {}, {}, engine, false);
        break;
      case Role::CommandParameters:
      case Role::MoveParameters:
        // Takes the whole old command, not oldItem: its code must be compared first, and its
        // parameters may sit under the other key, p against parameters.
        tagNodeParameters(item, old, rule.role == Role::CommandParameters, code, engine);
        break;
      case Role::Unknown:
        tagNode(item, oldItem, {}, {}, engine, false);
        break;
    }
  }
}

void fillValue(const ShapeField& f, yaml::Mapping& out);

YamlValue shapeValue(const Shape& shape) {
  yaml::Mapping m;
  for (const ShapeField& f : shape.fields) fillValue(f, m);
  return YamlValue::tagged(objectTag(shape.className), YamlValue::mapping(std::move(m)));
}

void fillValue(const ShapeField& f, yaml::Mapping& out) {
  YamlValue v;
  switch (f.kind) {
    case ShapeField::Kind::Bool:
      v = YamlValue::boolean(f.number != 0);
      break;
    case ShapeField::Kind::Int:
      v = YamlValue::integer(f.number);
      break;
    case ShapeField::Kind::String:
      v = YamlValue::string(std::string(f.text));
      break;
    case ShapeField::Kind::Object:
      // An Object field must have a shape, as it is dereferenced unconditionally. A List field may
      // leave it null.
      v = shapeValue(*f.shape);
      break;
    case ShapeField::Kind::List: {
      yaml::Sequence items;
      // A list with a shape starts with one default element; without a shape it starts empty.
      if (f.shape) items.push_back(shapeValue(*f.shape));
      v = YamlValue::sequence(std::move(items));
      break;
    }
  }
  out.append(YamlValue::string(std::string(f.key)), std::move(v));
}

// Counterpart of fillValue for document nodes. The two must treat the kinds alike, or defaultValue
// and defaultNode would give different objects for one shape. It recurses through defaultNode for
// nested shapes.
std::unique_ptr<YamlNode> fieldNode(const ShapeField& f) {
  switch (f.kind) {
    case ShapeField::Kind::Bool:
      return YamlNode::makeBool(f.number != 0);
    case ShapeField::Kind::Int:
      return YamlNode::makeInt(f.number);
    case ShapeField::Kind::String:
      return YamlNode::makeString(std::string(f.text));
    case ShapeField::Kind::Object:
      return defaultNode(*f.shape);
    case ShapeField::Kind::List: {
      auto list = YamlNode::makeSequence();
      if (f.shape) list->append(defaultNode(*f.shape));
      return list;
    }
  }
  return YamlNode::makeNull();
}

}  // namespace

// The first two arguments are complete tags and are copied as they are; schemaClass is a bare
// class name and has to go through objectTag.
std::string chooseTag(std::string_view replacedTag, std::string_view siblingsTag,
                      std::string_view schemaClass) {
  if (!replacedTag.empty()) return std::string(replacedTag);
  if (!siblingsTag.empty()) return std::string(siblingsTag);
  if (!schemaClass.empty()) return objectTag(schemaClass);
  return {};
}

// Null, untagged and non-mapping items have no say: tags A, none, A give A, while A, B give an
// empty result. The view points into one of the items, so it lasts no longer than that node's tag.
std::string_view sharedTag(std::span<const YamlNode* const> items) {
  std::string_view shared;
  for (const YamlNode* item : items) {
    if (!item || !item->isMapping() || item->tag().empty()) continue;
    if (shared.empty()) {
      shared = item->tag();
    } else if (shared != item->tag()) {
      return {};
    }
  }
  return shared;
}

std::string_view schemaClassAt(Engine engine, const Position& position) {
  return position.element ? elementClass(engine, position.owner, position.key)
                          : memberClass(engine, position.owner, position.key);
}

void applyClassTags(YamlValue& value, std::string_view schemaClass, Engine engine) {
  tagValue(value, schemaClass, engine, false);
}

// The siblings may include fresh itself: while untagged it is skipped by sharedTag, and once
// tagged it keeps its own tag.
void applyClassTags(YamlNode& fresh, const YamlNode* replaced, std::span<const YamlNode* const> siblings,
                    std::string_view schemaClass, Engine engine) {
  tagNode(fresh, replaced, sharedTag(siblings), schemaClass, engine, false);
}

void applyClassTags(YamlNode& fresh, const YamlNode* replaced, std::span<const YamlNode* const> siblings,
                    const Position& position, Engine engine) {
  applyClassTags(fresh, replaced, siblings, schemaClassAt(engine, position), engine);
}

yaml::YamlValue defaultValue(const Shape& shape) {
  return shapeValue(shape);
}

std::unique_ptr<YamlNode> defaultNode(const Shape& shape) {
  auto node = YamlNode::makeMapping(objectTag(shape.className));
  for (const ShapeField& f : shape.fields)
    node->appendEntry(YamlNode::makeString(std::string(f.key)), fieldNode(f));
  return node;
}

bool completeFromShape(YamlNode& mapping, const Shape& shape, bool replaceNull) {
  if (!mapping.isMapping()) return false;
  bool changed = false;
  for (const ShapeField& f : shape.fields) {
    const YamlNode* have = mapping.get(f.key);
    // A field that is present is left whole, so an object already there is not completed inside.
    // For a shape with a, b, c and a mapping holding a: null and b: 5, replaceNull fills a and
    // adds c; without it only c is added.
    if (have && !(replaceNull && have->isNull())) continue;
    mapping.set(f.key, fieldNode(f));
    changed = true;
  }
  return changed;
}

}  // namespace tavrel::rpg
