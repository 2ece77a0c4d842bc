#include <gtest/gtest.h>

#include "install/staged_switch.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

using namespace zandori;
namespace fs = std::filesystem;
using test_files::FileTree;

// States an interrupted install can leave, the hand-made ones included, and
// what recovery makes of them: one whole version in place and nothing beside it.
TEST(StagedSwitch, RecoveryLeavesOneWholeVersionAndNothingBesideIt) {
    struct Row {
        const char* name;
        const char* staged;   // content of the staged folder's program, or none
        const char* aside;    // of the folder moved aside
        const char* install;  // of the install folder
        const char* intent;   // version being switched in
        std::optional<std::string> recorded;
        const char* kept;  // what the install folder holds afterwards; none: no install folder
    };
    const Row rows[] = {
        {"staging cut short", "v2 part", nullptr, "v1", nullptr, "1", "v1"},
        {"intent written, nothing moved", "v2", nullptr, "v1", "2", "1", "v1"},
        {"previous moved aside, new not yet in place", "v2", "v1", nullptr, "2", "1", "v1"},
        {"new in place, not recorded", nullptr, "v1", "v2", "2", "1", "v1"},
        {"first install in place, not recorded", nullptr, "", "v2", "2", std::nullopt, ""},
        {"new in place and recorded", nullptr, "v1", "v2", "2", "2", "v2"},
        {"same version again, cut before it was in place", nullptr, "v1", nullptr, "1", "1", "v1"},
        {"previous removed, intent left", nullptr, nullptr, "v2", "2", "2", "v2"},
        {"folder aside without intent, install missing", nullptr, "v1", nullptr, nullptr, "1", "v1"},
        {"folder aside without intent, install present", nullptr, "v1", "v2", nullptr, "1", "v2"},
    };
    const fs::path tools = test_env::make_temp_dir("zandori switch-") / "tools";
    const auto folders = install::switch_folders(tools / "goo-arena");
    auto program = [](const fs::path& dir, const char* content) {
        if (!content) return;
        fs::create_directories(dir);
        if (*content) test_files::write_file(dir / "run.exe", content);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(tools);
        fs::create_directories(tools);
        program(folders.staged, row.staged);
        program(folders.aside, row.aside);
        program(folders.install, row.install);
        if (row.intent) test_files::write_file(folders.intent, row.intent);

        auto recovered = install::recover(folders, row.recorded);
        ASSERT_TRUE(recovered.ok()) << recovered.error();
        FileTree expected = {{"goo-arena/", ""}};
        if (*row.kept) expected["goo-arena/run.exe"] = row.kept;
        EXPECT_EQ(test_files::files_below(tools), expected);
    }
    fs::remove_all(tools.parent_path());
}
