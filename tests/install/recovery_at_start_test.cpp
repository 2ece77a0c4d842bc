// The launcher's start resolves what interrupted installs and uninstalls
// left, before the page can ask what is installed.
#include <gtest/gtest.h>

#include "app/setup_step.hpp"
#include "commands/command_table.hpp"
#include "commands/shared_state.hpp"
#include "install/staged_switch.hpp"
#include "no_events.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

using namespace zandori;
using test_files::FileTree;
namespace fs = std::filesystem;

namespace {

class RecoveryAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori start-");
        data_home_ = test_env::use_roaming_data_dir(root_);
    }
    void TearDown() override {
        fs::remove_all(app_dir());
        fs::remove_all(root_);
    }

    fs::path app_dir() const { return data_home_ / "com.zandori.launcher"; }
    fs::path tool_dir(const std::string& slug) const { return app_dir() / "tools" / slug; }

    fs::path root_;
    fs::path data_home_;
};

}  // namespace

// An update cut short after the new version moved in but before it was
// recorded, an uninstall cut short after the folder moved aside, and a first
// install cut short while it unpacked: after the setup step, the recorded
// version is whole in place with its record, and nothing else is left.
TEST_F(RecoveryAtStart, TheSetupStepLeavesOneWholeRecordedVersionAndNothingBesideIt) {
    const registry::StoredEntry goo_arena = {"1.0.0", "run.exe", "zip"};
    test_files::write_file(tool_dir("goo-arena") / "run.exe", "v1");
    test_files::write_file(tool_dir("goo-arena") / "levels" / "one.txt", "level");
    test_files::write_file(tool_dir("keyjam") / "keyjam.exe", "kj");
    ASSERT_TRUE(registry::save_registry({{"goo-arena", goo_arena}, {"keyjam", {"2.0.0", "keyjam.exe", "zip"}}}).ok());

    const auto update = install::switch_folders(tool_dir("goo-arena"));
    test_files::write_file(update.staged / "run.exe", "v2");
    test_files::write_file(update.staged / "levels" / "two.txt", "level two");
    auto switched = install::switch_in(update, "2.0.0");
    ASSERT_TRUE(switched.ok()) << switched.error();

    const auto removal = install::switch_folders(tool_dir("keyjam"));
    test_files::write_file(removal.removal, "");
    fs::rename(removal.install, removal.aside);

    test_files::write_file(install::switch_folders(tool_dir("crowd-quiz")).staged / "crowd-quiz.exe", "part");

    SharedState state;
    commands::CommandTable table;
    fixtures::NoEvents events;
    auto set_up = app::setup_step(state, table, events, 0);
    if (state.relay) state.relay->stop();
    ASSERT_TRUE(set_up.ok()) << set_up.error();

    const FileTree expected = {
        {"installed-tools.json", registry::serialize_registry({{"goo-arena", goo_arena}})},
        {"tools/", ""},
        {"tools/goo-arena/", ""},
        {"tools/goo-arena/run.exe", "v1"},
        {"tools/goo-arena/levels/", ""},
        {"tools/goo-arena/levels/one.txt", "level"},
    };
    EXPECT_EQ(test_files::files_below(app_dir()), expected);
}
