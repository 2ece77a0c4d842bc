#pragma once
// SHA-256 taken on a thread of its own, so that hashing a package overlaps
// receiving, writing and unpacking it. Bytes given in memory are copied into
// a few fixed-size chunks; once every chunk waits to be hashed, `update`
// waits for one to come free, so memory stays bounded. Bytes already written
// to a file are read back from it instead, so a download that outpaces the
// hash is never slowed by it: the file is the queue, and the unpacking can
// start while the hash catches up.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "install/sha256.hpp"

namespace zandori::install {

class BackgroundSha256 {
public:
    // Chunks of this many bytes, at most `chunk_count` of them.
    static constexpr std::size_t chunk_bytes = std::size_t(256) << 10;
    static constexpr std::size_t chunk_count = 8;

    BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;
    // Drops whatever is still queued and lets go of the file.
    ~BackgroundSha256();

    void update(std::span<const unsigned char> bytes);
    // The bytes that follow those given so far are in `file` from byte
    // `from`; `file_grew` says how far the file holds them. `update` is not
    // called again until a reset.
    void follow_file(const std::filesystem::path& file, std::uint64_t from);
    void file_grew(std::uint64_t size);
    // Forgets every byte given so far, those still queued included, and
    // lets go of the file (which may then be removed).
    void reset();
    // The digest of every byte given so far; waits for the thread to catch
    // up. Fails when the file could not be read back.
    Result<std::string> hex();

private:
    // Queues the chunk being filled and takes a free one, waiting for it.
    void hand_over();
    bool caught_up() const;
    void run();
    // Hashes what the file holds beyond what was hashed of it; the lock is held on entry and exit.
    void hash_from_file(std::unique_lock<std::mutex>& guard);

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<unsigned char> filling_;
    std::deque<std::vector<unsigned char>> queued_;
    std::vector<std::vector<unsigned char>> spare_;
    std::size_t chunks_made_ = 1;
    bool hashing_ = false;  // the thread is inside `sum_` or `reader_` without the lock
    bool stopping_ = false;
    std::optional<std::filesystem::path> file_;
    std::uint64_t file_hashed_ = 0;  // up to this byte of the file
    std::uint64_t file_size_ = 0;
    std::ifstream reader_;
    std::vector<unsigned char> read_buffer_;
    std::optional<std::string> failure_;
    Sha256 sum_;
    // Without a thread (none could be started) the bytes are hashed as they come.
    std::thread thread_;
};

}  // namespace zandori::install
