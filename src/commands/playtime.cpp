/*
 * Keeps each program's running time in a JSON file and adds to it from snapshots of what is
 * running. Observe compares a snapshot with the open sessions and, on a start, an end or a due
 * save, reloads the file, adds what the sessions have not yet written and saves it. Totals makes
 * the same sum in memory without writing. Each session remembers how much of it the file already
 * holds, so both can begin from the file without counting time twice, and one mutex covers them.
 */
#include "commands/playtime.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "base/folders.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

Result<fs::path> playtime_path() {
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    return *dir / "playtime.json";
}

std::int64_t epoch_seconds(system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

}  // namespace

Playtimes load_playtimes() {
    Playtimes playtimes;
    auto path = playtime_path();
    if (!path) return playtimes;
    std::ifstream in(*path, std::ios::binary);
    // The last argument turns parse exceptions off: an empty stream or broken JSON gives a
    // discarded value, which is not an object and so returns the empty map below.
    auto parsed = nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
    if (!parsed.is_object()) return playtimes;
    for (const auto& [slug, entry] : parsed.items()) {
        if (!entry.is_object()) continue;
        auto seconds = entry.find("seconds");
        auto last = entry.find("last_played");
        // An entry with a missing or non-integer field, such as 12.5 seconds, is dropped alone and
        // the others still load. Negative seconds are raised to 0.
        if (seconds == entry.end() || !seconds->is_number_integer() || last == entry.end() ||
            !last->is_number_integer()) {
            continue;
        }
        playtimes[slug] = {std::max<std::int64_t>(0, seconds->get<std::int64_t>()), last->get<std::int64_t>()};
    }
    return playtimes;
}

Result<void> save_playtimes(const Playtimes& playtimes) {
    auto path = playtime_path();
    if (!path) return Error{path.error()};
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [slug, playtime] : playtimes) {
        out[slug] = {{"seconds", playtime.seconds}, {"last_played", playtime.last_played}};
    }
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (auto written = registry::write_atomically(*path, out.dump(2) + "\n"); !written) {
        return fail("could not keep the playtime: " + written.error());
    }
    return {};
}

PlaytimeTracker::PlaytimeTracker(Clock clock, std::chrono::seconds save_every)
    : clock_(std::move(clock)), save_every_(save_every) {}

std::int64_t PlaytimeTracker::elapsed_seconds(const Session& session, system_clock::time_point now) const {
    // A clock set back during a session counts nothing rather than taking time away.
    return std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(now - session.started).count());
}

Result<void> PlaytimeTracker::observe(const std::vector<std::string>& running) {
    std::lock_guard guard(lock_);
    const auto now = clock_();
    // A set, so a slug listed twice still makes one session.
    const std::set<std::string, std::less<>> seen(running.begin(), running.end());
    bool changed = false;
    for (const auto& slug : seen) changed = changed || !sessions_.contains(slug);
    for (const auto& [slug, session] : sessions_) changed = changed || !seen.contains(slug);
    // With no open session there is nothing to add, so an idle launcher does not rewrite the file.
    // With a save_every of 60 s and the same games running, a look 40 s after the last save
    // returns here, and one at 60 s writes.
    const bool due = !sessions_.empty() && now - last_saved_ >= save_every_;
    if (!changed && !due) return {};

    auto playtimes = load_playtimes();
    auto sessions = sessions_;
    // Sessions that have just ended are still in this map, so their time up to this look is added
    // before they are erased below. With 90 s elapsed and 60 s saved, 30 s are added and saved
    // becomes 90.
    for (auto& [slug, session] : sessions) {
        auto elapsed = elapsed_seconds(session, now);
        auto& playtime = playtimes[slug];
        playtime.seconds += elapsed - session.saved;
        playtime.last_played = epoch_seconds(now);
        session.saved = elapsed;
    }
    for (const auto& slug : seen) {
        if (sessions.contains(slug)) continue;
        // A new session counts from this look, not from when the game really started, so it adds
        // no seconds yet.
        sessions[slug] = Session{now, 0};
        playtimes[slug].last_played = epoch_seconds(now);
    }
    std::erase_if(sessions, [&](const auto& entry) { return !seen.contains(entry.first); });
    // Nothing is taken as saved until it is: a failed write is tried again at the next look.
    if (auto saved = save_playtimes(playtimes); !saved) return saved;
    sessions_ = std::move(sessions);
    last_saved_ = now;
    return {};
}

Playtimes PlaytimeTracker::totals() const {
    std::lock_guard guard(lock_);
    // The file is read under the lock: a save by observe between this read and the sum would move
    // time out of the sessions that the loaded totals do not have.
    auto playtimes = load_playtimes();
    const auto now = clock_();
    for (const auto& [slug, session] : sessions_) {
        auto& playtime = playtimes[slug];
        playtime.seconds += elapsed_seconds(session, now) - session.saved;
        playtime.last_played = epoch_seconds(now);
    }
    return playtimes;
}

}  // namespace zandori::commands
