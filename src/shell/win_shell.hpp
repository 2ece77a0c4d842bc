#pragma once
// The window shell on Windows (Win32 + WebView2), shared by its files:
// win_shell.cpp the start, the event loop, closing and later starts;
// win_window.cpp the native window and its messages; win_web_view.cpp the
// web view, the page's files, calls and navigation.
#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/close_guard.hpp"
#include "shell/dispatch.hpp"
#include "shell/link_inbox.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/running_workers.hpp"
#include "shell/shell.hpp"
#include "shell/web_message.hpp"
#include "shell/win_com.hpp"
#include "shell/win_webview_environment.hpp"
#include "shell/window_behaviour.hpp"

namespace zandori::shell::win32 {

inline constexpr const wchar_t* window_class = L"ZandoriMainWindow";
// Both messages carry nothing and can be posted by any program on the
// desktop: the first only makes the window's thread run what its own queue
// holds, the second destroys the window only if the close guard agreed.
inline constexpr UINT wake_message = WM_APP + 1;
// Destroys the window once the web view's callback that asked for it has
// returned: the web view is closed outside its own callbacks.
inline constexpr UINT destroy_message = WM_APP + 2;
// How often the tray learns which games are registered.
inline constexpr UINT_PTR running_games_timer = 1;
inline constexpr UINT running_games_interval_ms = 2000;
// Where a WebDriver for Edge attaches (ms:edgeOptions debuggerAddress) when
// the launcher runs with --automation.
inline constexpr int automation_port = 9222;

class WinShell : public EventEmitter {
public:
    WinShell(std::span<const embedded::File> files, commands::CommandTable& table)
        : files_(files), table_(table), context_{*this, state_} {}

    Result<Ended> run(const WindowConfig& config, const SetupHook& setup, const ClosingHook& closing,
                      const Options& options);

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override;

private:
    // Work posted once the window is gone is dropped: nothing would run it.
    void post_to_main(std::function<void()> work);

    PostToMain poster();

    bool page_is_ours() const;

    Result<void> build_window(const WindowConfig& config);

    // Another start of the launcher handed its arguments over.
    void on_later_start(const Result<std::vector<std::string>>& arguments);

    void show_window();

    // Quit means to end the launcher: the page is shown, since it may ask first.
    void quit_from_tray();

    Result<void> create_web_view(const Loader& loader, const Options& options);

    static std::string hex(HRESULT result);

    // The web view could not be made: the window goes, and run() fails.
    HRESULT give_up(const std::string& what, HRESULT result);

    // The launcher ends on its own, or the page agreed: the window goes once
    // the current callback has returned.
    void close_later();

    // Asks for the window's end; it comes only if the close guard agreed.
    void destroy_later();

    // Start-up failed before the event loop ran.
    void destroy_at_once();

    void set_up_web_view();

    HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args);

    HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);

    // Goes to whichever document is shown by now; one that is not the
    // caller's drops it.
    void answer(const WebCall& call, const Result<commands::Answer>& result);

    HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);

    bool follow(const std::string& url, bool new_window, bool user_gesture);

    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);

    void resize_web_view();

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    void add_window_operations();

    std::span<const embedded::File> files_;
    commands::CommandTable& table_;
    SharedState state_;
    commands::Context context_;
    std::atomic<HWND> hwnd_{nullptr};
    Com<ICoreWebView2Environment> environment_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> web_view_;
    int logical_width_ = 0;
    int logical_height_ = 0;
    bool dev_tools_ = false;
    CloseGuard close_guard_;
    LinkInbox links_;
    std::optional<WindowBehaviour> behaviour_;
    MainThreadQueue main_thread_work_;
    std::string start_url_;
    std::optional<std::string> failure_;
    RunningWorkers workers_;
    int exit_code_ = 0;
};

}  // namespace zandori::shell::win32
