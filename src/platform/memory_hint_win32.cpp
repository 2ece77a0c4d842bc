#include "platform/memory_hint.hpp"

namespace zandori::platform {

// Large pages on Windows come only from VirtualAlloc with a privilege that
// ordinary users lack; memory already allocated cannot be switched to them.
void prefer_large_pages(void*, std::size_t) {}

}  // namespace zandori::platform
