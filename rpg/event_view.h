#pragma once
// Typed reads of events, pages and event commands in a YAML document. The
// converter writes an event command's code, indent and parameters as c, i and
// p; files written by other tools may use the long names. A short key wins
// over its long one, as pack reads them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "yaml/document.h"

namespace tavrel::rpg {

namespace detail {
template <typename Node>
Node* mappingChild(Node* node, std::string_view key) {
  return node && node->isMapping() ? node->get(key) : nullptr;
}
template <typename Node>
Node* shortOrLong(Node* node, std::string_view shortKey, std::string_view longKey) {
  if (!node || !node->isMapping()) return nullptr;
  if (node->find(shortKey) >= 0) return node->get(shortKey);
  return node->get(longKey);
}
}  // namespace detail

// Node: yaml::YamlNode or const yaml::YamlNode. Every read answers null (or
// none) when the node is missing or not of the expected kind.
template <typename Node>
class BasicEventCommandView {
 public:
  explicit BasicEventCommandView(Node* node) : node_(node) {}
  Node* node() const { return node_; }
  std::optional<int64_t> code() const { return intOf(detail::shortOrLong(node_, "c", "code")); }
  std::optional<int64_t> indent() const { return intOf(detail::shortOrLong(node_, "i", "indent")); }
  // The parameter list (p, else parameters); null when there is none or it is no list.
  Node* parameters() const {
    Node* p = detail::shortOrLong(node_, "p", "parameters");
    return p && p->isSequence() ? p : nullptr;
  }
  Node* parameter(size_t index) const {
    Node* p = parameters();
    return p && index < p->size() ? p->item(index) : nullptr;
  }

 private:
  static std::optional<int64_t> intOf(const yaml::YamlNode* n) { return n ? n->asInt() : std::nullopt; }
  Node* node_;
};

template <typename Node>
class BasicPageView {
 public:
  explicit BasicPageView(Node* node) : node_(node) {}
  Node* node() const { return node_; }
  Node* condition() const { return detail::mappingChild(node_, "condition"); }
  Node* graphic() const { return detail::mappingChild(node_, "graphic"); }
  Node* moveRoute() const { return detail::mappingChild(node_, "move_route"); }
  // The page's event commands; null when there is no list.
  Node* list() const {
    Node* l = detail::mappingChild(node_, "list");
    return l && l->isSequence() ? l : nullptr;
  }
  size_t commandCount() const { return list() ? list()->size() : 0; }
  BasicEventCommandView<Node> command(size_t index) const {
    Node* l = list();
    return BasicEventCommandView<Node>(l && index < l->size() ? l->item(index) : nullptr);
  }

 private:
  Node* node_;
};

template <typename Node>
class BasicEventView {
 public:
  explicit BasicEventView(Node* node) : node_(node) {}
  Node* node() const { return node_; }
  std::optional<int64_t> id() const {
    const yaml::YamlNode* n = detail::mappingChild(node_, "id");
    return n ? n->asInt() : std::nullopt;
  }
  // The name's text; none when there is no name or it is no scalar.
  std::optional<std::string> name() const {
    const yaml::YamlNode* n = detail::mappingChild(node_, "name");
    if (!n || !n->isScalar() || n->isNull()) return std::nullopt;
    return n->text();
  }
  Node* pages() const {
    Node* p = detail::mappingChild(node_, "pages");
    return p && p->isSequence() ? p : nullptr;
  }
  size_t pageCount() const { return pages() ? pages()->size() : 0; }
  BasicPageView<Node> page(size_t index) const {
    Node* p = pages();
    return BasicPageView<Node>(p && index < p->size() ? p->item(index) : nullptr);
  }

 private:
  Node* node_;
};

using EventCommandView = BasicEventCommandView<const yaml::YamlNode>;
using PageView = BasicPageView<const yaml::YamlNode>;
using EventView = BasicEventView<const yaml::YamlNode>;
using MutableEventCommandView = BasicEventCommandView<yaml::YamlNode>;
using MutablePageView = BasicPageView<yaml::YamlNode>;
using MutableEventView = BasicEventView<yaml::YamlNode>;

}  // namespace tavrel::rpg
