#pragma once
// A log file capped at a byte limit, with no archives: a file that already
// holds the limit when opened is begun anew, and output that would take a
// non-empty file past the limit starts a new file instead.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/result.hpp"
#include "logging/log.hpp"

namespace zandori::logging {

inline constexpr std::uintmax_t log_file_limit = 40'000;

class LogFile : public Sink {
public:
    static Result<std::unique_ptr<LogFile>> open(const std::filesystem::path& path,
                                                 std::uintmax_t limit = log_file_limit);
    ~LogFile() override;
    void write(std::string_view line) override;

private:
    LogFile(std::filesystem::path path, std::FILE* file, std::uintmax_t size, std::uintmax_t limit);
    void begin_anew();

    std::filesystem::path path_;
    std::FILE* file_;
    std::uintmax_t size_;
    std::uintmax_t limit_;
};

class StdoutSink : public Sink {
public:
    void write(std::string_view line) override;
};

}  // namespace zandori::logging
