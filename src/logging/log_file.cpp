/*
 * Writes log lines to a size-capped file or to standard output, flushing each one; a running byte
 * count decides when the file starts again.
 */
#include "logging/log_file.hpp"

#include <cerrno>

#include "platform/platform.hpp"

namespace zandori::logging {
namespace fs = std::filesystem;

Result<std::unique_ptr<LogFile>> LogFile::open(const fs::path& path, std::uintmax_t limit) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // A missing file counts as empty.
    if (ec) size = 0;
    if (size >= limit) {
        fs::remove(path, ec);
        size = 0;
    }
    std::FILE* file = platform::open_for_append(path);
    if (!file) return fail(path.string() + ": " + platform::errno_text(errno));
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<LogFile>(new LogFile(path, file, size, limit));
}

LogFile::LogFile(fs::path path, std::FILE* file, std::uintmax_t size, std::uintmax_t limit)
    : path_(std::move(path)), file_(file), size_(size), limit_(limit) {}

LogFile::~LogFile() {
    if (file_) std::fclose(file_);
}

void LogFile::begin_anew() {
    std::fclose(file_);
    std::error_code ec;
    fs::remove(path_, ec);
    file_ = platform::open_for_append(path_);
    size_ = 0;
}

void LogFile::write(std::string_view line) {
    // At a limit of 40,000 with 39,950 bytes held, a 60-byte line starts anew. After a failed
    // reopening size_ stays 0, so begin_anew never closes a null file.
    if (size_ > 0 && size_ + line.size() > limit_) begin_anew();
    // A file that could not be begun anew drops its records; the other sinks still get them.
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
    size_ += line.size();
}

void StdoutSink::write(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace zandori::logging
