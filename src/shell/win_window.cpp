// The Windows window shell's native window: made without a frame, shown,
// and its messages (closing, DPI, the tray, the shell's own wake-ups).
#include "shell/win_shell.hpp"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include "shell/close_to_tray.hpp"
#include "shell/window_geometry.hpp"

namespace zandori::shell::win32 {

using nlohmann::json;
using platform::win32::utf8;
using platform::win32::wide;

Result<void> WinShell::build_window(const WindowConfig& config) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &WinShell::window_procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = window_class;
    if (!RegisterClassExW(&type)) return fail("could not register the window class");

    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    UINT dpi_x = 96, dpi_y = 96;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = 96;
    const Rect work{info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                    info.rcWork.bottom - info.rcWork.top};
    const Rect place = centred_window(config.width, config.height, dpi_x, work);
    logical_width_ = config.width;
    logical_height_ = config.height;

    // A caption style without a frame (WM_NCCALCSIZE below gives the whole
    // window to the page): the system keeps its shadow, its minimise
    // animation and its task bar button; the page draws the title bar.
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, window_class, wide(config.title).c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, place.left, place.top,
                                  place.width, place.height, nullptr, nullptr, instance, this);
    if (!window) return fail("could not create the window (error " + std::to_string(GetLastError()) + ")");
    hwnd_ = window;
    const MARGINS shadow{0, 0, 0, 1};
    DwmExtendFrameIntoClientArea(window, &shadow);
    return {};
}

void WinShell::show_window() {
    HWND window = hwnd_.load();
    if (!window) return;
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
}

// Quit means to end the launcher: the page is shown, since it may ask first.
void WinShell::quit_from_tray() {
    switch (behaviour_->decide(close_guard_, CloseOrigin::tray_quit, web_view_ && page_is_ours())) {
        case CloseAction::close:
            destroy_later();
            return;
        case CloseAction::hide:
            return;
        case CloseAction::ask_page:
            show_window();
            emit("close-requested", nlohmann::ordered_json::object());
            return;
    }
}

LRESULT CALLBACK WinShell::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WinShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(window, message, wparam, lparam);
}

LRESULT WinShell::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case wake_message:
            main_thread_work_.drain();
            return 0;
        case destroy_message:
            if (close_guard_.may_destroy()) DestroyWindow(window);
            return 0;
        case WM_NCCALCSIZE:
            // No frame: the page fills the window.
            if (wparam) return 0;
            break;
        case WM_NCHITTEST:
            // Moving goes through the page's drag region; nothing resizes.
            return HTCLIENT;
        case WM_SIZE:
            if (controller_) {
                controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
                resize_web_view();
            }
            return 0;
        case WM_MOVE:
            if (controller_) controller_->NotifyParentWindowPositionChanged();
            return 0;
        case WM_SETFOCUS:
            if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case WM_DPICHANGED: {
            // The logical size stays; the system suggests where it goes.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            const UINT dpi = HIWORD(wparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, physical_pixels(logical_width_, dpi),
                         physical_pixels(logical_height_, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // Not shown before the behaviour exists; the system asks again.
            if (!behaviour_) return 0;
            // While the interface guards closing, a close request is its to
            // decide; it answers with window.destroy when the window may go.
            switch (behaviour_->decide(close_guard_, CloseOrigin::window, web_view_ && page_is_ours())) {
                case CloseAction::ask_page:
                    emit("close-requested", nlohmann::ordered_json::object());
                    break;
                case CloseAction::hide:
                    ShowWindow(window, SW_HIDE);
                    behaviour_->hidden_to_tray();
                    break;
                case CloseAction::close:
                    destroy_later();
                    break;
            }
            return 0;
        case WM_TIMER:
            if (wparam == running_games_timer && state_.relay) {
                behaviour_->show_running(state_.relay->registered_slugs());
            }
            return 0;
        case WM_DESTROY:
            // DestroyWindow sends it only after the guard agreed; the same
            // message sent by another program ends nothing.
            if (!close_guard_.may_destroy()) return 0;
            if (controller_) controller_->Close();
            web_view_.reset();
            controller_.reset();
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void WinShell::add_window_operations() {
    using commands::RunsOn;
    auto on_window = [this](auto action) {
        return [this, action](const json&, commands::Context&) -> Result<commands::Answer> {
            if (HWND window = hwnd_.load()) action(window);
            return commands::Answer(nullptr);
        };
    };
    table_.add("window.minimize", RunsOn::main_thread, on_window([](HWND window) { ShowWindow(window, SW_MINIMIZE); }));
    table_.add("window.close", RunsOn::main_thread,
               on_window([](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }));
    table_.add("window.destroy", RunsOn::main_thread, on_window([this](HWND) { close_later(); }));
    // The page asks while its mouse button is down: the move loop takes
    // over as if the press had been on a title bar. Posted, so the loop
    // does not run inside the web view's message callback.
    table_.add("window.start_dragging", RunsOn::main_thread, on_window([](HWND window) {
                   POINT cursor;
                   GetCursorPos(&cursor);
                   ReleaseCapture();
                   PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
               }));
    close_guard_.add_command(table_);
    links_.add_command(table_);
}

}  // namespace zandori::shell::win32
