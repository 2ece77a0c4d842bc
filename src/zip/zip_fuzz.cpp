// libFuzzer entry: any bytes as an archive, every entry vetted and decoded
// into nothing. Nothing is written to disk.
#include <cstddef>
#include <cstdint>

#include "zip/archive.hpp"
#include "zip/entry_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = zandori::zip::Archive::open(zandori::zip::Bytes(data, size));
    if (!archive) return 0;
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        (void)zandori::zip::entry_path(archive->entries()[i].name);
        auto read = archive->read(i, [](zandori::zip::Bytes) -> zandori::Result<void> { return {}; });
        (void)read;
    }
    return 0;
}
