/*
 * Feeds one SHA-256 from two sources in order: chunks queued from memory, then bytes read back
 * from a file. The caller fills a chunk and hands it over, and the thread hashes it and returns
 * the buffer for reuse. lock_ guards the queue and the progress counters, while hashing_ marks the
 * time the thread uses sum_ and reader_ unlocked. Anything else that touches those two must first
 * wait for it to clear.
 */
#include "install/background_sha256.hpp"

#include <system_error>
#include <utility>

namespace zandori::install {

BackgroundSha256::BackgroundSha256() {
    filling_.reserve(chunk_bytes);
    read_buffer_.resize(chunk_bytes);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Hashed on the caller's thread instead: slower, never wrong.
    }
}

BackgroundSha256::~BackgroundSha256() {
    if (thread_.joinable()) {
        {
            // Set under the lock so that the thread can't miss it between testing its condition
            // and going to sleep.
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

void BackgroundSha256::update(std::span<const unsigned char> bytes) {
    if (!thread_.joinable()) return sum_.update(bytes);
    while (!bytes.empty()) {
        std::size_t taken = std::min(bytes.size(), chunk_bytes - filling_.size());
        filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (filling_.size() == chunk_bytes) hand_over();
    }
}

void BackgroundSha256::hand_over() {
    std::unique_lock guard(lock_);
    queued_.push_back(std::move(filling_));
    changed_.notify_all();
    // Buffers are allocated only on demand, up to chunk_count. After that the caller waits here
    // until the thread gives one back.
    if (spare_.empty() && chunks_made_ < chunk_count) {
        ++chunks_made_;
        filling_ = {};
        filling_.reserve(chunk_bytes);
        return;
    }
    changed_.wait(guard, [this] { return !spare_.empty(); });
    filling_ = std::move(spare_.back());
    spare_.pop_back();
}

void BackgroundSha256::follow_file(const std::filesystem::path& file, std::uint64_t from) {
    // A partly filled chunk precedes the file's bytes, so it must be queued before the file is
    // followed.
    if (!filling_.empty()) hand_over();
    std::lock_guard guard(lock_);
    file_ = file;
    file_hashed_ = file_size_ = from;
}

void BackgroundSha256::file_grew(std::uint64_t size) {
    std::unique_lock guard(lock_);
    file_size_ = size;
    if (thread_.joinable()) {
        guard.unlock();
        changed_.notify_all();
        return;
    }
    while (!failure_ && file_hashed_ < file_size_) hash_from_file(guard);
}

void BackgroundSha256::reset() {
    filling_.clear();
    std::unique_lock guard(lock_);
    // Only this caller queues chunks, so none can arrive while the thread finishes the one it holds.
    while (!queued_.empty()) {
        queued_.front().clear();
        spare_.push_back(std::move(queued_.front()));
        queued_.pop_front();
    }
    // With the queue empty and no file set, the thread finds nothing new to start once its current
    // piece is done. Progress, failure and sum are cleared only after the wait, because that piece
    // still writes to them.
    file_.reset();
    changed_.wait(guard, [this] { return !hashing_; });
    reader_ = std::ifstream();
    file_hashed_ = file_size_ = 0;
    failure_.reset();
    sum_ = Sha256();
}

bool BackgroundSha256::caught_up() const {
    // A failure counts as caught up; file_hashed_ stops moving after one, and hex would otherwise
    // wait forever.
    return queued_.empty() && !hashing_ && (failure_ || !file_ || file_hashed_ == file_size_);
}

Result<std::string> BackgroundSha256::hex() {
    if (thread_.joinable() && !filling_.empty()) hand_over();
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return caught_up(); });
    if (failure_) return fail(*failure_);
    return sum_.hex();
}

void BackgroundSha256::hash_from_file(std::unique_lock<std::mutex>& guard) {
    // Copied while locked, since reset may clear file_ during the read.
    const std::filesystem::path file = *file_;
    const std::uint64_t from = file_hashed_;
    // At most one chunk per call, so the thread looks at stopping_ and the queue between pieces.
    // 600000 new bytes are taken as 262144, 262144 and 75712.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(file_size_ - from, chunk_bytes));
    hashing_ = true;
    guard.unlock();
    std::span<unsigned char> piece(read_buffer_.data(), wanted);
    std::optional<std::string> failed;
    if (!reader_.is_open()) reader_.open(file, std::ios::binary);
    reader_.seekg(static_cast<std::streamoff>(from));
    reader_.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(wanted));
    if (!reader_ || static_cast<std::size_t>(reader_.gcount()) != wanted) {
        failed = "could not read the downloaded package " + file.string() + " back";
    } else {
        sum_.update(piece);
    }
    guard.lock();
    hashing_ = false;
    if (failed)
        failure_ = std::move(failed);
    else
        file_hashed_ = from + wanted;
    changed_.notify_all();
}

void BackgroundSha256::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] {
            return stopping_ || !queued_.empty() || (file_ && !failure_ && file_hashed_ < file_size_);
        });
        if (stopping_) return;
        // Queued chunks go first because their bytes come before those of the file.
        if (queued_.empty()) {
            hash_from_file(guard);
            continue;
        }
        std::vector<unsigned char> chunk = std::move(queued_.front());
        queued_.pop_front();
        hashing_ = true;
        guard.unlock();
        sum_.update(chunk);
        // Clearing keeps the capacity, so the buffer can be refilled without a new allocation.
        chunk.clear();
        guard.lock();
        hashing_ = false;
        spare_.push_back(std::move(chunk));
        changed_.notify_all();
    }
}

}  // namespace zandori::install
