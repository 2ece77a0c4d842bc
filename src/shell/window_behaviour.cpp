/*
 * Keeps the window choices and the tray together, on top of a settings file read once at
 * construction. A change to a saved choice arrives through the command table, is written to the
 * file and only then kept in memory; the answer is built from the state after it. Closing weighs
 * the saved choice against whether a tray is available at that moment. Starting with the system is
 * asked of the platform and is not kept in the file.
 */
#include "shell/window_behaviour.hpp"

#include "base/args.hpp"
#include "base/config.hpp"
#include "base/folders.hpp"
#include "logging/log.hpp"
#include "platform/autostart.hpp"
#include "platform/platform.hpp"
#include "registry/registry.hpp"

namespace zandori::shell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view icon_file = "zandori_logo.svg";

// The tray shows the icon from a file: the one carried in the executable,
// written where the launcher keeps its local data.
fs::path write_icon(std::span<const embedded::File> files) {
    // Without a local data folder, or when the embedded file is missing or does not decompress,
    // the path comes back empty; the constructor still creates the tray with it.
    auto local = platform::local_data_dir();
    const embedded::File* file = embedded::find(files, icon_file);
    auto bytes = file ? embedded::decompress(*file) : std::nullopt;
    if (!local || !bytes) return {};
    auto icon = *local / config::app_identifier / "tray" / "zandori.svg";
    if (auto made = platform::create_private_folders(icon.parent_path()); !made) return {};
    if (auto written = registry::write_atomically(icon, *bytes); !written) {
        logging::warn("zandori::shell", "no tray icon: " + written.error());
        return {};
    }
    return icon;
}

}  // namespace

WindowBehaviour::WindowBehaviour(std::span<const embedded::File> files, TrayActions actions) {
    // With no folder `file_` stays empty and the default choices stand; set() then refuses to
    // change the saved ones.
    if (auto folder = app_data_dir()) {
        file_ = *folder / "behaviour.json";
        behaviour_ = read_behaviour(file_);
    }
    tray_ = create_tray(write_icon(files), std::move(actions));
}

bool WindowBehaviour::closes_to_tray() const { return behaviour_.close_to_tray && tray_available(); }

CloseAction WindowBehaviour::decide(CloseGuard& guard, CloseOrigin origin, bool page_can_answer) {
    return decide_close(guard, origin, behaviour_.close_to_tray, tray_available(), page_can_answer);
}

void WindowBehaviour::hidden_to_tray() {
    logging::info("zandori::shell", "the window is hidden in the tray");
    // The flag goes into the file, so the notice is not repeated in later runs. If saving fails,
    // this run stays quiet but a later one may show it again. `tray_` is used unchecked below:
    // call this only when there is a tray.
    if (behaviour_.told_where_hidden) return;
    tray_->notify(hidden_to_tray_text);
    behaviour_.told_where_hidden = true;
    if (auto saved = write_behaviour(file_, behaviour_); !saved) {
        logging::warn("zandori::shell", "could not keep the window settings: " + saved.error());
    }
}

void WindowBehaviour::show_running(const std::vector<std::string>& games) {
    if (tray_) tray_->show_running(games);
}

Result<void> WindowBehaviour::set(const std::string& setting, bool on) {
    if (setting == "start_with_system") {
        // This choice lives with the system: the branch returns without touching `behaviour_` or
        // its file, so it works without an app data folder too.
        auto executable = platform::own_executable();
        if (!executable) return Error{executable.error()};
        return platform::set_start_with_system(on, platform::lasting_executable_path(*executable));
    }
    // Changed as a copy, so that a refused setting or a failed write leaves the choices in memory
    // as they were.
    Behaviour changed = behaviour_;
    if (setting == "close_to_tray") {
        // Only switching on needs a tray; switching off is accepted without one, so an earlier
        // choice can be undone.
        if (on && !tray_available()) return fail("there is no tray on this desktop to keep the launcher in");
        changed.close_to_tray = on;
    } else if (setting == "minimize_on_game_start") {
        changed.minimize_on_game_start = on;
    } else {
        return fail("invalid args `setting` for command `window.set_behaviour`: unknown setting `" + setting + "`");
    }
    if (file_.empty()) return fail("no app data dir to keep the window settings in");
    if (auto saved = write_behaviour(file_, changed); !saved) return saved;
    behaviour_ = changed;
    logging::info("zandori::shell", setting + (on ? " is on" : " is off"));
    return {};
}

commands::Answer WindowBehaviour::settings() const {
    auto starts = platform::starts_with_system();
    // A failed query is logged and answered as false, so the page still gets the other settings.
    if (!starts) logging::warn("zandori::shell", "whether the launcher starts with the system: " + starts.error());
    commands::Answer answer;
    answer["closeToTray"] = behaviour_.close_to_tray;
    answer["minimizeOnGameStart"] = behaviour_.minimize_on_game_start;
    answer["startWithSystem"] = starts && *starts;
    answer["trayAvailable"] = tray_available();
    return answer;
}

void WindowBehaviour::add_commands(commands::CommandTable& table) {
    using commands::RunsOn;
    table.add("window.behaviour", RunsOn::main_thread,
              [this](const nlohmann::json&, commands::Context&) -> Result<commands::Answer> { return settings(); });
    table.add("window.set_behaviour", RunsOn::main_thread,
              [this](const nlohmann::json& args, commands::Context&) -> Result<commands::Answer> {
                  commands::Args decoded("window.set_behaviour", args);
                  auto setting = decoded.required_string("setting");
                  if (!setting) return Error{setting.error()};
                  auto on = decoded.required_flag("on");
                  if (!on) return Error{on.error()};
                  if (auto done = set(*setting, *on); !done) return Error{done.error()};
                  return settings();
              });
}

}  // namespace zandori::shell
