#pragma once
// A map bounded by the total cost of its values (bytes, usually): putting a
// value past the budget drops the least recently used entries first. One
// entry larger than the whole budget is still kept, alone, so the value just
// asked for is never dropped before its caller sees it.

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace tavrel::ui::assets {

template <class Value>
class LruCache {
 public:
  explicit LruCache(size_t budget) : budget_(budget) {}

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
    while (total_ > budget_ && order_.size() > 1) {
      const Node& last = order_.back();
      total_ -= last.cost;
      index_.erase(last.key);
      order_.pop_back();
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
  std::list<Node> order_;
  std::unordered_map<std::string, typename std::list<Node>::iterator> index_;
};

}  // namespace tavrel::ui::assets
