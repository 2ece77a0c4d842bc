#pragma once
// What the user chose for the window (close to the tray, minimise when a
// game starts, start with the system), the tray itself, and the commands the
// Settings page reads and sets them with. Both shells hold one, on the
// window's thread.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "embedded/embedded_files.hpp"
#include "shell/behaviour.hpp"
#include "shell/close_to_tray.hpp"
#include "shell/tray.hpp"

namespace zandori::shell {

class WindowBehaviour {
public:
    WindowBehaviour(std::span<const embedded::File> files, TrayActions actions);

    // Close to tray is on and a tray is there to come back by.
    bool closes_to_tray() const;
    CloseAction decide(CloseGuard& guard, CloseOrigin origin, bool page_can_answer);
    // The first time ever, the user is told where the window went.
    void hidden_to_tray();
    void show_running(const std::vector<std::string>& games);

    // window.behaviour, window.set_behaviour {setting, on}; both answer the
    // settings as they are then.
    void add_commands(commands::CommandTable& table);

private:
    Result<void> set(const std::string& setting, bool on);
    commands::Answer settings() const;
    bool tray_available() const { return tray_ && tray_->available(); }

    std::filesystem::path file_;
    Behaviour behaviour_;
    std::unique_ptr<Tray> tray_;
};

}  // namespace zandori::shell
