#pragma once
// A fresh folder per test, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

class UpdateTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zandori-update-test-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};
