/*
 * Redirects the roaming data directory using a new temporary root before a test and deletes both
 * folders afterwards. The path helpers build on data_home_, so they hold good only once SetUp has
 * run.
 */
#pragma once
// Points the per-user data folders at a fresh temporary folder for one test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_env.hpp"

class TempAppData : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori-test-");
        data_home_ = test_env::use_roaming_data_dir(root_);
    }
    void TearDown() override {
        // Removed by its own path, so cleanup does not rely on data_home_ lying below root_. A
        // folder the test never created is no error to remove_all.
        std::filesystem::remove_all(app_dir());
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path app_dir() const { return data_home_ / "com.zandori.launcher"; }
    std::filesystem::path registry_file() const { return app_dir() / "installed-tools.json"; }
    std::filesystem::path tool_dir(const std::string& slug) const { return app_dir() / "tools" / slug; }

    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream closes at the end of the statement, so a read that follows sees the
        // bytes.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path root_;
    std::filesystem::path data_home_;
};
