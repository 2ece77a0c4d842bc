/*
 * Checks the record of installed programs, from the raw JSON file up to the question which version
 * of a slug is installed. Reading is lenient: a missing or broken file counts as no records, and a
 * version is reported only while its executable exists. `update_registry()` loads the records,
 * lets a callback change them and saves the whole set, without losing what other threads add.
 * `save_registry()` replaces the old file once the new text is synced. The `RegistryFile` tests
 * work in the folder of the `TempAppData` fixture.
 */
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/output_file.hpp"
#include "registry/registry.hpp"
#include "temp_app_data.hpp"

using namespace zandori::registry;
namespace fs = std::filesystem;

using RegistryFile = TempAppData;

TEST_F(RegistryFile, InstalledVersionFollowsTheFileAndTheExecutable) {
    struct Row {
        const char* name;
        const char* file;      // nullptr: no registry file
        const char* existing;  // file created inside the slug's install directory, or nullptr
        const char* slug;
        std::optional<std::string> expected;
    };
    // A record without an entrypoint, legacy or not, falls back to a known executable name, such
    // as `crowd-quiz.exe`; `goo-arena` has none, so its legacy record counts as absent. A given
    // entrypoint is the sole place looked at: with `bin/keyjam.exe` recorded, `keyjam.exe` in the
    // install folder does not help. A record of the wrong type, such as the number 5, discards the
    // whole file, while an unknown member is skipped.
    const Row rows[] = {
        {"no file", nullptr, nullptr, "keyjam", std::nullopt},
        {"legacy form, known setup program present", R"({"crowd-quiz": "1.4.0"})", "crowd-quiz.exe", "crowd-quiz",
         "1.4.0"},
        {"legacy form, executable gone", R"({"crowd-quiz": "1.4.0"})", nullptr, "crowd-quiz", std::nullopt},
        {"legacy form outside the known setup programs", R"({"goo-arena": "2.0.0"})", "goo-arena.exe", "goo-arena",
         std::nullopt},
        {"entrypoint in a sub-folder", R"({"keyjam": {"version": "3.1.0", "entrypoint": "bin/keyjam.exe"}})",
         "bin/keyjam.exe", "keyjam", "3.1.0"},
        {"entrypoint wins over the known name", R"({"keyjam": {"version": "3.1.0", "entrypoint": "bin/keyjam.exe"}})",
         "keyjam.exe", "keyjam", std::nullopt},
        {"null entrypoint reads as none",
         R"({"keyjam": {"version": "2.0.0", "entrypoint": null, "archive_type": null}})", "keyjam.exe", "keyjam",
         "2.0.0"},
        {"unknown members ignored", R"({"keyjam": {"version": "2.0.0", "channel": 7}})", "keyjam.exe", "keyjam",
         "2.0.0"},
        {"one number hides every entry", R"({"keyjam": {"version": "2.0.0"}, "crowd-quiz": 5})", "keyjam.exe", "keyjam",
         std::nullopt},
        {"object without a string version", R"({"keyjam": {"version": 2}})", "keyjam.exe", "keyjam", std::nullopt},
        {"entrypoint of the wrong type", R"({"keyjam": {"version": "2.0.0", "entrypoint": 1}})", "keyjam.exe", "keyjam",
         std::nullopt},
        {"top level not an object", R"(["keyjam"])", "keyjam.exe", "keyjam", std::nullopt},
        {"not JSON", "{\"keyjam\": ", "keyjam.exe", "keyjam", std::nullopt},
        {"not UTF-8", "{\"keyjam\": \"2.0\xff\"}", "keyjam.exe", "keyjam", std::nullopt},
        {"slug that would leave the tools folder", R"({"..": {"version": "1", "entrypoint": "x"}})", nullptr, "..",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without files, or the registry or executable of an earlier row could
        // change the answer.
        fs::remove_all(app_dir());
        if (row.file) write(registry_file(), row.file);
        if (row.existing) write(tool_dir(row.slug) / row.existing, "");
        EXPECT_EQ(tool_installed_version(row.slug), row.expected);
    }
}

TEST_F(RegistryFile, WriterLayoutIsExact) {
    Registry registry;
    // Absent members are left out of the text instead of being written as null.
    registry["crowd-quiz"] = {"1.4.0", std::nullopt, std::nullopt};
    registry["keyjam"] = {"3.1.0", "bin/keyjam.exe", "zip"};
    ASSERT_TRUE(save_registry(registry).ok());
    EXPECT_EQ(read(registry_file()),
              "{\n"
              "  \"crowd-quiz\": {\n"
              "    \"version\": \"1.4.0\"\n"
              "  },\n"
              "  \"keyjam\": {\n"
              "    \"version\": \"3.1.0\",\n"
              "    \"entrypoint\": \"bin/keyjam.exe\",\n"
              "    \"archive_type\": \"zip\"\n"
              "  }\n"
              "}");
    EXPECT_EQ(parse_registry(read(registry_file())), registry);
}

// The new records reach the disk under a name of their own before that name
// replaces the registry: a power cut in between leaves the old records or the
// new ones, never an empty file.
TEST_F(RegistryFile, NewRecordsAreOnTheDiskBeforeTheyReplaceTheOldOnes) {
    ASSERT_TRUE(save_registry({{"keyjam", {"1.0.0", std::nullopt, std::nullopt}}}).ok());
    const std::string old_records = read(registry_file());
    const Registry next = {{"keyjam", {"2.0.0", "keyjam.exe", "zip"}},
                           {"crowd-quiz", {"1.4.0", std::nullopt, std::nullopt}}};
    // What was on the disk at the moment of one sync. The content is copied then, because the
    // synced file gives up its own name in the rename.
    struct Sync {
        fs::path file;
        std::string content;
        std::string registry_then;
    };
    std::vector<Sync> syncs;
    {
        zandori::platform::SyncWatch watch([&](const fs::path& synced) {
            syncs.push_back({synced, read(synced), read(registry_file())});
        });
        ASSERT_TRUE(save_registry(next).ok());
    }
    // Looks for a file in the same folder, so the rename stays within one file system, under
    // another name and already holding the complete new text.
    auto new_records_synced = std::find_if(syncs.begin(), syncs.end(), [&](const Sync& sync) {
        return sync.file.parent_path() == app_dir() && sync.file != registry_file() &&
               sync.content == serialize_registry(next);
    });
    ASSERT_NE(new_records_synced, syncs.end()) << "the new records were never synced beside the registry";
    // Old records here prove that the rename had not happened yet when the new file was synced.
    EXPECT_EQ(new_records_synced->registry_then, old_records) << "synced after the rename";
    EXPECT_EQ(read(registry_file()), serialize_registry(next));
}

TEST_F(RegistryFile, UpdateKeepsOtherRecordsAndTurnsLegacyIntoObjects) {
    // The legacy string must come back as an object although the callback touches another slug,
    // since the save rewrites the whole file.
    write(registry_file(), R"({"crowd-quiz": "1.4.0"})");
    write(tool_dir("crowd-quiz") / "crowd-quiz.exe", "");
    ASSERT_TRUE(update_registry([](Registry& r) { r["goo-arena"] = {"0.9.0", "game/goo.exe", "zip"}; }).ok());
    auto saved = nlohmann::json::parse(read(registry_file()));
    EXPECT_EQ(saved["crowd-quiz"], nlohmann::json({{"version", "1.4.0"}}));
    EXPECT_EQ(saved["goo-arena"]["entrypoint"], "game/goo.exe");
    EXPECT_EQ(tool_installed_version("crowd-quiz"), "1.4.0");
}

TEST_F(RegistryFile, UnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    write(registry_file(), "not json at all");
    // The update starts from no records here, so saving it without keeping a copy would destroy
    // the unreadable text for good.
    ASSERT_TRUE(update_registry([](Registry& r) { r["keyjam"] = {"1.0.0", std::nullopt, std::nullopt}; }).ok());
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(app_dir())) {
        if (entry.path().filename().string().starts_with("installed-tools.json.unreadable-")) {
            EXPECT_EQ(read(entry.path()), "not json at all");
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(parse_registry(read(registry_file()))->at("keyjam").version, "1.0.0");
}

// An update is a load, a change and a save. Unless the three run as one step, two threads could
// both load 3 records and each save 4, and one of the two new records would be gone.
TEST_F(RegistryFile, ConcurrentUpdatesLoseNoRecord) {
    std::vector<std::thread> installs;
    for (int i = 0; i < 16; ++i) {
        installs.emplace_back([i] {
            EXPECT_TRUE(update_registry([i](Registry& r) {
                            r["tool-" + std::to_string(i)] = {"1", std::nullopt, std::nullopt};
                        }).ok());
        });
    }
    for (auto& t : installs) t.join();
    EXPECT_EQ(load_registry().size(), 16u);
}

TEST_F(RegistryFile, WriteFailuresAreReportedAndFoldersDegradeToEmpty) {
    // Neither reading this path as a file nor renaming a file onto it can succeed, so one obstacle
    // tests both directions.
    fs::create_directories(registry_file());  // a directory where the file belongs
    EXPECT_TRUE(load_registry().empty());
    EXPECT_EQ(tool_installed_version("keyjam"), std::nullopt);
    auto saved = save_registry({{"keyjam", {"1", std::nullopt, std::nullopt}}});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();

    test_env::unset("XDG_DATA_HOME");
    // Copied into a string, because the pointer from `getenv` may not survive the `unset` below.
    auto home = std::string(getenv("HOME") ? getenv("HOME") : "");
    test_env::unset("HOME");
    EXPECT_TRUE(load_registry().empty());
    auto no_dir = save_registry({});
    ASSERT_FALSE(no_dir.ok());
    EXPECT_TRUE(no_dir.error().starts_with("no app data dir: ")) << no_dir.error();
    EXPECT_TRUE(install_dir("keyjam").error().starts_with("no app data dir: "));
    // Put back for the tests that run later in this process.
    if (!home.empty()) test_env::set("HOME", home);
}

TEST(Slugs, OnlySinglePlainPathComponentsAreSafe) {
    // Names with a leading dot are the folders of installs in progress.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:", "../x", ".goo-arena.staged", ".x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(is_safe_slug(bad));
    }
    // The length is given so that the view includes the NUL and what follows; from the literal
    // alone it would end after `a`.
    EXPECT_FALSE(is_safe_slug(std::string_view("a\0b", 3)));
    for (const char* good : {"keyjam", "crowd-quiz", "goo-arena", "a.b"}) EXPECT_TRUE(is_safe_slug(good));
}
