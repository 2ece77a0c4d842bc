/*
 * Collects a download in memory or in a private file and hands it on as a package that owns the
 * bytes or the file. The sink starts with a buffer and moves to the file when the announced or
 * actual size passes the bound; it does not move back. In memory the hash is fed directly, while
 * for a file it is told how far the file has grown and reads it back. Whichever object holds the
 * path removes the file, so the path must have one owner at a time.
 */
#include "install/package.hpp"

#include <algorithm>
#include <new>
#include <span>
#include <system_error>
#include <utility>

#include "base/folders.hpp"
#include "logging/log.hpp"
#include "platform/memory_hint.hpp"
#include "platform/platform.hpp"

namespace zandori::install {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view spool_suffix = ".part";

void remove_quietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) logging::warn("zandori::install", "could not remove " + file.string() + ": " + platform::os_error_text(ec));
}

}  // namespace

Package::Package(std::vector<unsigned char> bytes, std::string sha256)
    : bytes_(std::move(bytes)), size_(bytes_.size()), sha256_(std::move(sha256)) {}

Package::Package(fs::path file, std::uint64_t size, std::string sha256)
    : file_(std::move(file)), size_(size), sha256_(std::move(sha256)) {}

Package::Package(std::vector<unsigned char> bytes, std::unique_ptr<BackgroundSha256> hashing)
    : bytes_(std::move(bytes)), size_(bytes_.size()), hashing_(std::move(hashing)) {}

Package::Package(fs::path file, std::uint64_t size, std::unique_ptr<BackgroundSha256> hashing)
    : file_(std::move(file)), size_(size), hashing_(std::move(hashing)) {}

Package::Package(Package&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      file_(std::exchange(other.file_, std::nullopt)),
      size_(other.size_),
      sha256_(std::move(other.sha256_)),
      hashing_(std::move(other.hashing_)) {}

// The first successful call waits, keeps the digest and drops the hasher; later calls return the
// kept text. After a failure the hasher stays, and the next call asks it again.
Result<std::string> Package::sha256() const {
    if (hashing_) {
        auto hashed = hashing_->hex();
        if (!hashed) return hashed;
        sha256_ = std::move(*hashed);
        hashing_.reset();
    }
    return sha256_;
}

Package::~Package() {
    // Windows removes no file that is open: the hash lets go of it first.
    hashing_.reset();
    if (file_) remove_quietly(*file_);
}

PackageSink::PackageSink(std::string_view slug, std::uint64_t memory_bound)
    : slug_(slug), bound_(memory_bound), sum_(std::make_unique<BackgroundSha256>()) {}

PackageSink::~PackageSink() {
    // The hash goes before the file for the same reason as in ~Package.
    sum_.reset();
    drop_file();
}

void PackageSink::drop_file() {
    out_.reset();
    if (file_) remove_quietly(*file_);
    file_.reset();
}

Result<void> PackageSink::expect(std::uint64_t announced_bytes) {
    // A size equal to the bound stays in memory. The size is a hint: append checks the real count
    // again, so a wrong announcement does no harm.
    if (announced_bytes > bound_) return out_ ? Result<void>{} : spill_to_file();
    if (out_) return {};
    try {
        buffer_.reserve(static_cast<std::size_t>(announced_bytes));
        platform::prefer_large_pages(buffer_.data(), buffer_.capacity());
    } catch (const std::bad_alloc&) {
        // Growing as the bytes arrive still works when memory allows.
    }
    return {};
}

Result<void> PackageSink::spill_to_file() {
    auto folder = spool_folder();
    if (!folder) return Error{folder.error()};
    if (auto made = platform::create_private_folders(*folder); !made) return made;
    fs::path path = *folder / (slug_ + std::string(spool_suffix));
    auto out = platform::OutputFile::create_private(path);
    if (!out) return fail("could not create the download file " + path.string() + ": " + out.error());
    out_.emplace(std::move(*out));
    // Set only once the file has been created, so drop_file does not remove a file this sink
    // failed to open.
    file_ = path;
    auto written = out_->write(buffer_);
    buffer_ = {};
    // `size_` still counts just the buffered bytes, which are the ones now at the start of the
    // file.
    sum_->follow_file(path, size_);
    return written;
}

Result<void> PackageSink::append(std::string_view piece) {
    auto bytes = std::span(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    // With a bound of 100, 90 bytes held and a piece of 20, the 90 go to the file first and the 20
    // follow below; a piece of 10 would still fit in memory.
    if (!out_ && size_ + bytes.size() > bound_) {
        if (auto spilled = spill_to_file(); !spilled) return spilled;
    }
    if (out_) {
        if (auto written = out_->write(bytes); !written) return written;
        // Counted after the write has succeeded, so the hash is not sent to read bytes that are
        // not in the file.
        size_ += bytes.size();
        sum_->file_grew(size_);
        return {};
    }
    try {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return fail("out of memory after " + std::to_string(size_) + " bytes");
    }
    sum_->update(bytes);
    size_ += bytes.size();
    return {};
}

Result<void> PackageSink::restart() {
    // Remembered before drop_file clears `out_`: a download that needed the file once goes
    // straight to a new one.
    const bool spooled = out_.has_value();
    // This empties the hasher and keeps it for the next try, unlike `sum_.reset()`, which destroys
    // it.
    sum_->reset();
    drop_file();
    buffer_.clear();
    size_ = 0;
    return spooled ? spill_to_file() : Result<void>{};
}

Result<Package> PackageSink::finish() {
    if (!out_) return Package(std::move(buffer_), std::move(sum_));
    // Closed before anyone reads it: Windows would refuse the reader otherwise.
    auto closed = out_->close();
    out_.reset();
    if (!closed) return Error{closed.error()};
    // Taking the path out of `file_` leaves the sink's destructor nothing to remove. If closing
    // failed above, the path is still there and the file goes with the sink. The hasher moves too,
    // so the sink cannot take bytes after this.
    return Package(*std::exchange(file_, std::nullopt), size_, std::move(sum_));
}

Result<fs::path> spool_folder() {
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    return *dir / "downloads";
}

void remove_spooled_packages(std::optional<std::string_view> slug) {
    auto folder = spool_folder();
    if (!folder) return;
    if (slug) {
        std::error_code ec;
        if (fs::exists(*folder / (std::string(*slug) + std::string(spool_suffix)), ec)) {
            remove_quietly(*folder / (std::string(*slug) + std::string(spool_suffix)));
        }
        return;
    }
    std::error_code ec;
    // A folder that does not exist sets the error code, and the loop does not run.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == spool_suffix) remove_quietly(it->path());
    }
}

}  // namespace zandori::install
