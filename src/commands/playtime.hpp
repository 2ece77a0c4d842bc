#pragma once
// How long each program has run and when it last ran, counted from the games
// the relay lists (whoever started them), kept in playtime.json of the app
// data folder across restarts.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zandori::commands {

struct Playtime {
    std::int64_t seconds = 0;
    // Seconds since the epoch; 0 when never seen running.
    std::int64_t last_played = 0;
    bool operator==(const Playtime&) const = default;
};

using Playtimes = std::map<std::string, Playtime, std::less<>>;

// A missing or unreadable file reads as no playtime at all.
Playtimes load_playtimes();
Result<void> save_playtimes(const Playtimes& playtimes);

// Turns snapshots of the running games into sessions: a session starts when a
// game is first seen and ends when it is seen gone, and its whole length is
// added to the program's total. While sessions run, what they have counted so
// far is written at least every `save_every`, so that a crash of the launcher
// loses at most that much; every start and end is written at once.
class PlaytimeTracker {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    PlaytimeTracker(Clock clock, std::chrono::seconds save_every);

    // `running`: the slugs the relay lists now.
    Result<void> observe(const std::vector<std::string>& running);

    // The kept totals with what the running sessions have counted since.
    Playtimes totals() const;

private:
    struct Session {
        std::chrono::system_clock::time_point started;
        // Seconds of this session already in the file.
        std::int64_t saved = 0;
    };

    std::int64_t elapsed_seconds(const Session& session, std::chrono::system_clock::time_point now) const;

    const Clock clock_;
    const std::chrono::seconds save_every_;
    mutable std::mutex lock_;
    std::map<std::string, Session, std::less<>> sessions_;
    std::chrono::system_clock::time_point last_saved_{};
};

}  // namespace zandori::commands
