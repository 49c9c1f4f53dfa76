/*
 * Rewrites a packed document in place before it is written. applyEngineForms first takes the UTF-8
 * mark off plain Strings for engines other than VX Ace, then hands each Array that starts with an
 * event command to shareInList, which walks it once and points repeated parameters at the node
 * seen earlier in the same list. sameValue decides whether two nodes may be joined. Only slots of
 * the children array are redirected: no node is added or removed, so node indices and spans taken
 * during the walk stay usable.
 */
#include "convert/engine_forms.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrel::convert {
namespace {

using marshal::Kind;
using marshal::MarshalDocument;
using marshal::Member;
using marshal::Node;

// Deepest nesting sameValue follows. References can form cycles, and without a bound the
// comparison of two cyclic values would not end; past the bound they count as different and simply
// stay two nodes.
constexpr int kMaxDepth = 64;

bool sameValue(const MarshalDocument& doc, uint32_t a, uint32_t b, int depth);

bool sameMembers(const MarshalDocument& doc, std::span<const Member> x, std::span<const Member> y,
                 int depth) {
  // Members are compared position by position, so the same names in another order count as
  // different.
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].symbol != y[i].symbol || !sameValue(doc, x[i].node, y[i].node, depth + 1)) return false;
  return true;
}

bool sameValue(const MarshalDocument& doc, uint32_t a, uint32_t b, int depth) {
  if (a == b) return true;
  if (depth > kMaxDepth || a >= doc.nodeCount() || b >= doc.nodeCount()) return false;
  const Node& x = doc.node(a);
  const Node& y = doc.node(b);
  // An Extended node is refused even when its twin looks alike, as nothing here compares what the
  // two are extended with.
  if (x.kind != y.kind || x.flags != y.flags || x.encoding != y.encoding || x.classSym != y.classSym ||
      x.regexpOptions != y.regexpOptions || (x.flags & marshal::flag::Extended))
    return false;
  if (!sameMembers(doc, doc.ivars(a), doc.ivars(b), depth)) return false;
  switch (x.kind) {
    case Kind::Nil:
    case Kind::True:
    case Kind::False:
      return true;
    case Kind::Fixnum:
    case Kind::Symbol:
      return x.payload == y.payload;
    case Kind::Bignum:
    case Kind::Float:
    case Kind::String:
    case Kind::Regexp:
    case Kind::Class:
    case Kind::Module:
      // Floats are compared by their stored bytes and not as numbers, so two spellings of one
      // value are not joined.
      return doc.bytes(a) == doc.bytes(b);
    case Kind::Array:
    case Kind::Hash: {
      const auto p = doc.children(a);
      const auto q = doc.children(b);
      if (p.size() != q.size()) return false;
      for (size_t i = 0; i < p.size(); ++i)
        if (!sameValue(doc, p[i], q[i], depth + 1)) return false;
      // The flags were found equal above, so either both hashes have a default or neither has.
      if (x.kind == Kind::Hash && (x.flags & marshal::flag::HashDefault))
        return sameValue(doc, x.hashDefault, y.hashDefault, depth + 1);
      return true;
    }
    case Kind::Object:
    case Kind::Struct:
      return sameMembers(doc, doc.members(a), doc.members(b), depth);
  }
  return false;
}

// The member named `name` of an object, if it has one.
std::optional<uint32_t> memberOf(const MarshalDocument& doc, uint32_t object, std::string_view name) {
  for (const Member& m : doc.members(object))
    if (doc.symbol(m.symbol) == name) return m.node;
  return std::nullopt;
}

// Takes an optional node so that a memberOf result can be passed straight in; an absent member and
// a non-Fixnum both give nothing.
std::optional<int32_t> fixnumOf(const MarshalDocument& doc, std::optional<uint32_t> node) {
  if (!node || doc.node(*node).kind != Kind::Fixnum) return std::nullopt;
  return doc.fixnum(*node);
}

// The place in the children array of element `index` of the Array `node`.
uint32_t* elementSlot(MarshalDocument& doc, uint32_t node, size_t index) {
  const Node& n = doc.node(node);
  if (n.kind != Kind::Array || index >= n.count) return nullptr;
  return &doc.rawChildren()[n.payload + index];
}

struct Command {
  int32_t code = 0;
  int32_t indent = 0;
  uint32_t parameters = marshal::kNone;  // an Array
};

// Reads a node as an event command, or gives nothing when the class differs, @code is not a Fixnum
// or @parameters is not an Array. A missing @indent counts as 0. Callers can therefore index the
// parameters after checking their size alone.
std::optional<Command> commandOf(const MarshalDocument& doc, uint32_t node, std::string_view commandClass) {
  if (doc.node(node).kind != Kind::Object || doc.className(node) != commandClass) return std::nullopt;
  auto code = fixnumOf(doc, memberOf(doc, node, "@code"));
  auto parameters = memberOf(doc, node, "@parameters");
  if (!code || !parameters || doc.node(*parameters).kind != Kind::Array) return std::nullopt;
  return Command{*code, fixnumOf(doc, memberOf(doc, node, "@indent")).value_or(0), *parameters};
}

// Joins the repeated values of one command list.
void shareInList(MarshalDocument& doc, uint32_t list, int32_t routeCode, int32_t stepCode) {
  const std::vector<uint32_t> commands(doc.children(list).begin(), doc.children(list).end());
  std::optional<std::vector<uint32_t>> route;  // the move commands of the last route
  size_t step = 0;
  std::unordered_map<int32_t, uint32_t> choicesAt;  // indent -> the last choice texts
  for (const uint32_t node : commands) {
    const auto command = commandOf(doc, node, "RPG::EventCommand");
    if (!command) {
      route.reset();
      continue;
    }
    const auto parameters = doc.children(command->parameters);
    if (command->code == stepCode && route) {
      if (step < route->size() && !parameters.empty() && sameValue(doc, parameters[0], (*route)[step], 0))
        *elementSlot(doc, command->parameters, 0) = (*route)[step];
      // The step advances on a mismatch too, so one differing move does not shift the rest: the
      // third step command is compared with the third move whatever became of the second.
      ++step;
      continue;
    }
    // A command of another kind ends the route, so a step command met later without a new route
    // command is left alone.
    route.reset();
    if (command->code == routeCode && parameters.size() >= 2 &&
        doc.node(parameters[1]).kind == Kind::Object) {
      if (auto steps = memberOf(doc, parameters[1], "@list"); steps && doc.node(*steps).kind == Kind::Array) {
        route.emplace(doc.children(*steps).begin(), doc.children(*steps).end());
        step = 0;
      }
    } else if (command->code == 102 && !parameters.empty() && doc.node(parameters[0]).kind == Kind::Array) {
      // Kept per indent so that choices nested in a branch do not replace the outer ones: after
      // choices at indents 0 and 1, a 402 at indent 0 still finds the texts of indent 0.
      choicesAt[command->indent] = parameters[0];
    } else if (command->code == 402 && parameters.size() >= 2) {
      auto choices = choicesAt.find(command->indent);
      auto index = fixnumOf(doc, parameters[0]);
      if (choices == choicesAt.end() || !index || *index < 0) continue;
      const auto texts = doc.children(choices->second);
      // The index counts from zero: with the texts Yes and No, index 1 is compared with No. An
      // index past the end leaves the command's own text in place.
      if (static_cast<size_t>(*index) < texts.size() && sameValue(doc, parameters[1], texts[*index], 0))
        *elementSlot(doc, command->parameters, 1) = texts[*index];
    }
  }
}

}  // namespace

void applyEngineForms(MarshalDocument& doc, rpg::Engine engine) {
  if (engine != rpg::Engine::VxAce) {
    for (Node& n : doc.rawNodes()) {
      // A String with an ivar count other than one is skipped, since setting the count to 0 would
      // lose its further instance variables.
      if (n.kind != Kind::String || n.encoding != marshal::Encoding::Utf8 || n.ivarCount != 1 ||
          (n.flags & (marshal::flag::UserDefined | marshal::flag::UserMarshal)))
        continue;
      n.encoding = marshal::Encoding::None;
      n.ivarCount = 0;
    }
  }
  const int32_t routeCode = engine == rpg::Engine::Xp ? 209 : 205;
  const int32_t stepCode = engine == rpg::Engine::Xp ? 509 : 505;
  const size_t count = doc.nodeCount();
  for (uint32_t i = 0; i < count; ++i) {
    const Node& n = doc.node(i);
    // A list of one element has nothing to repeat, and the size must be known before element 0 is
    // read below.
    if (n.kind != Kind::Array || n.count < 2) continue;
    // A command list: its first element is an event command.
    if (!commandOf(doc, doc.children(i)[0], "RPG::EventCommand")) continue;
    shareInList(doc, i, routeCode, stepCode);
  }
}

}  // namespace tavrel::convert
