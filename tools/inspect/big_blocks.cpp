// korvane-inspect's allocator for large blocks.
//
// Decoding the 8 MiB paper document allocates a few large blocks: the reader's index of the
// document's structure (tens of MB reserved, about 6 MB written) and the equity curve's vector as
// it doubles to its 4 MB. With ordinary 4 KiB pages each page written faults on first touch;
// those six to seven thousand faults cost the process more than decoding did. Blocks from 1 MiB
// up are therefore mapped here on their own and offered to the kernel for transparent huge pages,
// so the same memory comes in 2 MiB pages, a handful of faults. Where huge pages are not available
// this is an ordinary mapping, as glibc would make for such a block anyway.
//
// Every allocation of the program goes through the replaceable global operator new (the
// allocation functions of the standard library's and the reader's containers included); small
// ones stay with malloc. A header in front of each block says which way it came.
#if defined(__linux__)
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::uint64_t kMapped = 0x6D61707065646B76;  // marks a mapped block

struct Header {
  std::uint64_t mapped;  // kMapped, or 0 for a block from malloc
  std::uint64_t length;  // of the whole mapping
  std::uintptr_t base;   // where the mapping starts
  std::uint64_t unused;  // keeps the block 16-byte aligned, as operator new promises
};
constexpr std::size_t kHeader = sizeof(Header);
static_assert(kHeader % 16 == 0);

void* allocate(std::size_t size) noexcept {
  if (size >= kLarge && size < SIZE_MAX / 4) {
    // Room to start the block on a 2 MiB boundary (where a huge page can back it) with its
    // header just below; the mapping's unused front is never touched and costs nothing.
    const std::size_t length = (size + 2 * kHugePage) / kHugePage * kHugePage;
    void* area = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area != MAP_FAILED) {
      const auto base = reinterpret_cast<std::uintptr_t>(area);
      const std::uintptr_t block = (base + kHeader + kHugePage - 1) / kHugePage * kHugePage;
      ::madvise(reinterpret_cast<void*>(block), base + length - block, MADV_HUGEPAGE);
      *reinterpret_cast<Header*>(block - kHeader) = {kMapped, length, base, 0};
      return reinterpret_cast<void*>(block);
    }
  }
  void* raw = std::malloc(size + kHeader);
  if (raw == nullptr) return nullptr;
  *static_cast<Header*>(raw) = {0, 0, 0, 0};
  return static_cast<char*>(raw) + kHeader;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  auto* header = reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader);
  if (header->mapped == kMapped) {
    ::munmap(reinterpret_cast<void*>(header->base), header->length);
  } else {
    std::free(header);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size == 0 ? 1 : size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
#endif
