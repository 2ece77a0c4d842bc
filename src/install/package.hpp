#pragma once
// A downloaded package: small ones in memory, larger ones in a private file
// under the app data folder (the file system that receives the program, so
// the free-space check counts it). Either way its size and SHA-256 are taken
// as the bytes arrive, and the file is removed with the package.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "install/background_sha256.hpp"
#include "platform/output_file.hpp"

namespace zandori::install {

// Up to this size a package stays in memory: a buffer this large costs a
// desktop nothing, and beyond it a game's gigabytes would.
constexpr std::uint64_t default_memory_bound = std::uint64_t(128) << 20;

class Package {
public:
    Package(std::vector<unsigned char> bytes, std::string sha256);
    Package(std::filesystem::path file, std::uint64_t size, std::string sha256);
    // The hash of the last bytes may still be under way: it can overlap the unpacking.
    Package(std::vector<unsigned char> bytes, std::unique_ptr<BackgroundSha256> hashing);
    Package(std::filesystem::path file, std::uint64_t size, std::unique_ptr<BackgroundSha256> hashing);
    Package(Package&& other) noexcept;
    Package& operator=(Package&&) = delete;
    Package(const Package&) = delete;
    ~Package();

    std::uint64_t size() const { return size_; }
    // Waits for the hash to catch up with the last byte; fails when the
    // private file could not be read back for it.
    Result<std::string> sha256() const;
    // The bytes, for a package held in memory.
    const std::vector<unsigned char>* bytes() const { return file_ ? nullptr : &bytes_; }
    // The private file, for a package written to disk.
    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    std::vector<unsigned char> bytes_;
    std::optional<std::filesystem::path> file_;
    std::uint64_t size_;
    mutable std::string sha256_;
    mutable std::unique_ptr<BackgroundSha256> hashing_;
};

// Takes a package's bytes as they arrive, in memory until they pass the
// bound, then in `<spool folder>/<slug>.part`. Whatever it wrote goes with
// it unless `finish` handed the file on.
class PackageSink {
public:
    PackageSink(std::string_view slug, std::uint64_t memory_bound);
    PackageSink(PackageSink&&) = delete;
    ~PackageSink();

    // The announced size, before any byte: a package above the bound goes to
    // the file from its first byte; a smaller one has its buffer reserved.
    Result<void> expect(std::uint64_t announced_bytes);
    // Failures read "out of memory after <n> bytes" or the system's text.
    Result<void> append(std::string_view piece);
    // Drops everything taken so far, for a download that starts over.
    Result<void> restart();
    std::uint64_t size() const { return size_; }
    Result<Package> finish();

private:
    Result<void> spill_to_file();
    void drop_file();

    std::string slug_;
    std::uint64_t bound_;
    std::vector<unsigned char> buffer_;
    std::optional<platform::OutputFile> out_;
    std::optional<std::filesystem::path> file_;
    std::uint64_t size_ = 0;
    std::unique_ptr<BackgroundSha256> sum_;
};

// The folder that holds packages while they download: <app data>/downloads.
Result<std::filesystem::path> spool_folder();

// Removes what an interrupted download of `slug` left; with no slug, what
// every one left. Run before an install of the slug, and at start.
void remove_spooled_packages(std::optional<std::string_view> slug = std::nullopt);

}  // namespace zandori::install
