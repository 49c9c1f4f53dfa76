// Putting a node rebuilt from plain values in the place of the old one, so that
// whatever stayed equal keeps its text.

#include <unordered_map>

#include "yaml/document.h"
#include "yaml/document_detail.h"

namespace tavrel::yaml {

using namespace detail;

namespace {

// Equal once a plain-built mapping without a tag takes the tag of the one it replaces.
bool sameAsRebuilt(const YamlNode& old, const YamlNode& fresh) {
  if (old.kind() != fresh.kind()) return false;
  if (old.tag() != fresh.tag() && !(fresh.isMapping() && fresh.tag().empty())) return false;
  switch (old.kind()) {
    case YamlNode::Kind::Scalar:
      return scalarEquals(old, fresh);
    case YamlNode::Kind::Alias:
      return old.text() == fresh.text();
    case YamlNode::Kind::Sequence:
      if (old.size() != fresh.size()) return false;
      for (size_t i = 0; i < old.size(); ++i)
        if (!sameAsRebuilt(*old.item(i), *fresh.item(i))) return false;
      return true;
    case YamlNode::Kind::Mapping:
      if (old.size() != fresh.size()) return false;
      for (size_t i = 0; i < old.size(); ++i)
        if (!old.key(i)->equals(*fresh.key(i)) || !sameAsRebuilt(*old.value(i), *fresh.value(i)))
          return false;
      return true;
  }
  return false;
}

}  // namespace

// Puts `fresh` in the place of `old`, keeping whatever stays equal from the old
// node (and so its text). A plain-built mapping has no tag: it takes the tag of
// the object it replaces, so that rebuilding from plain values never turns an
// object into a hash.
std::unique_ptr<YamlNode> YamlNode::reconcile(std::unique_ptr<YamlNode> old,
                                              std::unique_ptr<YamlNode> fresh) {
  if (old.get() == fresh.get() || sameAsRebuilt(*old, *fresh)) return old;
  YamlNode* parent = old->parent_;
  if (fresh->kind_ == Kind::Mapping && old->kind_ == Kind::Mapping && fresh->tag_.empty())
    fresh->tag_ = old->tag_;
  const bool mergeable = old->src_ && old->kind_ == fresh->kind_ && old->tag_ == fresh->tag_ &&
                         (old->kind_ == Kind::Mapping || old->kind_ == Kind::Sequence) && !old->flow_ &&
                         !old->items_.empty() && !fresh->items_.empty() && !old->rewrite_;
  if (!mergeable) {
    fresh->detachSource();
    fresh->parent_ = parent;
    if (parent) parent->touch();
    return fresh;
  }
  std::vector<std::unique_ptr<YamlNode>> merged;
  merged.reserve(fresh->items_.size());
  if (old->kind_ == Kind::Mapping) {
    std::unordered_map<std::string, size_t> oldKeys;
    for (size_t i = 0; i < old->items_.size(); i += 2)
      if (old->items_[i]->isScalar()) oldKeys.emplace(keyText(*old->items_[i]), i);
    for (size_t i = 0; i < fresh->items_.size(); i += 2) {
      auto& fk = fresh->items_[i];
      auto& fv = fresh->items_[i + 1];
      auto it = fk->isScalar() ? oldKeys.find(keyText(*fk)) : oldKeys.end();
      if (it != oldKeys.end()) {
        size_t j = it->second;
        merged.push_back(std::move(old->items_[j]));
        merged.push_back(reconcile(std::move(old->items_[j + 1]), std::move(fv)));
        oldKeys.erase(it);
      } else {
        fk->detachSource();
        fv->detachSource();
        merged.push_back(std::move(fk));
        merged.push_back(std::move(fv));
      }
    }
  } else {
    auto& a = old->items_;
    auto& b = fresh->items_;
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && sameAsRebuilt(*a[prefix], *b[prefix])) ++prefix;
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           sameAsRebuilt(*a[a.size() - 1 - suffix], *b[b.size() - 1 - suffix]))
      ++suffix;
    // New mappings in a list of objects of one class take that class.
    YamlTag siblingTag;
    bool oneTag = true;
    for (const auto& item : a) {
      if (!item->isMapping()) continue;
      if (item->tag_.empty() || (!siblingTag.empty() && !(siblingTag == item->tag_))) oneTag = false;
      siblingTag = item->tag_;
    }
    for (size_t i = 0; i < prefix; ++i) merged.push_back(std::move(a[i]));
    size_t oldMid = a.size() - prefix - suffix, newMid = b.size() - prefix - suffix;
    for (size_t k = 0; k < newMid; ++k) {
      auto& item = b[prefix + k];
      if (oneTag && !siblingTag.empty() && item->isMapping() && item->tag_.empty()) item->tag_ = siblingTag;
      if (k < oldMid) {
        merged.push_back(reconcile(std::move(a[prefix + k]), std::move(item)));
      } else {
        item->detachSource();
        merged.push_back(std::move(item));
      }
    }
    for (size_t i = a.size() - suffix; i < a.size(); ++i) merged.push_back(std::move(a[i]));
  }
  old->items_ = std::move(merged);
  for (auto& c : old->items_) c->parent_ = old.get();
  old->touch();
  return old;
}

}  // namespace tavrel::yaml
