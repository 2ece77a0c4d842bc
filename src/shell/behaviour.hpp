#pragma once
// How the window behaves, as the user set it in Settings; kept in
// behaviour.json of the app data folder. Starting with the system is not kept
// here: the system's own entry is the one record of it.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace zandori::shell {

struct Behaviour {
    bool close_to_tray = false;
    bool minimize_on_game_start = false;
    // The user was told once where a hidden window went.
    bool told_where_hidden = false;
};

// A missing file is the defaults; so is one that cannot be read, which is logged.
Behaviour read_behaviour(const std::filesystem::path& file);
Result<void> write_behaviour(const std::filesystem::path& file, const Behaviour& behaviour);

}  // namespace zandori::shell
