/*
 * Keeps one speed limit for the whole process and works out how long a download must wait to stay
 * under it. The value is read from the settings file on first use and then held in an atomic, so
 * reading it takes no lock on the saving path. A change goes to disk first and to memory second.
 * The limiter has no clock and does not sleep: its caller passes the new bytes, the time and the
 * current limit, and does the waiting.
 */
#include "install/download_limit.hpp"

#include <atomic>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/folders.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"

namespace zandori::install {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view settings_name = "download-settings.json";
constexpr std::string_view limit_member = "bytesPerSecond";

// The setting as this process holds it, read from disk on first use.
std::atomic<std::uint64_t> current_limit{0};
std::once_flag loaded;
std::mutex saving;

bool settable(std::uint64_t bytes_per_second) {
    return bytes_per_second == 0 ||
           (bytes_per_second >= slowest_download_limit && bytes_per_second <= fastest_download_limit);
}

std::uint64_t read_saved_limit() {
    auto dir = app_data_dir();
    if (!dir) return 0;
    std::ifstream in(*dir / settings_name, std::ios::binary);
    if (!in) return 0;
    // With exceptions turned off, a syntax error gives a discarded value, which is no object and
    // so reads as no limit.
    auto settings = nlohmann::json::parse(in, nullptr, false);
    if (!settings.is_object()) return 0;
    auto value = settings.find(limit_member);
    if (value == settings.end() || !value->is_number_unsigned()) return 0;
    // A file written by hand, or before the range was kept natively, must not
    // hold every download at a crawl: such a limit counts as none.
    auto limit = value->get<std::uint64_t>();
    return settable(limit) ? limit : 0;
}

void load_once() {
    std::call_once(loaded, [] { current_limit = read_saved_limit(); });
}

Result<void> save_limit(std::uint64_t bytes_per_second) {
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    if (auto made = platform::create_private_folders(*dir); !made) return made;
    nlohmann::ordered_json settings;
    settings[std::string(limit_member)] = bytes_per_second;
    const std::string text = settings.dump() + "\n";
    const fs::path path = *dir / settings_name;
    const fs::path fresh = *dir / (std::string(settings_name) + ".new");
    auto out = platform::OutputFile::create(fresh, false);
    if (!out) return Error{out.error()};
    auto written = out->write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    auto closed = out->close();
    if (!written) return written;
    if (!closed) return closed;
    std::error_code ec;
    // The old settings stay whole until this rename, so a write that fails halfway costs only the
    // new value.
    fs::rename(fresh, path, ec);
    if (ec) return fail(platform::os_error_text(ec));
    return {};
}

}  // namespace

std::uint64_t download_limit() {
    load_once();
    return current_limit;
}

Result<void> set_download_limit(std::uint64_t bytes_per_second) {
    if (!settable(bytes_per_second)) {
        return fail("speed limit refused: " + std::to_string(bytes_per_second) +
                    " bytes per second is outside 0.1 to 1000 MB/s (" + std::to_string(slowest_download_limit) +
                    " to " + std::to_string(fastest_download_limit) + " bytes per second, or 0 for none)");
    }
    // The saved value must be loaded before the new one is stored; otherwise the first later read
    // would put the old one back.
    load_once();
    // Two savers would write the same ".new" file.
    std::lock_guard lock(saving);
    if (auto saved = save_limit(bytes_per_second); !saved) return saved;
    current_limit = bytes_per_second;
    return {};
}

std::chrono::steady_clock::duration RateLimiter::owed(std::uint64_t bytes, Time now, std::uint64_t limit) {
    using std::chrono::steady_clock;
    if (limit == 0) {
        started_ = false;
        return steady_clock::duration::zero();
    }
    auto due = [&] {
        return start_ + std::chrono::duration_cast<steady_clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(bytes_) / static_cast<double>(limit)));
    };
    // A count more than a second behind its schedule starts again at `now`, which drops the unused
    // time. A changed limit does too, since the old bytes were paced at another rate.
    if (!started_ || limit != limit_ || now - due() > std::chrono::seconds(1)) {
        started_ = true;
        limit_ = limit;
        start_ = now;
        bytes_ = 0;
    }
    bytes_ += bytes;
    // At 1,000,000 bytes per second, 500,000 bytes at the start are due at 0.5 s, so the wait is
    // 0.5 s; 250,000 more arriving then are due at 0.75 s, a wait of 0.25 s.
    const Time until = due();
    return until > now ? until - now : steady_clock::duration::zero();
}

}  // namespace zandori::install
