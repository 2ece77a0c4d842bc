#pragma once
// THE platform seam for the window: one frameless main window hosting the web
// view, the embedded files served from memory under the start page's origin,
// named commands from the page, events to the page, and the setup hook.
// gtk_shell.cpp implements it on Linux, win_shell.cpp (Win32 + WebView2) on Windows.
#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "commands/process.hpp"
#include "commands/shared_state.hpp"
#include "embedded/embedded_files.hpp"
#include "platform/single_instance.hpp"

namespace zandori::shell {

// The page's origin: the custom scheme registered as secure and CORS-enabled.
inline constexpr std::string_view scheme = "zandori";
inline constexpr std::string_view origin = "zandori://localhost";

struct WindowConfig {
    std::string title;
    int width = 0;  // logical pixels
    int height = 0;
    std::string start_page;  // path inside the embedded files
};

struct Options {
    // Lets a WebDriver drive the window (WebKitWebDriver on Linux, Edge's
    // through WebView2's remote debugging on Windows); never on in a normal start.
    bool automation = false;
    // The system started the launcher as the user signed in: it waits in the
    // tray when the user keeps it there.
    bool started_by_system = false;
    // The links the launcher was started with, opened once the page is ready.
    std::vector<std::string> links;
    // Later starts of the launcher hand their arguments through it; none
    // where a shell runs without being the user's launcher.
    platform::InstanceGuard* instance = nullptr;
};

// Runs once on the main thread after the window exists and before the page's
// first command is served; a failure ends start-up. `end_run` ends the event
// loop as closing the window does, with the exit code run() answers.
using SetupHook = std::function<Result<void>(SharedState& state, commands::CommandTable& table, EventEmitter& events,
                                             const commands::EndRun& end_run)>;

// Runs on the main thread once the window is gone, before the shell waits for
// the commands still running on workers.
using ClosingHook = std::function<void()>;

// How long closing waits for commands running on workers (installs, the
// self-updater) before they are abandoned.
inline constexpr std::chrono::seconds worker_grace{5};

struct Ended {
    int exit_code = 0;  // what process.exit asked for; 0 when the window was closed
    // Commands still running after worker_grace: whatever they use must not
    // be destroyed, so the process has to end without running destructors.
    std::size_t abandoned_workers = 0;
};

// Builds the window and runs the event loop until the window is gone or the
// page calls process.exit; then `closing` runs and the commands running on
// workers get worker_grace to end. The shell adds only its own window
// operations (window.*) to `table`; everything the page may call is in the
// table, and any other name is refused.
Result<Ended> run(const WindowConfig& window, std::span<const embedded::File> files, commands::CommandTable& table,
                  const SetupHook& setup, const ClosingHook& closing, const Options& options);

}  // namespace zandori::shell
