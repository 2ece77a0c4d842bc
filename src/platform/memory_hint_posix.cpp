#include <sys/mman.h>

#include <cstdint>

#include "platform/memory_hint.hpp"

namespace zandori::platform {

void prefer_large_pages(void* data, std::size_t size) {
    // Only whole 2 MiB blocks inside the range can become huge pages.
    constexpr std::uintptr_t block = std::uintptr_t(2) << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + block - 1) & ~(block - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(block - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace zandori::platform
