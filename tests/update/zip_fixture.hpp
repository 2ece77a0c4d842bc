#pragma once
// Zip archives made in memory at test time.
#include <string>
#include <utility>
#include <vector>

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);
