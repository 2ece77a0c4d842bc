/*
 * Downloads and installs packages from servers that cut, stall, hold or swap them, and checks that
 * the result is the right package whole or a stated failure with nothing left behind. The first
 * tests fetch a package alone, the LargePackage ones follow it through its private file into the
 * tools folder, and others check the rate arithmetic and the commands. Several share one pattern:
 * the server holds at a byte, the test waits until the events show that byte, acts, and then looks
 * at the requests and files. Running downloads are reached by slug and the speed limit is global,
 * so a test must not leave either behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <thread>

#include "zip_writer.hpp"
#include "commands/download_commands.hpp"
#include "install/download.hpp"
#include "install/download_control.hpp"
#include "install/download_limit.hpp"
#include "install/install.hpp"
#include "install/sha256.hpp"
#include "install/staged_switch.hpp"
#include "no_events.hpp"
#include "package_server.hpp"
#include "recorded_events.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

using namespace zandori;
using fixtures::Connection;
using fixtures::Progress;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto npos = std::string::npos;

// Bytes no two offsets share, so a spliced or shifted package shows.
std::string package_of(std::size_t size, int version) {
    std::string bytes(size, '\0');
    // The three xor-shifts below map a state of zero to zero, so the seed must not be zero. Equal
    // size and version give equal bytes, which lets a test build the expected package again
    // instead of keeping it.
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(version);
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

// A package is held either in memory or in a file, and bytes() tells which; the comparisons work
// the same for both.
std::string text_of(const install::Package& package) {
    if (package.bytes()) return {package.bytes()->begin(), package.bytes()->end()};
    return test_files::read_file(*package.file());
}

std::string sha256_of(const std::string& bytes) {
    return install::sha256_hex(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// Short enough that the tests take a moment, and a stall shows within it.
install::DownloadRules quick_rules() {
    // Three waits allow four tries, the first one and one after each wait, which is the "gave up
    // after 4 tries" the tests expect. The 300 ms also appears in the text of the stall failure.
    install::DownloadRules rules;
    rules.stall_limit = 300ms;
    rules.retry_waits = {10ms, 20ms, 40ms};
    return rules;
}

// The figure goes back only where a "restarted" event says it starts anew.
bool never_goes_back(const std::vector<Progress>& events) {
    // Standing still is allowed, falling is not: 5000, 5000, 4000 fails. A start-over against a
    // package of the same size sends no "restarted" event, so its figure must not drop while the
    // early bytes arrive again.
    std::uint64_t shown = 0;
    for (const auto& event : events) {
        if (event.phase == "restarted") shown = 0;
        if (event.phase != "download" && event.phase != "paused") continue;
        if (event.downloaded < shown) return false;
        shown = event.downloaded;
    }
    return true;
}

// No event shows more bytes than the total it names, when it names one.
bool never_passes_the_total(const std::vector<Progress>& events) {
    // A total of 0 stands for a size the server did not announce, so there is nothing to compare
    // with.
    return std::none_of(events.begin(), events.end(),
                        [](const Progress& event) { return event.total > 0 && event.downloaded > event.total; });
}

std::size_t count_phase(const std::vector<Progress>& events, const std::string& phase) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const Progress& event) { return event.phase == phase; }));
}

// Waits for what another thread is about to do; the deadline only keeps a
// broken build from hanging.
template <typename Condition>
bool eventually(Condition condition) {
    // On the deadline it returns false instead of failing the test itself, so callers wrap it in
    // ASSERT_TRUE to stop there.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The install took every byte the server sent before it held.
bool shown(fixtures::RecordedEvents& events, std::uint64_t bytes) {
    // Works on a copy taken under the events' lock, because the download's thread may still be
    // adding to the list.
    for (const auto& event : events.snapshot()) {
        if (event.phase == "download" && event.downloaded >= bytes) return true;
    }
    return false;
}

bool has_phase(fixtures::RecordedEvents& events, const std::string& phase) {
    for (const auto& event : events.snapshot()) {
        if (event.phase == phase) return true;
    }
    return false;
}

}  // namespace

TEST(ResumedDownload, EveryBreakEndsInTheWholePackageOrTheStatedFailure) {
    // Versions 0 and 1 have the same size and differ only in content, so a swap between them
    // cannot be noticed by length. Version 2 is half as long, which makes the total itself change.
    const std::size_t n = 200000;
    const std::vector<std::string> versions = {package_of(n, 0), package_of(n, 1), package_of(n / 2, 2)};
    struct Row {
        const char* name;
        std::vector<Connection> connections;
        int expected_version;  // -1: the download fails
        std::string error;
        // An empty optional leaves the count unchecked, for rows where the bytes sent depend on
        // how soon the client drops a wrong answer.
        std::optional<std::size_t>
            resent;                // body bytes the server sent twice (at most, when not 0), when that is certain
        std::size_t restarts = 0;  // "restarted" events: start-overs against another size
    };
    // Each list scripts the connections in order, and later ones behave. In the row with the
    // smaller package the first connection sends 150000 bytes of version 0. The second finds "v0"
    // no longer matching and sends all 100000 bytes of version 2. That makes 250000 sent for a
    // package of 100000, so up to 150000 count as sent again, with one restart.
    const Row rows[] = {
        {"closed early", {{.stop_at = 1000}}, 0, "", 0},
        {"closed in the middle", {{.stop_at = n / 2}}, 0, "", 0},
        {"closed one byte before the end", {{.stop_at = n - 1}}, 0, "", 0},
        {"closed twice", {{.stop_at = 5000}, {.stop_at = n / 2}}, 0, "", 0},
        {"silent in the middle", {{.stop_at = n / 2, .silent = true}}, 0, "", 0},
        {"ignores Range", {{.stop_at = n / 2}, {.ignore_range = true}}, 0, "", n / 2},
        {"package changed between tries", {{.stop_at = n / 2}, {.version = 1}}, 1, "", n / 2},
        {"package changed to a smaller one", {{.stop_at = 3 * n / 4}, {.version = 2}}, 2, "", 3 * n / 4, 1},
        {"range ends before the last byte", {{.stop_at = n / 2}, {.range_ends_at = 3 * n / 4}}, 0, "", 0},
        {"range ends before the last byte, twice",
         {{.stop_at = n / 2}, {.range_ends_at = 3 * n / 5}, {.range_ends_at = 4 * n / 5}},
         0,
         "",
         0},
        // Its Content-Range and its length disagree: nothing of it can be trusted.
        {"range names the last byte but its body stops short",
         {{.stop_at = n / 2}, {.range_ends_at = 3 * n / 4, .range_claims_end = true}},
         0,
         "",
         std::nullopt},
        {"range answered before the byte reached", {{.stop_at = n / 2}, {.range_shift = -1000}}, 0, "", std::nullopt},
        {"range answered past the byte reached", {{.stop_at = n / 2}, {.range_shift = 1000}}, 0, "", std::nullopt},
        // The range of another package must never be spliced on: the download starts over.
        {"changed package's range sent despite If-Range",
         {{.stop_at = n / 2}, {.ignore_if_range = true, .version = 1}},
         1,
         "",
         std::nullopt},
        {"closes early on every try",
         {{.stop_at = n / 2}, {.stop_at = n / 2}, {.stop_at = n / 2}, {.stop_at = n / 2}},
         -1,
         "download read failed: response body closed before all bytes were read (gave up after 4 tries)",
         0},
        {"silent on every try",
         {{.stop_at = n / 2, .silent = true},
          {.stop_at = n / 2, .silent = true},
          {.stop_at = n / 2, .silent = true},
          {.stop_at = n / 2, .silent = true}},
         -1,
         "download read failed: no data arrived for 300 ms (gave up after 4 tries)",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::PackageServer server(versions, row.connections);
        fixtures::RecordedEvents events;
        auto package =
            install::fetch_package("keyjam", server.url(), events, fixtures::SteppingClock{1s}, {}, quick_rules());
        if (row.expected_version < 0) {
            ASSERT_FALSE(package.ok());
            EXPECT_EQ(package.error(), row.error);
        } else {
            ASSERT_TRUE(package.ok()) << package.error();
            const std::string& expected = versions[static_cast<std::size_t>(row.expected_version)];
            EXPECT_EQ(package->size(), expected.size());
            // Compared inside EXPECT_TRUE so that a failure does not print two packages of binary
            // data.
            EXPECT_TRUE(text_of(*package) == expected);
            // Checked against a hash of the expected bytes, so a digest that still included bytes
            // thrown away at a start-over would show.
            auto digest = package->sha256();
            ASSERT_TRUE(digest.ok()) << digest.error();
            EXPECT_EQ(*digest, sha256_of(expected));
            // The last event must show the full size as both figures and a speed of 0, also after
            // a start-over against another size.
            EXPECT_EQ(events.progress.back(), (Progress{"keyjam", "download", expected.size(), expected.size(), 0}));
        }
        if (row.resent) {
            const std::size_t sent = server.body_bytes_sent();
            // A download that fails has no whole package to measure against. Its first connection
            // sends up to stop_at; the later ones are asked to go on from there, have the same
            // stop_at and so send no body. The difference below is unsigned, so sending too little
            // wraps to a huge number and fails as well.
            const std::size_t whole = row.expected_version < 0
                                          ? row.connections.front().stop_at
                                          : versions[static_cast<std::size_t>(row.expected_version)].size();
            // A resumed download re-sends nothing; one that starts over re-sends
            // at most what the broken try was handed (the close may cut its last
            // piece short, as seen under wine).
            if (*row.resent == 0) {
                EXPECT_EQ(sent - whole, 0u);
            } else {
                EXPECT_GT(sent - whole, 0u);
                EXPECT_LE(sent - whole, *row.resent);
            }
        }
        EXPECT_TRUE(never_goes_back(events.progress));
        EXPECT_TRUE(never_passes_the_total(events.progress));
        EXPECT_EQ(count_phase(events.progress, "restarted"), row.restarts);
        const auto requests = server.requests();
        // The first connection of each row breaks off, so there is at least one more request to
        // look at.
        ASSERT_GE(requests.size(), 2u);
        // Offsets count the bytes of the package as stored; a compressed body would make the byte
        // to resume from meaningless.
        EXPECT_NE(requests[0].find("Accept-Encoding: identity"), npos) << requests[0];
        EXPECT_EQ(requests[0].find("Range:"), npos) << requests[0];
        // The first connection of each row serves version 0 with a strong ETag, so this is the tag
        // the second request must send back.
        EXPECT_NE(requests[1].find("If-Range: \"v0\""), npos) << requests[1];
    }
}

TEST(ResumedDownload, WithoutAValidatorADownloadStartsOverRatherThanSplice) {
    // No ETag, no Last-Modified: nothing proves the rest belongs to the same package.
    const std::string body = package_of(100000, 0);
    int connection = 0;
    fixtures::LoopbackHttp http([&](int client, const std::string&) {
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        // Both replies announce 100000 bytes, but the first connection closes after 30000. The
        // second sends everything whatever was asked, so a client that simply appended would end
        // up with 130000 bytes.
        fixtures::send_all(client, reply + (connection++ == 0 ? body.substr(0, 30000) : body));
    });
    fixtures::RecordedEvents events;
    auto package =
        install::fetch_package("keyjam", http.url("/p"), events, fixtures::SteppingClock{1s}, {}, quick_rules());
    ASSERT_TRUE(package.ok()) << package.error();
    EXPECT_TRUE(text_of(*package) == body);
    // One broken try and one complete one; the start-over did not need a third connection.
    EXPECT_EQ(connection, 2);
    EXPECT_TRUE(never_goes_back(events.progress));
}

// Each row breaks the first connection halfway and reads the second request: either it asks for
// the rest and names the validator, or it asks for the whole package. The bytes must come out
// right both ways.
TEST(ResumedDownload, OnlyAStrongValidatorTakesUpTheRestOfAPackage) {
    const std::size_t n = 200000;
    const std::string package = package_of(n, 0);
    struct Row {
        const char* name;
        fixtures::Validator validator;
        std::string if_range;  // the second request's If-Range; empty: that request starts over
    };
    const Row rows[] = {
        {"strong ETag", fixtures::Validator::strong_etag, "\"v0\""},
        // An entity tag exists, so the date may not stand in for it.
        {"weak ETag", fixtures::Validator::weak_etag, ""},
        {"Last-Modified a day before the answer", fixtures::Validator::dates, "Sun, 01 Nov 2026 08:49:37 GMT"},
        {"Last-Modified within the answer's second", fixtures::Validator::same_second, ""},
        {"neither", fixtures::Validator::none, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second connection lies past the list and takes over the validator, so the If-Range
        // sent is compared with the same kind of text the first answer gave.
        fixtures::PackageServer server({package}, {{.stop_at = n / 2, .validator = row.validator}});
        fixtures::RecordedEvents events;
        auto fetched =
            install::fetch_package("keyjam", server.url(), events, fixtures::SteppingClock{1s}, {}, quick_rules());
        ASSERT_TRUE(fetched.ok()) << fetched.error();
        EXPECT_TRUE(text_of(*fetched) == package);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        if (row.if_range.empty()) {
            // "Range:" is also the end of "If-Range:", so this one search rules out both headers.
            EXPECT_EQ(requests[1].find("Range:"), npos) << requests[1];
        } else {
            EXPECT_NE(requests[1].find("\r\nRange: bytes=" + std::to_string(n / 2) + "-\r\n"), npos) << requests[1];
            EXPECT_NE(requests[1].find("\r\nIf-Range: " + row.if_range + "\r\n"), npos) << requests[1];
        }
    }
}

namespace {

// Pauses the download from inside the event of the first piece that reaches
// `bytes`, while the server still has most of the package to send.
class PausingEvents : public fixtures::RecordedEvents {
public:
    // Keeps a reference to the control, which must therefore outlive the events object and the
    // download that reports to it.
    PausingEvents(install::DownloadControl& control, std::uint64_t bytes) : control_(control), bytes_(bytes) {}

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        fixtures::RecordedEvents::emit(event, payload);
        // Once paused_at is set the pause is not asked for again. Without that check the first
        // piece after the resume would pause the download a second time, with nobody left to
        // resume it.
        if (payload.at("phase") != "download" || payload.at("downloaded") < bytes_ || paused_at) return;
        paused_at = payload.at("downloaded").get<std::uint64_t>();
        // The base class has let go of its lock by now, so the pause is not requested while the
        // event list is locked.
        control_.pause();
    }
    // Written on the download's thread before the pause it causes.
    std::optional<std::uint64_t> paused_at;

private:
    install::DownloadControl& control_;
    std::uint64_t bytes_;
};

}  // namespace

TEST(PausedDownload, TakesNothingWhileTheServerKeepsSending) {
    // Far more than the socket buffers hold, so the server is still writing at the pause.
    const std::string package = package_of(std::size_t(8) << 20, 0);
    fixtures::PackageServer server({package}, {});
    install::DownloadControl control;
    // Pauses at the first event that shows 262144 of the 8388608 bytes or more. The exact figure
    // depends on how the pieces arrive, so the checks use the recorded paused_at.
    PausingEvents events(control, 256 * 1024);
    auto download = std::async(std::launch::async, [&] {
        return install::fetch_package("keyjam", server.url(), events, fixtures::SteppingClock{1s}, {}, quick_rules(),
                                      &control);
    });
    // Also stops waiting when the download has ended, so a pause that was ignored fails at once
    // and not after the deadline.
    ASSERT_TRUE(
        eventually([&] { return has_phase(events, "paused") || download.wait_for(0s) == std::future_status::ready; }));
    ASSERT_TRUE(has_phase(events, "paused")) << "the transfer ran on through the pause";
    // Can be read here without a lock: it was written before the "paused" event was recorded, and
    // has_phase() saw that event through the events' lock.
    const std::uint64_t paused_at = *events.paused_at;
    const auto at_pause = events.snapshot();
    control.resume();
    auto fetched = download.get();
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_TRUE(text_of(*fetched) == package);

    // Not one piece was taken between the pause and the "paused" event.
    auto paused = std::find_if(at_pause.begin(), at_pause.end(), [](const Progress& e) { return e.phase == "paused"; });
    // The iterator is valid because the same phase was found before the snapshot was taken. The
    // event repeats the exact figure at which the pause was asked for, with the speed at 0.
    EXPECT_EQ(*paused, (Progress{"keyjam", "paused", paused_at, package.size(), 0}));
    for (auto event = at_pause.begin(); event != paused; ++event) EXPECT_LE(event->downloaded, paused_at);
    const auto requests = server.requests();
    // The pause gives up the first connection, and the resume opens a second one from the very
    // byte reached.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("\r\nRange: bytes=" + std::to_string(paused_at) + "-\r\n"), npos) << requests[1];
}

// Installs one program, goo-arena, through the real install path with a memory bound so low that
// the package has to pass through the downloads folder. A test that installs several times must
// clear events_ in between, since shown() and has_phase() search the whole list.
class LargePackage : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori large-");
        data_ = test_env::use_roaming_data_dir(root_ / "data") / "com.zandori.launcher";
    }
    void TearDown() override {
        fs::remove_all(data_);
        fs::remove_all(root_);
    }

    fs::path tool_dir() const { return data_ / "tools" / "goo-arena"; }
    fs::path spool_dir() const { return data_ / "downloads"; }
    // A downloads folder that was never made counts as empty, so this also holds after an install
    // that ended before its first byte.
    bool spool_is_empty() const {
        std::error_code ec;
        return !fs::exists(spool_dir(), ec) || fs::is_empty(spool_dir(), ec);
    }

    std::future<Result<void>> start_install(const std::string& url, const std::string& package) {
        install::InstallRequest request{"goo-arena", "2.0.0", url, "run.exe", "zip", sha256_of(package)};
        install::DownloadRules rules = quick_rules();
        // Far below the package, so it must go through the file.
        rules.memory_bound = 64 * 1024;
        // The request and the rules are copied because the call outlives this function. events_ is
        // used through this, so the future must be gone before the fixture; as a local of the test
        // body it is.
        return std::async(std::launch::async, [this, request, rules] {
            return install::install_tool(
                request, events_, fixtures::SteppingClock{1s},
                [](const fs::path&) -> Result<std::uint64_t> { return std::uint64_t(1) << 40; }, rules);
        });
    }

    fs::path root_, data_;
    fixtures::RecordedEvents events_;
};

// Takes three ways out of a download, success, failure and cancel, and after each finds the
// downloads folder empty. Where the server holds, the file is first seen to exist, so that
// emptiness means it was removed.
TEST_F(LargePackage, GoesThroughAPrivateFileThatNothingOutlives) {
    const std::string program = package_of(300000, 0);
    const std::string package = fixtures::make_zip({{"run.exe", program, 0}});
    const std::size_t half = package.size() / 2;

    {
        SCOPED_TRACE("success, after a connection that closed");
        fixtures::PackageServer server({package}, {{.stop_at = half}});
        // The hold lies before the cut at half, so the file can be looked at during the first
        // connection. After the release that connection still breaks off, and a second one has to
        // finish the package.
        server.hold_at(half / 2);
        auto install = start_install(server.url(), package);
        ASSERT_TRUE(eventually([&] { return shown(events_, half / 2); }));
        const fs::path part = spool_dir() / "goo-arena.part";
        EXPECT_TRUE(fs::exists(part));
#ifndef _WIN32
        // Only the owner may read or write the package, and only the owner may enter the folder it
        // lies in.
        EXPECT_EQ(fs::status(part).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(spool_dir()).permissions(), fs::perms::owner_all);
#endif
        server.release();
        auto done = install.get();
        ASSERT_TRUE(done.ok()) << done.error();
        EXPECT_TRUE(test_files::read_file(tool_dir() / "run.exe") == program);
        EXPECT_TRUE(spool_is_empty());
    }
    {
        SCOPED_TRACE("failure");
        // Left in place, the events of the install above would satisfy later waits at once. No
        // install is running here, so the list can be cleared without its lock.
        events_.progress.clear();
        // The program installed above is taken away together with its record, so the checks below
        // speak of the failed install alone.
        fs::remove_all(tool_dir());
        ASSERT_TRUE(registry::save_registry({}).ok());
        // Four cuts use up the first try and the three retries; with fewer, the next connection
        // would behave and the install would succeed.
        std::vector<Connection> always_cut(4, Connection{.stop_at = half});
        fixtures::PackageServer server({package}, always_cut);
        auto done = start_install(server.url(), package).get();
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().rfind("download read failed: ", 0), 0u) << done.error();
        EXPECT_TRUE(spool_is_empty());
        EXPECT_FALSE(fs::exists(tool_dir()));
    }
    {
        SCOPED_TRACE("cancel");
        events_.progress.clear();
        fixtures::PackageServer server({package}, {});
        server.hold_at(half);
        auto install = start_install(server.url(), package);
        ASSERT_TRUE(eventually([&] { return shown(events_, half); }));
        EXPECT_TRUE(fs::exists(spool_dir() / "goo-arena.part"));
        // The server is still holding here and needs no release: it notices that the client has
        // left and ends its wait.
        ASSERT_TRUE(install::cancel_download("goo-arena").ok());
        auto done = install.get();
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), "install cancelled");
        EXPECT_TRUE(spool_is_empty());
        EXPECT_FALSE(fs::exists(tool_dir()));
        EXPECT_TRUE(registry::load_registry().empty());
    }
}

// With a known length the choice of the file can be made before the first byte. Without one the
// download may begin in memory, and what it gathered there must reach the file once the bound is
// passed.
TEST_F(LargePackage, IsWrittenToThePrivateFileOnceItIsKnownToPassTheBound) {
    const std::string program = package_of(300000, 0);
    const std::string package = fixtures::make_zip({{"run.exe", program, 0}});
    // Must stay equal to the memory_bound set in start_install(), or the second row no longer
    // holds just past the bound.
    const std::size_t bound = 64 * 1024;  // start_install's
    struct Row {
        const char* name;
        bool unsized;
        std::size_t held_at;  // the file holds these bytes while the server waits there
    };
    const Row rows[] = {
        {"announced above the bound: from the first bytes", false, 1000},
        {"of unknown size: once past the bound", true, bound + 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        events_.progress.clear();
        fs::remove_all(tool_dir());
        ASSERT_TRUE(registry::save_registry({}).ok());
        // Leaving out Content-Length is the only thing that differs between the two rows; neither
        // connection breaks off.
        fixtures::PackageServer server({package}, {{.unsized = row.unsized}});
        server.hold_at(row.held_at);
        auto install = start_install(server.url(), package);
        ASSERT_TRUE(eventually([&] { return shown(events_, row.held_at); }));
        const fs::path part = spool_dir() / "goo-arena.part";
        std::error_code ec;
        // The size must match exactly: 1000 bytes in the first row and 65536 + 1000 = 66536 in the
        // second, which includes those received before the switch. The event has already been
        // seen, so a piece must be in the file before it is reported. A missing file gives the
        // largest possible number and fails too.
        EXPECT_EQ(fs::file_size(part, ec), row.held_at) << ec.message();
        server.release();
        auto done = install.get();
        ASSERT_TRUE(done.ok()) << done.error();
        EXPECT_TRUE(test_files::read_file(tool_dir() / "run.exe") == program);
        EXPECT_TRUE(spool_is_empty());
    }
}

// A leftover from an earlier run of the launcher is deleted at the start, not taken up again.
TEST_F(LargePackage, RecoveryAtStartRemovesWhatAnInterruptedDownloadLeft) {
    test_files::write_file(spool_dir() / "goo-arena.part", "half a package");
    install::recover_interrupted_installs();
    EXPECT_TRUE(spool_is_empty());
}

TEST_F(LargePackage, PauseResumeAndCancelReachTheRunningDownload) {
    const std::string package = fixtures::make_zip({{"run.exe", package_of(300000, 0), 0}});
    const std::size_t held_at = package.size() / 3;
    // Without a running download the call reports a failure; it does not store a pause for the
    // next one.
    EXPECT_EQ(install::pause_download("goo-arena").error(), "no download of \"goo-arena\" is running");

    {
        SCOPED_TRACE("pause, then resume");
        fixtures::PackageServer server({package}, {});
        server.hold_at(held_at);
        auto install = start_install(server.url(), package);
        ASSERT_TRUE(eventually([&] { return shown(events_, held_at); }));
        ASSERT_TRUE(install::pause_download("goo-arena").ok());
        ASSERT_TRUE(eventually([&] { return has_phase(events_, "paused"); }));
        // The pause ended the connection, and the server saw it go.
        ASSERT_TRUE(eventually([&] { return !server.holding(); }));
        // The old connection must have ended first, or it would send on after the release and
        // spoil the byte count below. The release must also precede the resume, because the new
        // connection begins at held_at and would be held there at once.
        server.release();
        ASSERT_TRUE(install::resume_download("goo-arena").ok());
        auto done = install.get();
        ASSERT_TRUE(done.ok()) << done.error();

        const auto events = events_.snapshot();
        std::size_t paused = 0;
        for (const auto& event : events) {
            if (event.phase != "paused") continue;
            ++paused;
            EXPECT_EQ(event, (Progress{"goo-arena", "paused", held_at, package.size(), 0}));
        }
        EXPECT_EQ(paused, 1u);
        EXPECT_TRUE(never_goes_back(events));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[1].find("Range: bytes=" + std::to_string(held_at) + "-"), npos) << requests[1];
        // The first connection sent held_at bytes and the second the remainder, so the pause cost
        // no byte twice.
        EXPECT_EQ(server.body_bytes_sent(), package.size());
        // The slug can be reached only while its download runs; once the install has returned, the
        // same call finds nothing.
        EXPECT_EQ(install::resume_download("goo-arena").error(), "no download of \"goo-arena\" is running");
    }
    {
        SCOPED_TRACE("cancel while paused");
        events_.progress.clear();
        fixtures::PackageServer server({package}, {});
        server.hold_at(held_at);
        auto install = start_install(server.url(), package);
        ASSERT_TRUE(eventually([&] { return shown(events_, held_at); }));
        ASSERT_TRUE(install::pause_download("goo-arena").ok());
        ASSERT_TRUE(eventually([&] { return has_phase(events_, "paused"); }));
        // The cancel has to wake a download that is waiting for a resume and has no connection
        // open to break.
        ASSERT_TRUE(install::cancel_download("goo-arena").ok());
        auto done = install.get();
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), "install cancelled");
        // The earlier version stays whole and recorded.
        EXPECT_TRUE(test_files::read_file(tool_dir() / "run.exe") == package_of(300000, 0));
        EXPECT_EQ(registry::load_registry().at("goo-arena").version, "2.0.0");
        EXPECT_TRUE(spool_is_empty());
        EXPECT_EQ(install::cancel_download("goo-arena").error(), "no download of \"goo-arena\" is running");
    }
}

// Nobody can resume a download once the launcher closes: a paused one ends
// there as a cancel ends it, instead of outliving the window.
TEST_F(LargePackage, ClosingEndsAPausedDownloadAsACancelDoes) {
    const std::string package = fixtures::make_zip({{"run.exe", package_of(300000, 0), 0}});
    // A third of the package is on disk when the pause comes, so the checks at the end show that
    // an actual file was removed.
    const std::size_t held_at = package.size() / 3;
    fixtures::PackageServer server({package}, {});
    server.hold_at(held_at);
    auto install = start_install(server.url(), package);
    // Lets the install go when a check fails, before its future is waited for.
    struct CancelAtEnd {
        // After a normal run no download is left and this call returns a failure, which is ignored
        // on purpose.
        ~CancelAtEnd() { (void)install::cancel_download("goo-arena"); }
    } cancel_at_end;
    ASSERT_TRUE(eventually([&] { return shown(events_, held_at); }));
    ASSERT_TRUE(install::pause_download("goo-arena").ok());
    ASSERT_TRUE(eventually([&] { return has_phase(events_, "paused"); }));
    ASSERT_TRUE(fs::exists(spool_dir() / "goo-arena.part"));

    // What closing the launcher calls; for a paused download ending the retries must also end the
    // wait for a resume.
    install::end_retries_of_running_downloads();
    // A bounded wait turns a hang into a failed check, after which cancel_at_end frees the install
    // before its future blocks on it.
    ASSERT_EQ(install.wait_for(60s), std::future_status::ready) << "the paused download outlived the closing";
    auto done = install.get();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "install cancelled");
    EXPECT_TRUE(spool_is_empty());
    EXPECT_FALSE(fs::exists(tool_dir()));
    EXPECT_TRUE(registry::load_registry().empty());
}

TEST(RateLimiter, OwesTheTimeThatKeepsTheRateWithinTheLimit) {
    using Time = install::RateLimiter::Time;
    // One limiter runs through all the steps, so each expected value builds on the rows before it
    // and their order matters.
    install::RateLimiter limiter;
    struct Step {
        const char* name;
        std::uint64_t bytes;
        int at_ms;
        std::uint64_t limit;
        int owed_ms;
    };
    // At 1000 B/s the first 1000 bytes pay for the time up to 1000 ms. 500 more at 1000 ms make it
    // 1500, so 500 are owed; another 500 at 1900 ms make it 2000, so 100 are owed. The new limit
    // counts from 2000 ms: 4000 bytes at 2000 B/s owe 2000 ms. In the last step the six idle
    // seconds since 4000 ms give no credit, and 2000 bytes owe their full 1000 ms.
    const Step steps[] = {
        {"no limit", 100000, 0, 0, 0},
        {"first piece at 1000 B/s: a second's worth", 1000, 0, 1000, 1000},
        {"after that second, the next piece", 500, 1000, 1000, 500},
        {"arriving late owes less", 500, 1900, 1000, 100},
        {"a new limit starts the count again", 4000, 2000, 2000, 2000},
        {"idle beyond a second earns no burst", 2000, 10000, 2000, 1000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The time is passed in, so the steps run without waiting.
        auto owed = limiter.owed(step.bytes, Time(std::chrono::milliseconds(step.at_ms)), step.limit);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(owed).count(), step.owed_ms);
    }
}

TEST(DownloadLimit, OnlyNoneOrATenthToAThousandMegabytesPerSecondIsKept) {
    const fs::path root = test_env::make_temp_dir("zandori limit-");
    const fs::path data = test_env::use_roaming_data_dir(root / "data") / "com.zandori.launcher";
    commands::CommandTable table;
    commands::register_download_commands(table);
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    // Taken from the table, so the test covers the registered name and the reading of the argument
    // as well as the range check.
    const commands::Command* set = table.find("download_limit.set");
    ASSERT_NE(set, nullptr);
    struct Row {
        std::uint64_t bytes_per_second;
        bool kept;
    };
    // Both ends of the range are kept and the values one beyond them refused; 0 lies outside the
    // range and is kept as "no limit". The largest 64-bit number must be refused as too big and
    // not wrap into something allowed.
    const Row rows[] = {
        {0, true},          {1, false},          {99999, false}, {100000, true},
        {1000000000, true}, {1000000001, false}, {250000, true}, {std::numeric_limits<std::uint64_t>::max(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes_per_second);
        // Holds the last value kept, since the limit carries over from row to row.
        const std::uint64_t before = install::download_limit();
        auto answer = set->handler({{"bytesPerSecond", row.bytes_per_second}}, context);
        if (row.kept) {
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_EQ(install::download_limit(), row.bytes_per_second);
        } else {
            // Kept going on a failure: a limit of 1 B/s must not stay for the tests after this one.
            EXPECT_FALSE(answer.ok());
            if (answer.ok()) continue;
            EXPECT_EQ(answer.error(), "speed limit refused: " + std::to_string(row.bytes_per_second) +
                                          " bytes per second is outside 0.1 to 1000 MB/s (100000 to 1000000000 "
                                          "bytes per second, or 0 for none)");
            // A refused value must leave the earlier limit in force, neither clearing it nor
            // moving it to the nearest end.
            EXPECT_EQ(install::download_limit(), before);
        }
    }
    // The limit belongs to the whole process and would slow down the downloads of tests that run
    // later.
    ASSERT_TRUE(install::set_download_limit(0).ok());
    fs::remove_all(data);
    fs::remove_all(root);
}

// Calls the commands by name, as the table offers them, and checks that each reaches its function:
// the three that act on a download by the refusal they pass on, the limit by reading it back and
// by its file.
TEST(DownloadCommands, ReachTheRunningDownloadsAndTheLimit) {
    const fs::path root = test_env::make_temp_dir("zandori limit-");
    const fs::path data = test_env::use_roaming_data_dir(root / "data") / "com.zandori.launcher";
    commands::CommandTable table;
    commands::register_download_commands(table);
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    auto call = [&](const char* name, const nlohmann::json& args) {
        const commands::Command* command = table.find(name);
        EXPECT_NE(command, nullptr) << name;
        // A missing command becomes a failed answer, so the test reports the name and does not
        // call through a null pointer.
        return command ? command->handler(args, context) : Result<commands::Answer>(fail("missing"));
    };
    for (const char* name : {"pause_download", "resume_download", "cancel_install"}) {
        SCOPED_TRACE(name);
        auto refused = call(name, {{"slug", "keyjam"}});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "no download of \"keyjam\" is running");
    }
    ASSERT_TRUE(call("download_limit.set", {{"bytesPerSecond", 250000}}).ok());
    EXPECT_EQ(*call("download_limit.get", nlohmann::json::object()), 250000);
    // The whole text is compared, with its final line break: the limit has to be on disk by the
    // time the command answers.
    EXPECT_EQ(test_files::read_file(data / "download-settings.json"), "{\"bytesPerSecond\":250000}\n");
    EXPECT_FALSE(call("download_limit.set", {{"bytesPerSecond", -1}}).ok());
    // Goes back to no limit before the folder is removed, for the tests that follow in this
    // process.
    ASSERT_TRUE(call("download_limit.set", {{"bytesPerSecond", 0}}).ok());
    EXPECT_EQ(*call("download_limit.get", nlohmann::json::object()), 0);
    fs::remove_all(data);
    fs::remove_all(root);
}

// The script reads the target folder from its third argument by cutting off "/D=". The file it
// leaves there proves that the download was run as a program and was given the right folder.
TEST_F(LargePackage, SetupProgramRunsFromTheDownloadedFile) {
    // The padding puts the package past the bound; the line that leaves the
    // executable comes last, so only a whole copy of the file installs.
    const std::string script = "#!/bin/sh\n#" + std::string(100000, 'x') +
                               "\ndir=\"${3#/D=}\"\nmkdir -p \"$dir\" && echo keyjam > \"$dir/keyjam.exe\"\n";
    // The first connection stops halfway, inside the padding, so the file that is run has been
    // joined from two connections.
    fixtures::PackageServer server({script}, {{.stop_at = script.size() / 2}});
    test_env::use_temp_dir(root_);
    install::DownloadRules rules = quick_rules();
    // The script is longer than 100000 bytes and the bound is 4096, so it cannot stay in memory.
    rules.memory_bound = 4096;
    // The request names no entry point and no archive type, unlike the one in start_install(), and
    // so the package is run and not unpacked.
    auto done = install::install_tool(
        {"keyjam", "1.4.0", server.url()}, events_, fixtures::SteppingClock{1s},
        [](const fs::path&) -> Result<std::uint64_t> { return std::uint64_t(1) << 40; }, rules);
    // Undone before the checks, because a failed ASSERT would leave the test with the temporary
    // folder still redirected.
    test_env::forget_temp_dir();
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(test_files::read_file(data_ / "tools" / "keyjam" / "keyjam.exe"), "keyjam\n");
    EXPECT_TRUE(spool_is_empty());
}
