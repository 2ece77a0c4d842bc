// Uninstalling a setup-program install whose setup left a real NSIS
// uninstaller: it runs silently, in place, and is waited for.
#include <gtest/gtest.h>

#include "../install/http_server.hpp"
#include "../install/recorded_events.hpp"
#include "fixtures.hpp"
#include "install/install.hpp"
#include "install/uninstall.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"

using namespace zandori;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The data folder's path has a space in it, which "_?=" must carry unquoted.
class NsisUninstall : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori-uninstall-");
        fs::create_directories(root_ / "temp");
        data_home_ = test_env::use_roaming_data_dir(root_ / "data home");
        test_env::use_temp_dir(root_ / "temp");
    }
    void TearDown() override {
        test_env::forget_temp_dir();
        fs::remove_all(data_home_ / "com.zandori.launcher");
        const std::error_code error = windows_fixtures::remove_when_released(root_);
        EXPECT_FALSE(error) << error.message();
    }
    fs::path root_;
    fs::path data_home_;
};

}  // namespace

TEST_F(NsisUninstall, TheSetupsUninstallerRunsBeforeTheFolderAndRecordGo) {
    const std::string setup = bytes_of(windows_fixtures::built("keyjam-setup-with-uninstaller.exe"));
    fixtures::HttpServer server([&](const std::string&) { return fixtures::ok(setup); });
    fixtures::RecordedEvents events;
    auto installed = install::install_tool({"keyjam", "1.4.0", server.url("/keyjam-setup.exe")}, events,
                                           fixtures::SteppingClock{0ms});
    ASSERT_TRUE(installed.ok()) << installed.error();
    const fs::path dir = (data_home_ / "com.zandori.launcher" / "tools" / "keyjam").make_preferred();
    ASSERT_TRUE(fs::exists(dir / "uninstall.exe"));

    auto removed = install::uninstall_tool("keyjam", {});
    ASSERT_TRUE(removed.ok()) << removed.error();

    // Written by the uninstaller before it returned, naming the folder it was given.
    const fs::path note = dir.string() + ".uninstalled";
    EXPECT_EQ(fs::path(bytes_of(note)).make_preferred(), dir);
    fs::remove(note);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::is_empty(dir.parent_path()));
    EXPECT_TRUE(registry::load_registry().empty());
}
