#include "base/page_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tavrel {
namespace {

size_t pageSize() {
  static const size_t size = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t{4096};
  }();
  return size;
}

// Makes the pages of [at, at + bytes) present and writable in one call: a fault
// per page costs far more. Older kernels lack the call; the pages then come
// one fault at a time, as they would anyway.
void populate(char* at, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes > 0) ::madvise(at, bytes, MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)bytes;
#endif
}

constexpr size_t kHugePage = size_t{2} << 20;

// A new mapping of `bytes`, started on a huge-page boundary when it spans one
// or more, and marked for huge pages: populating and giving back a few huge
// pages costs far less than doing so for a thousand small ones. Only whole
// huge pages inside the mapping can become huge, so none is partly wasted.
void* mapFresh(size_t bytes) {
  if (bytes < kHugePage)
    return ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void* at = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return at;
  const uintptr_t start = reinterpret_cast<uintptr_t>(at);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) ::munmap(at, aligned - start);
  const uintptr_t end = aligned + bytes;
  if (start + bytes + kHugePage > end)
    ::munmap(reinterpret_cast<void*>(end), start + bytes + kHugePage - end);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PageBuffer::~PageBuffer() {
  release();
}

void PageBuffer::release() {
  if (data_) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void PageBuffer::resize(size_t n) {
  if (n <= capacity_) {
    // Fresh pages read as zero; bytes given up and taken again must too.
    if (n > size_) std::memset(data_ + size_, 0, n - size_);
    size_ = n;
    return;
  }
  const size_t page = pageSize();
  if (n > SIZE_MAX - page) throw std::bad_alloc();
  const size_t wanted = (n + page - 1) / page * page;
  void* at = data_ ? ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE) : mapFresh(wanted);
  if (at == MAP_FAILED) throw std::bad_alloc();
  char* bytes = static_cast<char*>(at);
  // Pages kept across a move are moved, not copied; only the new ones are populated.
  populate(bytes + capacity_, wanted - capacity_);
  if (size_ < capacity_) std::memset(bytes + size_, 0, capacity_ - size_);
  data_ = bytes;
  capacity_ = wanted;
  size_ = n;
}

}  // namespace tavrel
