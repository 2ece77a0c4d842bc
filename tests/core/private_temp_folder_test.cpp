// The folder a setup program is written to and run from, on Linux: nobody
// else can reach into it, and nothing planted in it is written through.
#include <gtest/gtest.h>

#include "platform/private_temp_folder.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

using namespace zandori;
namespace fs = std::filesystem;

TEST(PrivateTempFolder, IsTheUsersAloneTakesOnlyNewFilesAndGoesWithWhatItHolds) {
    const fs::path temp = test_env::make_temp_dir("zandori private-");
    // Set before `create()`, which has to place its folder in this directory.
    test_env::use_temp_dir(temp);
    const fs::path theirs = temp / "theirs.txt";
    test_files::write_file(theirs, "theirs");
    fs::path made;
    {
        // The folder object lives to the end of this block; its destructor removes the directory.
        auto folder = platform::PrivateTempFolder::create("zandori-setup-");
        ASSERT_TRUE(folder.ok()) << folder.error();
        made = folder->path();
        EXPECT_EQ(made.parent_path(), temp);
        EXPECT_TRUE(made.filename().string().starts_with("zandori-setup-")) << made;
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);

        test_files::write_file(made / "a file", "planted");
        fs::create_symlink(theirs, made / "a link");
        // A dangling link looks absent to an existence check, yet a plain open for writing would
        // follow it and create `nowhere`. Creation must refuse a name that is already taken,
        // whatever stands there.
        fs::create_symlink(temp / "nowhere", made / "a dangling link");
        for (const char* planted : {"a file", "a link", "a dangling link"}) {
            SCOPED_TRACE(planted);
            EXPECT_FALSE(folder->create_file(planted, true).ok());
        }
        EXPECT_EQ(test_files::read_file(theirs), "theirs");
        EXPECT_FALSE(fs::exists(temp / "nowhere"));

        auto fresh = folder->create_file("zandori-keyjam-1.4.0-setup.exe", true);
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        const unsigned char bytes[] = {'#', '!'};
        ASSERT_TRUE(fresh->write(bytes).ok());
        ASSERT_TRUE(fresh->close().ok());
        EXPECT_EQ(test_files::read_file(made / "zandori-keyjam-1.4.0-setup.exe"), "#!");
    }
    // The planted links went with the folder as links: the removal did not reach through them to
    // `theirs.txt`.
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(test_files::read_file(theirs), "theirs");
    // Undone before the directory goes, so no later test is pointed at a missing one.
    test_env::forget_temp_dir();
    fs::remove_all(temp);
}
