// Memory for the bench programs' reads, starting on a page. A read whose buffer starts a few
// bytes after its place in a page of the file (a buffer from the heap, 16 bytes past a page,
// against a file read from its start) runs at a quarter of the speed on some processors: the
// copy's stores seem to meet the loads that follow them. Neither the limit nor the peer should
// be slowed by where the heap puts its buffer.
#pragma once

#include <cstddef>
#include <new>

template <typename T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t kPage{4096};
  PageAligned() = default;
  template <typename U>
  PageAligned(const PageAligned<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kPage); }
  template <typename U>
  bool operator==(const PageAligned<U>&) const {
    return true;
  }
};
