#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "commands/updater.hpp"
#include "install/download_control.hpp"
#include "install/program_claims.hpp"
#include "no_events.hpp"
#include "update/hand_off.hpp"
#include "update_temp_dir.hpp"

using namespace zandori;
using namespace zandori::update;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What happened, in order, across the threads of one test.
struct Happenings {
    std::mutex lock;
    std::vector<std::string> seen;
    void note(const std::string& what) {
        std::lock_guard guard(lock);
        seen.push_back(what);
    }
    bool saw(const std::string& what) {
        std::lock_guard guard(lock);
        return std::find(seen.begin(), seen.end(), what) != seen.end();
    }
};

HandOffSteps noting(Happenings& happenings, bool setup_starts) {
    return HandOffSteps{
        [&happenings, setup_starts](const fs::path&, const std::vector<std::string>&, const fs::path&) -> Result<void> {
            if (!setup_starts) return fail("refused");
            happenings.note("setup program started");
            return {};
        },
        [] { return std::vector<std::string>{}; },
        [&happenings](int) { happenings.note("process ended"); },
    };
}

const Package setup{PackageForm::setup_program, "MZ setup", "zandori-setup.exe"};
const install::InstallRequest goo_arena{"goo-arena", "1.0.0", "https://example.invalid/goo.zip", "run.exe", "zip"};

// An install of goo-arena whose download is listed for the commands and waits
// the way a real one does, paused or running, and ends only when cancelled.
// It holds goo-arena's claim until then.
class StandInDownload {
public:
    explicit StandInDownload(bool paused) {
        std::promise<void> listed;
        auto listed_now = listed.get_future();
        outcome_ = std::async(std::launch::async, [paused, &listed] {
            bool told = false;
            auto outcome = install::install_under_claim(goo_arena, [&]() -> Result<void> {
                auto download = install::ListedDownload::list("goo-arena");
                if (!download) return Error{download.error()};
                if (paused) download->control().pause();
                listed.set_value();
                told = true;
                auto& control = download->control();
                // Running, it looks at its control between pieces, as a real download does.
                for (auto state = control.state(); state != install::DownloadControl::State::cancelled;) {
                    state = state == install::DownloadControl::State::paused ? control.wait_while_paused()
                                                                              : control.sleep_for(20ms);
                }
                return fail("install cancelled");
            });
            if (!told) listed.set_value();
            return outcome;
        });
        listed_now.wait();
    }
    // Lets the install end whatever a failed check left behind.
    ~StandInDownload() {
        if (!outcome_.valid()) return;
        (void)install::cancel_download("goo-arena");
        outcome_.wait();
    }

    Result<void> outcome() { return outcome_.get(); }

private:
    std::future<Result<void>> outcome_;
};

// Waits for what another thread is about to do; the deadline only keeps a
// broken build from hanging the runner.
template <typename Condition>
bool eventually(Condition condition) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class HandOff : public UpdateTempDir {
protected:
    void SetUp() override {
        UpdateTempDir::SetUp();
        test_env::use_temp_dir(root_);
    }
    void TearDown() override {
        test_env::forget_temp_dir();
        UpdateTempDir::TearDown();
    }
};

}  // namespace

TEST_F(HandOff, WaitsForTheInstallRunningAndLetsNoChangeStartMeanwhile) {
    Happenings happenings;
    std::promise<void> started, finish;
    auto installing = std::async(std::launch::async, [&] {
        return install::install_under_claim(goo_arena, [&]() -> Result<void> {
            started.set_value();
            finish.get_future().wait();
            happenings.note("install ended");
            return {};
        });
    });
    started.get_future().wait();

    auto handing =
        std::async(std::launch::async, [&] { return hand_off(setup, InstallMode::passive, noting(happenings, true)); });
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!install::changes_held_for_update() && !happenings.saw("setup program started")) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(happenings.saw("setup program started")) << "started while goo-arena was still installing";

    auto refused = install::uninstall_under_claim("keyjam", [] { return fail("ran"); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "the launcher is being updated; try again after it has restarted");

    finish.set_value();
    ASSERT_TRUE(installing.get().ok());
    auto handed = handing.get();
    ASSERT_TRUE(handed.ok()) << handed.error();
    EXPECT_EQ(happenings.seen, (std::vector<std::string>{"install ended", "setup program started", "process ended"}));
}

// A process that goes on, because the setup program could not start (or
// because the steps left it running), lets programs change again.
TEST_F(HandOff, ChangesGoOnWhenTheProcessDoesNotEnd) {
    for (bool setup_starts : {false, true}) {
        SCOPED_TRACE(setup_starts ? "setup program started" : "setup program refused");
        Happenings happenings;
        auto handed = hand_off(setup, InstallMode::passive, noting(happenings, setup_starts));
        EXPECT_EQ(handed.ok(), setup_starts);
        EXPECT_FALSE(install::changes_held_for_update());
        EXPECT_TRUE(install::install_under_claim(goo_arena, [] { return Result<void>{}; }).ok());
    }
}

// The update screen hides the page with Resume and Cancel: a paused download
// must never be waited for, and a running one only for as long as the user wants.
TEST_F(HandOff, NeverWaitsForAPausedDownloadAndLetsTheUserEndAnyWait) {
    struct Row {
        const char* name;
        bool paused;
        RunningDownloads downloads;
        bool user_stops_waiting;
        const char* hand_off_error;  // empty: the setup program starts
    };
    const Row rows[] = {
        {"paused, waited for", true, RunningDownloads::wait, false,
         "the download of \"goo-arena\" is paused; the update does not wait for it: cancel it or resume it first"},
        {"paused, cancelled", true, RunningDownloads::cancel, false, ""},
        {"running, cancelled", false, RunningDownloads::cancel, false, ""},
        {"running, waited for until the user stops", false, RunningDownloads::wait, true,
         "the update stopped waiting for program changes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Happenings happenings;
        StandInDownload download(row.paused);
        auto handing = std::async(std::launch::async, [&] {
            return hand_off(setup, InstallMode::passive, noting(happenings, true), row.downloads);
        });
        // A hand-off that hangs on the download is let go when a check fails,
        // before its future is waited for.
        struct CancelAtEnd {
            ~CancelAtEnd() { (void)install::cancel_download("goo-arena"); }
        } cancel_at_end;
        if (row.user_stops_waiting) {
            ASSERT_TRUE(eventually([] { return install::changes_held_for_update(); }));
            // Nobody may pause what the update waits for.
            auto refused = install::pause_download("goo-arena");
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error(), "the launcher is being updated; downloads cannot be paused now");
            install::stop_waiting_for_changes();
        }
        ASSERT_EQ(handing.wait_for(60s), std::future_status::ready) << "the hand-off waits for the download";
        auto handed = handing.get();
        if (*row.hand_off_error) {
            ASSERT_FALSE(handed.ok());
            EXPECT_EQ(handed.error(), std::string(row.hand_off_error));
            EXPECT_FALSE(happenings.saw("setup program started"));
            // Nothing stays held by an update that did not happen.
            EXPECT_FALSE(install::changes_held_for_update());
            EXPECT_TRUE(install::pause_download("goo-arena").ok());
            ASSERT_TRUE(install::cancel_download("goo-arena").ok());
        } else {
            ASSERT_TRUE(handed.ok()) << handed.error();
            EXPECT_TRUE(happenings.saw("setup program started"));
        }
        // Cancelled by the update, or by the test once the update gave up.
        auto installed = download.outcome();
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error(), "install cancelled");
    }
}

// A download listed between the hold and the wait is cancelled like the others.
TEST_F(HandOff, CancellingDownloadsReachesOneListedWhileTheUpdateHoldsThem) {
    auto held = install::hold_downloads_for_update(install::UpdateHold::cancel_all);
    EXPECT_TRUE(held.empty());
    auto late = install::ListedDownload::list("keyjam");
    ASSERT_TRUE(late.ok()) << late.error();
    EXPECT_EQ(late->control().state(), install::DownloadControl::State::cancelled);
    install::release_downloads_from_update();
}

TEST_F(HandOff, ThePageLearnsWhichChangesAnUpdateWouldWaitFor) {
    commands::CommandTable table;
    Happenings happenings;
    ASSERT_TRUE(commands::register_updater(table, compiled_settings(), noting(happenings, false)).ok());
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    auto changes = [&] { return *table.find("updater.program_changes")->handler(nlohmann::json::object(), context); };
    EXPECT_EQ(changes(), nlohmann::ordered_json::array());

    StandInDownload download(true);
    std::promise<void> uninstalling, finish;
    auto uninstall = std::async(std::launch::async, [&] {
        return install::uninstall_under_claim("keyjam", [&]() -> Result<void> {
            uninstalling.set_value();
            finish.get_future().wait();
            return {};
        });
    });
    uninstalling.get_future().wait();
    EXPECT_EQ(changes(), nlohmann::ordered_json::parse(R"([{"slug": "goo-arena", "change": "install", "paused": true},
                                                           {"slug": "keyjam", "change": "uninstall", "paused": false}])"));
    ASSERT_TRUE(install::resume_download("goo-arena").ok());
    EXPECT_EQ(changes()[0]["paused"], false);
    finish.set_value();
    EXPECT_TRUE(uninstall.get().ok());
}
