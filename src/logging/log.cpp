/*
 * Formats log records and passes them to a set of sinks through one process-wide logger. The free
 * log function loads the installed pointer and drops the record when there is none; Logger::log
 * then filters, formats and writes under a lock.
 */
#include "logging/log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "base/config.hpp"
#include "base/folders.hpp"
#include "logging/log_file.hpp"
#include "platform/platform.hpp"

namespace zandori::logging {

namespace {

std::atomic<Logger*> installed{nullptr};

const char* level_name(Level level) {
    switch (level) {
        case Level::error:
            return "ERROR";
        case Level::warn:
            return "WARN";
        case Level::info:
            return "INFO";
        case Level::debug:
            return "DEBUG";
        case Level::trace:
            return "TRACE";
    }
    return "INFO";
}

}  // namespace

std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view message) {
    // The calendar arithmetic of <chrono>: UTC without the C library's
    // per-platform gmtime_r / gmtime_s.
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day is never negative. At 90061 s after the
    // epoch, day is 1970-01-02 and the remaining 3661 s give 01:01:01.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    // With a four-digit year the stamp takes 22 characters and a terminator.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02u-%02u][%02d:%02d:%02d]", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    std::string line = stamp;
    line += '[';
    line += target;
    line += "][";
    line += level_name(level);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

bool passes(std::string_view target, Level level) {
    // Relies on Level being declared from most to least severe: error, warn and info compare as at
    // most info.
    if (level <= Level::info) return true;
    // The rest must start with "::", so "zandori::update::fetch" passes at debug while
    // "zandori::updater" does not.
    return target == verbose_target ||
           (target.starts_with(verbose_target) && target.substr(verbose_target.size()).starts_with("::"));
}

Logger::Logger(Clock clock, std::vector<std::unique_ptr<Sink>> sinks)
    : clock_(std::move(clock)), sinks_(std::move(sinks)) {}

void Logger::log(std::string_view target, Level level, std::string_view message) {
    if (!passes(target, level)) return;
    std::string line = format_line(clock_(), target, level, message);
    // Held across all sinks, so lines from different threads neither mix nor differ in order
    // between sinks. Formatting happens before it, so neighbouring lines may be slightly out of
    // time order.
    std::lock_guard guard(lock_);
    for (auto& sink : sinks_) sink->write(line);
}

// release gives up ownership and the logger is never deleted, so a thread that has loaded the
// pointer can go on using it.
void install(std::unique_ptr<Logger> logger) {
    // Installed once for the life of the process; records may be written from any thread.
    installed.store(logger.release());
}

Result<std::unique_ptr<Logger>> open_launcher_logs() {
    auto dir = log_dir();
    if (!dir) return Error{dir.error()};
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return fail(dir->string() + ": " + platform::os_error_text(ec));
    std::vector<std::unique_ptr<Sink>> sinks;
    sinks.push_back(std::make_unique<StdoutSink>());
    for (auto name : {std::string("launcher"), std::string(config::product_name)}) {
        auto file = LogFile::open(*dir / (name + ".log"));
        // One unopenable file fails the whole set; the sinks opened so far are closed as the
        // vector goes.
        if (!file) return Error{file.error()};
        sinks.push_back(std::move(*file));
    }
    return std::make_unique<Logger>([] { return std::chrono::system_clock::now(); }, std::move(sinks));
}

void log(std::string_view target, Level level, std::string_view message) {
    if (Logger* logger = installed.load()) logger->log(target, level, message);
}

}  // namespace zandori::logging
