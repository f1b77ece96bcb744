// Memory for the bench programs' reads, starting on a page. A read whose buffer starts a few
// bytes after its place in a page of the file (a buffer from the heap, 16 bytes past a page,
// against a file read from its start) runs at a quarter of the speed on some processors: the
// copy's stores seem to meet the loads that follow them. Neither the limit nor the peer should
// be slowed by where the heap puts its buffer. The memory still comes from the heap, whose
// blocks are reused from file to file: memory asked of the system afresh for every file costs
// its page faults every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

template <typename T>
struct PageAligned {
  using value_type = T;
  static constexpr std::size_t kPage = 4096;
  PageAligned() = default;
  template <typename U>
  PageAligned(const PageAligned<U>&) {}
  // The heap's own pointer is kept just before the page where the memory starts.
  T* allocate(std::size_t n) {
    void* raw = std::malloc(n * sizeof(T) + kPage + sizeof(void*));
    if (raw == nullptr) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    auto* aligned = reinterpret_cast<char*>((start + kPage - 1) / kPage * kPage);
    std::memcpy(aligned - sizeof(void*), &raw, sizeof raw);
    return reinterpret_cast<T*>(aligned);
  }
  void deallocate(T* p, std::size_t) {
    void* raw = nullptr;
    std::memcpy(&raw, reinterpret_cast<char*>(p) - sizeof(void*), sizeof raw);
    std::free(raw);
  }
  template <typename U>
  bool operator==(const PageAligned<U>&) const {
    return true;
  }
};
