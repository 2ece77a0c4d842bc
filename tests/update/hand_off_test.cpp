#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "install/program_claims.hpp"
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
