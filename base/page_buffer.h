#pragma once
// A byte buffer in pages of its own, for a large file read whole and let go
// soon after: its pages go back to the system when it is released, instead of
// staying in the heap as a hole that the next, slightly larger file does not
// fit in, and they are made present in one call instead of one fault per page.

#include <cstddef>
#include <string_view>

namespace tavrel {

class PageBuffer {
 public:
  PageBuffer() = default;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  ~PageBuffer();

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }

  // The first min(size, n) bytes are kept; bytes added are zero. Throws
  // std::bad_alloc when the system refuses the pages.
  void resize(size_t n);
  void clear() { size_ = 0; }
  // Gives every page back to the system.
  void release();

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // whole pages mapped at data_
};

}  // namespace tavrel
