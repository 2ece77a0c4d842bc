// The Windows window shell: its start, the event loop, closing, and what later starts hand over.
#include "shell/win_shell.hpp"

#include <chrono>
#include <cstdio>

#include "base/config.hpp"
#include "logging/log.hpp"
#include "platform/win32_text.hpp"
#include "shell/bridge_script.hpp"
#include "shell/later_start.hpp"

namespace zandori::shell::win32 {

using nlohmann::json;
using platform::win32::utf8;
using platform::win32::wide;

namespace {

// Shown and logged, so that a start without a window is never silent.
Error stop_with_message(const std::string& text) {
    logging::error("zandori::shell", text);
    MessageBoxW(nullptr, wide(text).c_str(), wide(config::product_name).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return fail(text);
}

}  // namespace

Result<Ended> WinShell::run(const WindowConfig& config, const SetupHook& setup, const ClosingHook& closing,
                            const Options& options) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    logging::info("zandori::shell", "started as: " + utf8(GetCommandLineW()));
    auto loader = win32::load_loader();
    if (!loader) {
        return stop_with_message(std::string(config::product_name) +
                                 " cannot start: a file of its own is missing or damaged (" + loader.error() +
                                 "). Install " + std::string(config::product_name) + " again.");
    }
    LPWSTR version = nullptr;
    if (FAILED(loader->available_version(nullptr, &version)) || !version)
        return stop_with_message(win32::missing_runtime_text());
    logging::info("zandori::shell", "WebView2 Runtime " + take(version));

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail("could not initialise COM");
    start_url_ = std::string(origin) + "/" + config.start_page;
    if (auto built = build_window(config); !built) return Error{built.error()};
    if (auto started = create_web_view(*loader, options); !started) {
        destroy_at_once();
        return Error{started.error()};
    }
    add_window_operations();
    behaviour_.emplace(files_, TrayActions{[this] { show_window(); }, [this] { quit_from_tray(); }});
    behaviour_->add_commands(table_);
    // Started with the system, the launcher waits in the tray when the
    // user chose to keep it there.
    if (!(options.started_by_system && behaviour_->closes_to_tray())) show_window();
    SetTimer(hwnd_.load(), running_games_timer, running_games_interval_ms, nullptr);
    auto end_run = [this](int exit_code) {
        exit_code_ = exit_code;
        // Ends the event loop; run() then closes in order.
        close_later();
    };
    if (auto done = setup(state_, table_, *this, end_run); !done) {
        destroy_at_once();
        return Error{done.error()};
    }
    for (const auto& link : options.links) links_.add(link, *this);
    if (options.instance) {
        options.instance->listen([this](Result<std::vector<std::string>> arguments) {
            post_to_main([this, arguments = std::move(arguments)] { on_later_start(arguments); });
        });
    }
    MSG message;
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        // A quit only the window's end posts; another program can post
        // one too, and that one is not a way past the close guard.
        if (got == 0) {
            if (!hwnd_.load()) break;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (failure_)
        return stop_with_message(std::string(config::product_name) + " could not open its window: " + *failure_);

    closing();
    std::size_t still_running = workers_.wait_until_idle(std::chrono::steady_clock::now() + worker_grace);
    return Ended{exit_code_, still_running};
}

void WinShell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    auto script = dispatch_event_script(event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
    post_to_main([this, script = std::move(script)] {
        if (!web_view_ || !page_is_ours()) return;
        web_view_->ExecuteScript(wide(script).c_str(), nullptr);
    });
}

// Work posted once the window is gone is dropped: nothing would run it.
void WinShell::post_to_main(std::function<void()> work) {
    HWND window = hwnd_.load();
    if (!window) return;
    main_thread_work_.post(std::move(work));
    PostMessageW(window, wake_message, 0, 0);
}

PostToMain WinShell::poster() {
    return [this](std::function<void()> work) { post_to_main(std::move(work)); };
}

// Another start of the launcher handed its arguments over.
void WinShell::on_later_start(const Result<std::vector<std::string>>& arguments) {
    if (!arguments) {
        logging::warn("zandori::instance", arguments.error());
        return;
    }
    auto start = read_later_start(*arguments);
    logging::info("zandori::instance",
                  std::string("started again") + (start.show_window ? "; showing the window" : " by the system"));
    if (start.show_window) show_window();
    for (const auto& link : start.links) links_.add(link, *this);
}

// The web view could not be made: the window goes, and run() fails.
HRESULT WinShell::give_up(const std::string& what, HRESULT result) {
    failure_ = what + " (HRESULT " + hex(result) + ")";
    close_later();
    return S_OK;
}

std::string WinShell::hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// The launcher ends on its own, or the page agreed: the window goes once
// the current callback has returned.
void WinShell::close_later() {
    close_guard_.allow_close();
    destroy_later();
}

// Asks for the window's end; it comes only if the close guard agreed.
void WinShell::destroy_later() {
    if (HWND window = hwnd_.load()) PostMessageW(window, destroy_message, 0, 0);
}

// Start-up failed before the event loop ran.
void WinShell::destroy_at_once() {
    close_guard_.allow_close();
    if (HWND window = hwnd_.load()) DestroyWindow(window);
}

}  // namespace zandori::shell::win32

namespace zandori::shell {

Result<Ended> run(const WindowConfig& window, std::span<const embedded::File> files, commands::CommandTable& table,
                  const SetupHook& setup, const ClosingHook& closing, const Options& options) {
    // Lives until the process ends: detached workers may still answer through it.
    auto* shell = new win32::WinShell(files, table);
    return shell->run(window, setup, closing, options);
}

}  // namespace zandori::shell
