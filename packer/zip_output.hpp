#pragma once
// Writes a zip container that every reader takes: fixed timestamps and
// attributes (only the executable bit varies), ZIP64 records only where a
// size, an offset or the number of entries needs them. The caller writes
// each entry's data between begin_entry and end_entry.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zandori::packer {

enum class Method : std::uint16_t { stored = 0, deflate = 8 };

class ZipOutput {
public:
    static Result<ZipOutput> create(const std::filesystem::path& path);

    // Writes the local header; the data follows at data_offset().
    Result<void> begin_entry(const std::string& name, std::uint64_t size, bool executable);
    std::uint64_t header_offset() const { return current_.header_offset; }
    std::uint64_t data_offset() const { return current_.data_offset; }
    Result<void> write(std::span<const unsigned char> bytes);
    // Goes back to the entry's first data byte, to write it again another way.
    Result<void> rewind_entry_data();
    // Completes the local header; `compressed` bytes were written since data_offset().
    Result<void> end_entry(Method method, std::uint32_t crc, std::uint64_t compressed);

    Result<void> add_directory(const std::string& name);
    // The central directory and its end records; the zip's size.
    Result<std::uint64_t> finish();

private:
    struct Record {
        std::string name;
        Method method = Method::stored;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressed = 0;
        std::uint64_t header_offset = 0;
        std::uint64_t data_offset = 0;
        std::uint32_t external = 0;
        bool local_zip64 = false;
    };

    ZipOutput(std::filesystem::path path, std::fstream file) : path_(std::move(path)), file_(std::move(file)) {}
    Result<void> put(const std::vector<unsigned char>& bytes);
    Result<void> write_local_header(const Record& record);

    std::filesystem::path path_;
    std::fstream file_;
    std::uint64_t position_ = 0;
    Record current_;
    std::vector<Record> records_;
};

}  // namespace zandori::packer
