#pragma once
// Configuration compiled into the launcher; there is no configuration file.
#include <string_view>

namespace zandori::config {

inline constexpr std::string_view product_name = "Zandori";
// Defined once per executable (base/version.cpp), so the same libraries can be
// linked into launchers of different versions.
std::string_view app_version();
inline constexpr std::string_view app_identifier = "com.zandori.launcher";
inline constexpr std::string_view start_page = "index.html";

inline constexpr int window_width = 1180;
inline constexpr int window_height = 760;

}  // namespace zandori::config
