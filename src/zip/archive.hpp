#pragma once
// A zip archive read from memory or from a file: libzip for the container (ZIP64 included,
// split archives refused) and for bzip2; every other method is read raw and
// decoded here (zlib, our Deflate64, liblzma, libzstd).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "zip/sink.hpp"

struct zip;
struct zip_source;

namespace zandori::zip {

struct Entry {
    std::string name;  // as stored, UTF-8
    std::uint16_t method;
    std::uint64_t size;
    std::uint32_t crc;
    bool encrypted;
    bool symlink;
    bool executable;  // the Unix mode says so
    bool unix_mode;   // the archive carries a Unix mode for it (not so from Windows)
};

class Archive {
public:
    // `bytes` must outlive the archive. The error is the reader's description.
    static Result<Archive> open(Bytes bytes);
    // The file must stay unchanged while the archive and its readers live.
    static Result<Archive> open_file(const std::filesystem::path& path);

    const std::vector<Entry>& entries() const { return entries_; }

    // Another reader on the same bytes or file: one reader serves one thread at a time.
    Result<Archive> reopen() const;

    // Decodes entry `index` to `sink`, then checks its size and CRC-32.
    Result<void> read(std::size_t index, const Sink& sink) const;

private:
    struct Close {
        void operator()(::zip* archive) const;
    };
    using Origin = std::variant<Bytes, std::filesystem::path>;
    Archive(Origin origin, std::unique_ptr<::zip, Close> handle, std::vector<Entry> entries)
        : origin_(std::move(origin)), handle_(std::move(handle)), entries_(std::move(entries)) {}

    // Takes `source` over, freed on failure too.
    static Result<Archive> open_source(::zip_source* source, Origin origin);

    Result<void> read_decoded(std::size_t index, const Sink& sink) const;
    Result<void> read_streamed(std::size_t index, const Sink& sink) const;
    Result<void> read_raw(std::size_t index, const Sink& sink) const;

    Origin origin_;
    std::unique_ptr<::zip, Close> handle_;
    std::vector<Entry> entries_;
};

bool supported_method(std::uint16_t method);

}  // namespace zandori::zip
