#pragma once
// How visible the setup program is while it replaces the launcher.
#include <string>
#include <string_view>
#include <vector>

#include "update/settings.hpp"

namespace zandori::update {

// "passive", "quiet" or "basicUi"; anything else is read as the default, passive.
InstallMode parse_install_mode(std::string_view text);

// The setup program's mode switches: passive "/P" "/R", quiet "/S" "/R", basicUi none.
std::vector<std::string> setup_mode_switches(InstallMode mode);

// msiexec's user-interface switch: "/passive", "/quiet" or "/qb+".
std::string msiexec_ui_switch(InstallMode mode);

}  // namespace zandori::update
