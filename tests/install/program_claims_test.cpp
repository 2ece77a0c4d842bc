// Two changes of one program at once, through the commands the page calls:
// the second joins the first or is refused, and never works on the same
// folder and record beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "../zip/fixture_tools.hpp"
#include "zip_writer.hpp"
#include "commands/launcher_commands.hpp"
#include "commands/manage_commands.hpp"
#include "commands/shared_state.hpp"
#include "http_server.hpp"
#include "install/program_claims.hpp"
#include "recorded_events.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"

using namespace zandori;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the real install and uninstall commands against a data folder of the test's own. Each call
// gets its own event sink but shares state_, so calls from two threads meet as two requests to one
// launcher would.
class ProgramClaims : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori claims-");
        fs::create_directories(root_ / "tmp");
        fs::create_directories(gate());
        data_home_ = test_env::use_roaming_data_dir(root_ / "data home");
        test_env::use_temp_dir(root_ / "tmp");
        // A child process gets its environment when it starts, so the gate must be set before an
        // uninstaller runs. The tests read "runs" in that folder and write "release" there.
        test_env::set("ZANDORI_TEST_GATE", gate());
    }
    // The launcher's folder is removed by its own path, because use_roaming_data_dir() chooses
    // data_home_ and it need not lie below root_.
    void TearDown() override {
        test_env::unset("ZANDORI_TEST_GATE");
        test_env::forget_temp_dir();
        fs::remove_all(data_home_ / "com.zandori.launcher");
        fs::remove_all(root_);
    }

    fs::path gate() const { return root_ / "gate"; }
    fs::path tool_dir(const std::string& slug) const { return data_home_ / "com.zandori.launcher" / "tools" / slug; }

    Result<commands::Answer> install(const json& args) {
        fixtures::RecordedEvents events;
        commands::Context context{events, state_};
        return commands::install_tool(args, context);
    }
    Result<commands::Answer> uninstall(const std::string& slug) {
        fixtures::RecordedEvents events;
        commands::Context context{events, state_};
        return commands::uninstall_tool(json{{"slug", slug}}, context);
    }

    // keyjam 1.0.0 as its setup program leaves it: recorded without an
    // archive type, with an uninstaller that waits for the test.
    void install_keyjam_with_slow_uninstaller() {
        fixtures::write_file(tool_dir("keyjam") / "keyjam.exe", "kj");
        fs::copy_file(GATED_UNINSTALLER, tool_dir("keyjam") / "uninstall.exe");
        ASSERT_TRUE(registry::save_registry({{"keyjam", {"1.0.0"}}}).ok());
    }

    // Counts one line per run; before the first run the file is missing, the stream fails to open
    // and the count is 0.
    int uninstaller_runs() const {
        std::ifstream in(gate() / "runs");
        int runs = 0;
        for (std::string line; std::getline(in, line);) ++runs;
        return runs;
    }

    // A failed ASSERT leaves only this helper, which must return void for it; the test is marked
    // failed but its body goes on.
    static void wait_until(const std::function<bool()>& reached) {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (!reached()) {
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the change never got that far";
            std::this_thread::sleep_for(5ms);
        }
    }

    fs::path root_;
    fs::path data_home_;
    SharedState state_;
};

}  // namespace

TEST_F(ProgramClaims, AnUninstallHoldsTheProgramUntilItsUninstallerHasEnded) {
    install_keyjam_with_slow_uninstaller();
    const std::string package = fixtures::make_zip({{"keyjam.exe", "kj 2"}});
    fixtures::HttpServer server([&](const std::string&) { return fixtures::ok(package); });

    // Declared before release_at_end and so destroyed after it. A future from std::async blocks in
    // its destructor until the call ends, which needs the release file to be there.
    std::future<Result<commands::Answer>> first, second;
    // Lets the uninstaller end before the calls are waited for, also when a check fails early.
    struct ReleaseAtEnd {
        fs::path file;
        ~ReleaseAtEnd() { fixtures::write_file(file, ""); }
    } release_at_end{gate() / "release"};
    first = std::async(std::launch::async, [&] { return uninstall("keyjam"); });
    // Without this wait the install below could arrive first and take the program itself.
    wait_until([&] { return uninstaller_runs() > 0; });

    auto refused = install({{"slug", "keyjam"},
                            {"version", "2.0.0"},
                            {"url", server.url("/keyjam.zip")},
                            {"entrypoint", "keyjam.exe"},
                            {"archiveType", "zip"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "\"keyjam\" is being uninstalled; try again when it has finished");
    // The refusal has to come before the download: the server saw no request.
    EXPECT_TRUE(server.requests().empty());

    second = std::async(std::launch::async, [&] { return uninstall("keyjam"); });
    // The uninstaller ends only once the second uninstall has joined the running one.
    wait_until([] {
        // One claim with two callers is a join; two claims would be two uninstalls side by side.
        // If the uninstaller were released sooner, the first call could be over before the second
        // arrived, and the join would go untested.
        auto held = install::held_claims();
        return held.size() == 1 && held[0].callers == 2;
    });
    fixtures::write_file(gate() / "release", "");
    auto a = first.get(), b = second.get();
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    // Both calls succeeded on a single run, so the second took the first one's result and did not
    // start the uninstaller again.
    EXPECT_EQ(uninstaller_runs(), 1);
    EXPECT_FALSE(fs::exists(tool_dir("keyjam")));
    EXPECT_TRUE(registry::load_registry().empty());
}

// The server withholds its answer until the promise is set, which keeps the install in its
// download while the uninstall is tried.
TEST_F(ProgramClaims, AnUninstallDuringAnInstallIsRefusedAtOnce) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::string package = fixtures::make_zip({{"run.exe", "v1"}});
    fixtures::HttpServer server([&](const std::string&) {
        released.wait();
        return fixtures::ok(package);
    });
    auto installing = std::async(std::launch::async, [&] {
        return install({{"slug", "goo-arena"},
                        {"version", "1.0.0"},
                        {"url", server.url("/goo.zip")},
                        {"entrypoint", "run.exe"},
                        {"archiveType", "zip"}});
    });
    // A request at the server shows that the install is under way; an uninstall tried earlier
    // might find nothing to be refused for.
    wait_until([&] { return !server.requests().empty(); });

    auto refused = uninstall("goo-arena");
    // Set before the checks: if one failed first, the future's destructor would wait for an
    // install that waits for this promise.
    release.set_value();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "\"goo-arena\" is being installed; try again when it has finished");
    auto installed = installing.get();
    ASSERT_TRUE(installed.ok()) << installed.error();
    // The refused uninstall left the running install alone, down to its record.
    EXPECT_EQ(registry::tool_installed_version("goo-arena"), "1.0.0");
}
