#pragma once
// Points the per-user data folders at a fresh temporary folder for one test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempAppData : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zandori-test-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path app_dir() const { return root_ / "com.zandori.launcher"; }
    std::filesystem::path registry_file() const { return app_dir() / "installed-tools.json"; }
    std::filesystem::path tool_dir(const std::string& slug) const { return app_dir() / "tools" / slug; }

    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path root_;
};
