// The setup-program route with real NSIS setup programs, run as Windows runs
// them: the folder after "/D=" unquoted, spaces and all.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "../install/http_server.hpp"
#include "../install/recorded_events.hpp"
#include "fixtures.hpp"
#include "install/install.hpp"
#include "install/setup_route.hpp"
#include "install/sha256.hpp"
#include "registry/registry.hpp"
#include "temp_app_data.hpp"
#include "test_env.hpp"

using namespace zandori;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends and control bytes as they are, which matters for comparing programs.
// A file that cannot be opened gives an empty string.
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The digest is taken before the bytes are moved into the package; after the move the vector would
// no longer hold them.
install::Package package_of(const fs::path& file) {
    const std::string text = bytes_of(file);
    std::vector<unsigned char> bytes(text.begin(), text.end());
    std::string digest = install::sha256_hex(bytes);
    return install::Package(std::move(bytes), std::move(digest));
}

}  // namespace

// The temporary folder lies inside the test's own root and has a space in its name, so the setup
// file is also run from a path with a space. The redirection is undone before the base class
// cleans up.
class SetupRoute : public TempAppData {
protected:
    void SetUp() override {
        TempAppData::SetUp();
        temp_ = root_ / "temp folder";
        fs::create_directories(temp_);
        test_env::use_temp_dir(temp_);
    }
    void TearDown() override {
        test_env::forget_temp_dir();
        TempAppData::TearDown();
    }
    fs::path temp_;
};

TEST_F(SetupRoute, InstallToolRunsTheSetupIntoTheInstallDirectoryAndRecordsIt) {
    const std::string setup = bytes_of(windows_fixtures::built("keyjam-setup.exe"));
    fixtures::HttpServer server([&](const std::string&) { return fixtures::ok(setup); });
    fixtures::RecordedEvents events;
    auto done = install::install_tool({"keyjam", "1.4.0", server.url("/keyjam-setup.exe")}, events,
                                      fixtures::SteppingClock{0ms});
    ASSERT_TRUE(done.ok()) << done.error();
    // The setup carries record_start.exe under the name keyjam.exe. Equal bytes show that the
    // setup ran and unpacked its content, and that the download itself was not merely stored under
    // that name.
    EXPECT_EQ(bytes_of(tool_dir("keyjam") / "keyjam.exe"), bytes_of(windows_fixtures::built("record_start.exe")));
    EXPECT_FALSE(fs::exists(temp_ / "zandori-keyjam-1.4.0-setup.exe")) << "the setup file is deleted after its run";
    EXPECT_EQ(registry::tool_installed_version("keyjam"), "1.4.0");
    ASSERT_FALSE(events.progress.empty());
    EXPECT_EQ(events.progress.back().phase, "done");
}

TEST_F(SetupRoute, OutcomesOfTheSetupsRun) {
    struct Row {
        const char* name;
        const char* setup;   // built fixture
        const char* folder;  // install folder, below the test's folder
        std::string error;   // empty: installed
    };
    // The rows cover a run that succeeds, a run that ends with a failure code, and a file that
    // Windows cannot start at all.
    const Row rows[] = {
        {"folder with spaces, passed unquoted", "keyjam-setup.exe", "Program Files Of Ann Lee/keyjam", ""},
        {"exit code with the top bit set, nothing installed", "exit_c0000005.exe", "crashed/keyjam",
         "installer exited with status exit code: 0xc0000005"},
        {"a file that is no program", "not-a-program.exe", "broken/keyjam", "could not run installer: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The table writes folders with forward slashes; make_preferred turns them into
        // backslashes, as in Program Files Of Ann Lee\keyjam.
        const fs::path dir = (root_ / row.folder).make_preferred();
        fs::create_directories(dir);
        auto done = install::install_with_setup(package_of(windows_fixtures::built(row.setup)),
                                                "zandori-keyjam-1.4.0-setup.exe", dir, "keyjam.exe");
        // This stands before the branch on purpose: the setup file must be gone after a failure as
        // well as after a success.
        EXPECT_FALSE(fs::exists(temp_ / "zandori-keyjam-1.4.0-setup.exe"));
        if (row.error.empty()) {
            ASSERT_TRUE(done.ok()) << done.error();
            EXPECT_TRUE(fs::exists(dir / "keyjam.exe"));
            continue;
        }
        ASSERT_FALSE(done.ok());
        EXPECT_TRUE(done.error().starts_with(row.error)) << done.error();
        // The crash row already meets the first alternative through its prefix. The pattern adds a
        // check for the row that cannot start: its text must end with a system error number in the
        // form (os error N), whatever that number is.
        EXPECT_TRUE(std::regex_search(done.error(), std::regex("exit code: 0x|\\(os error [0-9]+\\)$")))
            << done.error();
    }
}
