/*
 * Covers the path of a log record from level filter to line format to files on disk. The logger
 * asks its clock for the time, drops records whose target and level do not pass, and hands the
 * formatted line to every sink it owns. A log file limits its own size by starting over, both when
 * it is opened and when a write would take it past the limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "logging/log_file.hpp"
#include "temp_app_data.hpp"

using namespace zandori::logging;
using namespace std::chrono;

TEST(LogLine, FormatIsUtcWithUpperCaseLevels) {
    // The 999 milliseconds show that the time is cut to whole seconds and not rounded: the line
    // says 09, not 10.
    auto when = sys_days{year{2026} / 3 / 7} + hours{4} + minutes{5} + seconds{9} + milliseconds{999};
    EXPECT_EQ(format_line(when, "zandori::shell", Level::warn, "window shown"),
              "[2026-03-07][04:05:09][zandori::shell][WARN] window shown\n");
    // An empty message still leaves the space after the level, so the line keeps its shape.
    EXPECT_EQ(format_line(when, "t", Level::trace, ""), "[2026-03-07][04:05:09][t][TRACE] \n");
}

TEST(LogLevels, InfoAndAboveExceptTheSelfUpdater) {
    struct Row {
        const char* target;
        Level level;
        bool passes;
    };
    // The exception holds for zandori::update and whatever follows it after "::". The target
    // zandori::updater merely begins with the same letters, so its debug record is dropped like
    // any other.
    const Row rows[] = {
        {"zandori::shell", Level::error, true},    {"zandori::shell", Level::info, true},
        {"zandori::shell", Level::debug, false},   {"zandori::shell", Level::trace, false},
        {"zandori::update", Level::trace, true},   {"zandori::update::manifest", Level::debug, true},
        {"zandori::updater", Level::debug, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(passes(row.target, row.level), row.passes);
    }
}

using LogFileLimit = TempAppData;

TEST_F(LogFileLimit, FilesAreBegunAnewAtTheLimit) {
    auto path = root_ / "launcher.log";
    struct Row {
        const char* name;
        std::size_t existing;  // bytes in the file before it is opened
        std::string output;    // written once after opening
        std::size_t size_after;
    };
    // The limit is 40,000 bytes, and opening is stricter than writing. A file already at 40,000 is
    // emptied on opening, but a write may fill it to exactly that. With 39,999 bytes present, two
    // more would make 40,001, so the file restarts and holds just those two. Output is never
    // split, so a single large piece may exceed the limit in an empty file.
    const Row rows[] = {
        {"exactly the limit at open is replaced", 40'000, "", 0},
        {"just below the limit stays", 39'999, "", 39'999},
        {"one more byte fits exactly", 39'999, "x", 40'000},
        {"output that would pass the limit starts a new file", 39'999, "xy", 2},
        {"empty file takes output larger than the limit", 0, std::string(50'000, 'z'), 50'000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write(path, std::string(row.existing, 'a'));
        auto file = LogFile::open(path);
        ASSERT_TRUE(file.ok()) << file.error();
        if (!row.output.empty()) (*file)->write(row.output);
        // Measured while the log file is still open, so a write has to reach the disk without
        // waiting for a close.
        EXPECT_EQ(std::filesystem::file_size(path), row.size_after);
    }
}

TEST_F(LogFileLimit, LoggerWritesEveryPassingRecordToEverySink) {
    auto first = LogFile::open(root_ / "a.log");
    auto second = LogFile::open(root_ / "b.log");
    ASSERT_TRUE(first.ok() && second.ok());
    std::vector<std::unique_ptr<Sink>> sinks;
    // Ownership moves to the logger with the list, so first and second must not be used after
    // this.
    sinks.push_back(std::move(*first));
    sinks.push_back(std::move(*second));
    auto fixed = sys_days{year{2026} / 12 / 16} + hours{23} + minutes{59} + seconds{59};
    Logger logger([fixed] { return fixed; }, std::move(sinks));
    logger.log("zandori::shell", Level::info, "ready");
    logger.log("zandori::shell", Level::debug, "dropped");
    for (const char* name : {"a.log", "b.log"}) {
        // Comparing the whole content also proves that the debug record reached neither file.
        EXPECT_EQ(read(root_ / name), "[2026-12-16][23:59:59][zandori::shell][INFO] ready\n");
    }
}
