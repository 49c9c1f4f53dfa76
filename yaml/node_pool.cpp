// Where nodes live: blocks of one size from a pool.

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "yaml/document.h"

namespace tavrel::yaml {

namespace {

// Under AddressSanitizer every node goes to the general heap, where a use after
// free is caught.
#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_NODE_POOL 0
#endif
#endif
#ifndef TAVREL_NODE_POOL
#define TAVREL_NODE_POOL 1
#endif

#if TAVREL_NODE_POOL
// Blocks of one size, carved from slabs (a closed map's nodes serve the next
// one). Each thread allocates from and frees into a list of its own without
// locking. Past a limit, freed blocks gather in batches that go to a shared
// stack under a lock, and a thread whose list runs dry takes a whole batch back:
// no list is walked on the way. Slabs are aligned to their size, so a block
// knows its slab; releaseFreeNodeMemory() gives back every slab whose blocks
// are all in the shared stack.
struct FreeBlock {
  FreeBlock* next;
};

constexpr size_t kBlockSize =
    (sizeof(YamlNode) + alignof(YamlNode) - 1) / alignof(YamlNode) * alignof(YamlNode);
static_assert(kBlockSize >= sizeof(FreeBlock) && alignof(YamlNode) >= alignof(FreeBlock));
constexpr size_t kSlabBytes = size_t{1} << 18;  // also the slabs' alignment
constexpr size_t kSlabBlocks = kSlabBytes / kBlockSize;
constexpr size_t kBatch = 1024;          // blocks handed over at once
constexpr size_t kLocalLimit = 1 << 14;  // a thread keeps this many free blocks before handing over

struct Batch {
  FreeBlock* head;
  FreeBlock* tail;
};

struct SharedPool {
  std::mutex lock;
  std::vector<Batch> batches;
  size_t slabs = 0;  // slabs held, free or not
};

SharedPool& sharedPool() {
  static SharedPool* pool = new SharedPool;  // never destroyed: nodes may die during exit
  return *pool;
}

// Plain data, so it stays usable after the thread's destructors ran.
struct LocalList {
  FreeBlock* head;
  size_t count;
  FreeBlock* spill;  // the batch being gathered
  FreeBlock* spillTail;
  size_t spillCount;
  bool retired;
};
thread_local LocalList tLocal{nullptr, 0, nullptr, nullptr, 0, false};

void giveBack(FreeBlock* head, FreeBlock* tail) {
  SharedPool& pool = sharedPool();
  std::lock_guard guard(pool.lock);
  pool.batches.push_back({head, tail});
}

void giveBackList(FreeBlock* head) {
  if (!head) return;
  FreeBlock* tail = head;
  while (tail->next) tail = tail->next;
  giveBack(head, tail);
}

// Hands a thread's free blocks to the shared stack when the thread ends.
struct LocalFlusher {
  ~LocalFlusher() {
    LocalList& l = tLocal;
    giveBackList(l.head);
    if (l.spill) giveBack(l.spill, l.spillTail);
    l = {nullptr, 0, nullptr, nullptr, 0, true};
  }
};
thread_local LocalFlusher tFlusher;

// A list of free blocks: a batch from the shared stack, or a new slab.
FreeBlock* takeBlocks(size_t& count) {
  SharedPool& pool = sharedPool();
  {
    std::lock_guard guard(pool.lock);
    if (!pool.batches.empty()) {
      Batch b = pool.batches.back();
      pool.batches.pop_back();
      count = kBatch;  // an estimate: batches a thread left at its end may be shorter
      return b.head;
    }
  }
  auto* slab = static_cast<char*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
  if (!slab) throw std::bad_alloc();
  {
    std::lock_guard guard(pool.lock);
    ++pool.slabs;
  }
  FreeBlock* head = nullptr;
  for (size_t i = kSlabBlocks; i-- > 0;) {
    auto* b = reinterpret_cast<FreeBlock*>(slab + i * kBlockSize);
    b->next = head;
    head = b;
  }
  count = kSlabBlocks;
  return head;
}
#endif

}  // namespace

void* YamlNode::operator new(size_t size) {
#if TAVREL_NODE_POOL
  (void)size;       // always sizeof(YamlNode): the class is final
  (void)&tFlusher;  // registers the thread's flush at exit
  LocalList& l = tLocal;
  if (!l.head) {
    if (l.spill) {
      l.head = l.spill;
      l.count = l.spillCount;
      l.spill = l.spillTail = nullptr;
      l.spillCount = 0;
    } else {
      size_t n = 0;
      FreeBlock* list = takeBlocks(n);
      if (l.retired) {
        // A node made while the thread ends: keep one block, return the rest.
        if (list->next) giveBackList(list->next);
        return list;
      }
      l.head = list;
      l.count = n;
    }
  }
  FreeBlock* b = l.head;
  l.head = b->next;
  if (l.count) --l.count;
  // The next node is likely made soon: fetch its block while this one is filled.
  if (l.head) __builtin_prefetch(l.head, 1);
  return b;
#else
  return ::operator new(size);
#endif
}

void YamlNode::operator delete(void* block) noexcept {
  if (!block) return;
#if TAVREL_NODE_POOL
  auto* b = static_cast<FreeBlock*>(block);
  (void)&tFlusher;  // a thread that only frees hands its blocks on at exit too
  LocalList& l = tLocal;
  if (l.retired) {
    b->next = nullptr;
    giveBack(b, b);
    return;
  }
  if (l.count < kLocalLimit) {
    b->next = l.head;
    l.head = b;
    ++l.count;
    return;
  }
  if (!l.spill) l.spillTail = b;
  b->next = l.spill;
  l.spill = b;
  if (++l.spillCount == kBatch) {
    giveBack(l.spill, l.spillTail);
    l.spill = l.spillTail = nullptr;
    l.spillCount = 0;
  }
#else
  ::operator delete(block);
#endif
}

size_t releaseFreeNodeMemory() {
#if TAVREL_NODE_POOL
  SharedPool& pool = sharedPool();
  std::lock_guard guard(pool.lock);
  // Count the shared stack's blocks by slab; a slab all of whose blocks are
  // there holds no node and sits in no thread's list.
  auto slabOf = [](const FreeBlock* b) {
    return reinterpret_cast<uintptr_t>(b) & ~(uintptr_t{kSlabBytes} - 1);
  };
  std::unordered_map<uintptr_t, size_t> freeBlocks;
  for (const Batch& batch : pool.batches)
    for (const FreeBlock* b = batch.head; b; b = b->next) ++freeBlocks[slabOf(b)];
  size_t released = 0;
  for (auto it = freeBlocks.begin(); it != freeBlocks.end();) {
    if (it->second == kSlabBlocks) {
      ++it;
    } else {
      it = freeBlocks.erase(it);
    }
  }
  if (freeBlocks.empty()) return 0;
  // Regroup the blocks that stay into batches, then let the empty slabs go.
  std::vector<Batch> kept;
  Batch current{nullptr, nullptr};
  size_t inCurrent = 0;
  for (const Batch& batch : pool.batches) {
    for (FreeBlock* b = batch.head; b;) {
      FreeBlock* next = b->next;
      if (!freeBlocks.count(slabOf(b))) {
        b->next = current.head;
        current.head = b;
        if (!current.tail) current.tail = b;
        if (++inCurrent == kBatch) {
          kept.push_back(current);
          current = {nullptr, nullptr};
          inCurrent = 0;
        }
      }
      b = next;
    }
  }
  if (current.head) kept.push_back(current);
  pool.batches = std::move(kept);
  for (const auto& [slab, count] : freeBlocks) {
    std::free(reinterpret_cast<void*>(slab));
    released += kSlabBytes;
  }
  pool.slabs -= freeBlocks.size();
  return released;
#else
  return 0;
#endif
}

size_t pooledNodeBytes() {
#if TAVREL_NODE_POOL
  SharedPool& pool = sharedPool();
  std::lock_guard guard(pool.lock);
  return pool.slabs * kSlabBytes;
#else
  return 0;
#endif
}

}  // namespace tavrel::yaml
