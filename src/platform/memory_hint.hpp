#pragma once
// Hints for large in-memory buffers, such as a whole package being downloaded.
#include <cstddef>

namespace zandori::platform {

// Asks the system to back [data, data + size) with large pages where it can:
// filling hundreds of megabytes page by page costs more in page faults than in
// copying. A hint only; nothing changes where the system offers no such thing.
void prefer_large_pages(void* data, std::size_t size);

}  // namespace zandori::platform
