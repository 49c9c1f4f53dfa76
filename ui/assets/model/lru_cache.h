#pragma once
// A map bounded by the total cost of its values (bytes, usually): putting a
// value past the budget drops the least recently used entries first. One
// entry larger than the whole budget is still kept, alone, so the value just
// asked for is never dropped before its caller sees it.
//
// Values still in use elsewhere (a picture a view holds) may be marked so by a
// predicate: dropping them would free nothing, so they are skipped, and
// `fits` tells whether a new value has room beside them.

#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace tavrel::ui::assets {

template <class Value>
class LruCache {
 public:
  explicit LruCache(size_t budget) : budget_(budget) {}

  // Which values are in use outside the cache; none when unset.
  void setInUse(std::function<bool(const Value&)> inUse) { inUse_ = std::move(inUse); }

  // The cost of the values in use outside the cache.
  size_t costInUse() const {
    size_t n = 0;
    if (inUse_)
      for (const Node& node : order_)
        if (inUse_(node.value)) n += node.cost;
    return n;
  }
  // Whether a value of `cost` can be put without going past the budget once
  // every value not in use is dropped (always, while none is in use).
  bool fits(size_t cost) const {
    const size_t used = costInUse();
    return used == 0 || (cost <= budget_ && used <= budget_ - cost);
  }

  // The value under `key`, now the most recently used; null when absent.
  Value* find(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }
  bool contains(const std::string& key) const { return index_.count(key) != 0; }

  void put(const std::string& key, Value value, size_t cost) {
    erase(key);
    order_.push_front(Node{key, std::move(value), cost});
    index_.emplace(key, order_.begin());
    total_ += cost;
    // From the least recently used on, never the value just put.
    for (auto it = std::prev(order_.end()); total_ > budget_ && it != order_.begin();) {
      auto previous = std::prev(it);
      if (!inUse_ || !inUse_(it->value)) {
        total_ -= it->cost;
        index_.erase(it->key);
        order_.erase(it);
      }
      it = previous;
    }
  }

  bool erase(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    total_ -= it->second->cost;
    order_.erase(it->second);
    index_.erase(it);
    return true;
  }

  // Drops every entry whose key `drop` accepts; answers how many went.
  size_t eraseIf(const std::function<bool(const std::string&)>& drop) {
    size_t n = 0;
    for (auto it = order_.begin(); it != order_.end();) {
      if (drop(it->key)) {
        total_ -= it->cost;
        index_.erase(it->key);
        it = order_.erase(it);
        ++n;
      } else {
        ++it;
      }
    }
    return n;
  }

  void clear() {
    order_.clear();
    index_.clear();
    total_ = 0;
  }

  size_t size() const { return index_.size(); }
  size_t totalCost() const { return total_; }
  size_t budget() const { return budget_; }

 private:
  struct Node {
    std::string key;
    Value value;
    size_t cost;
  };
  size_t budget_;
  size_t total_ = 0;
  std::function<bool(const Value&)> inUse_;
  std::list<Node> order_;
  std::unordered_map<std::string, typename std::list<Node>::iterator> index_;
};

}  // namespace tavrel::ui::assets
