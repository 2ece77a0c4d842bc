#pragma once
// A fresh folder per test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_env.hpp"

class UpdateTempDir : public ::testing::Test {
protected:
    void SetUp() override { root_ = test_env::make_temp_dir("zandori-update-test-"); }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};
