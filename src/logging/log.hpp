#pragma once
// The launcher's logging facility: one line per record,
// "[date][time][target][LEVEL] message" in UTC, written to every sink.
// Records below info are dropped, except the self-updater's, which pass at
// every level.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zandori::logging {

enum class Level { error, warn, info, debug, trace };

// The module whose records pass at every level.
inline constexpr std::string_view verbose_target = "zandori::update";

using Clock = std::function<std::chrono::system_clock::time_point()>;

std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view message);

bool passes(std::string_view target, Level level);

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view line) = 0;
};

class Logger {
public:
    Logger(Clock clock, std::vector<std::unique_ptr<Sink>> sinks);
    void log(std::string_view target, Level level, std::string_view message);

private:
    Clock clock_;
    std::mutex lock_;
    std::vector<std::unique_ptr<Sink>> sinks_;
};

// The process-wide facility, set up once during start-up. Records logged
// before that (or in tests that never set it up) go nowhere.
void install(std::unique_ptr<Logger> logger);

// Standard output plus launcher.log and <product>.log in the log directory,
// which is created when missing. Fails when a file cannot be opened.
Result<std::unique_ptr<Logger>> open_launcher_logs();

void log(std::string_view target, Level level, std::string_view message);
inline void error(std::string_view target, std::string_view message) { log(target, Level::error, message); }
inline void warn(std::string_view target, std::string_view message) { log(target, Level::warn, message); }
inline void info(std::string_view target, std::string_view message) { log(target, Level::info, message); }
inline void debug(std::string_view target, std::string_view message) { log(target, Level::debug, message); }
inline void trace(std::string_view target, std::string_view message) { log(target, Level::trace, message); }

}  // namespace zandori::logging
